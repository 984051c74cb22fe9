#!/usr/bin/env python3
"""Prints every corpus document to PDF from the command line with two builds and compares them.

Each document (MANIFEST.tsv, all but the refused ones) is copied into a folder of its own per
build and printed there with "-pt FILE <printer> -npd"; every build gets its own home and
temporary folder per worker, so that no print is handed over to another instance. For each pair
of PDFs the script compares the page count (pdfinfo), whether qpdf --check passes, the text
(pdftotext, whitespace collapsed) and whether every font is embedded (pdffonts), and writes one
row a file to --out/report.tsv, then prints the rows that differ or fail.

    DISPLAY=:71 bench/print_corpus.py --ours build/quillora --other OLD/quillora --out /tmp/pc
        [--corpus ../shared/corpus] [--cores 2-7] [--jobs 4] [--only REGEX] [--keep]
        [--answer SECONDS]
"""

import argparse
import concurrent.futures
import csv
import os
import re
import shutil
import subprocess
import tempfile
import time

PRINTER = "Print to PDF file"


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", **kw)


def find_pdf(folder):
    pdfs = [f for f in os.listdir(folder) if f.lower().endswith(".pdf")]
    return os.path.join(folder, pdfs[0]) if pdfs else None


def print_one(binary, cores, source, folder, home, timeout, keep, answer):
    os.makedirs(folder, exist_ok=True)
    if keep and find_pdf(folder):
        return find_pdf(folder), "kept"
    copy = os.path.join(folder, os.path.basename(source))
    shutil.copyfile(source, copy)
    env = dict(os.environ, HOME=home, TMPDIR=os.path.join(home, "tmp"))
    os.makedirs(env["TMPDIR"], exist_ok=True)
    process = subprocess.Popen(["taskset", "-c", cores, binary, "-pt", copy, PRINTER, "-npd"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if answer and copy.lower().endswith(".txt"):
        # A plain text file asks for its encoding first: take the one offered.
        time.sleep(answer)
        windows = run(["xdotool", "search", "--pid", str(process.pid), "--name", "."]).stdout.split()
        for window in windows[-1:]:
            run(["xdotool", "windowactivate", "--sync", window, "key", "Return"])
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None, "timeout"
    return find_pdf(folder), "ok"


def facts(pdf):
    if not pdf:
        return None
    info = run(["pdfinfo", pdf]).stdout
    pages = re.search(r"^Pages:\s+(\d+)", info, re.M)
    check = run(["qpdf", "--check", pdf])
    text = " ".join(run(["pdftotext", pdf, "-"]).stdout.split())
    fonts = run(["pdffonts", pdf]).stdout.splitlines()[2:]
    # Columns: name type encoding emb sub uni object ID; the name may hold no blanks, the type may.
    unembedded = [line.split()[0] for line in fonts if not re.search(r"\s(yes)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$", line)]
    return {
        "pages": int(pages.group(1)) if pages else -1,
        "qpdf": "ok" if check.returncode in (0, 3) else "FAIL",
        "text": text,
        "unembedded": unembedded,
        "size": os.path.getsize(pdf),
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--ours", required=True)
    parser.add_argument("--other", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "corpus"))
    parser.add_argument("--cores", default="2-7")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--only", default="")
    parser.add_argument("--timeout", type=float, default=40)
    parser.add_argument("--answer", type=float, default=0,
                        help="seconds after which a text file's encoding question is answered "
                             "(run those with --jobs 1: the answer goes to the active window)")
    parser.add_argument("--keep", action="store_true", help="reuse PDFs an earlier run left in --out")
    args = parser.parse_args()

    with open(os.path.join(args.corpus, "MANIFEST.tsv"), newline="") as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t")
                if r["outcome"] != "refused" and re.search(args.only, r["path"])]
    os.makedirs(args.out, exist_ok=True)
    homes = tempfile.mkdtemp(prefix="homes-", dir=args.out)

    def job(item):
        index, row = item
        worker = f"{index % args.jobs}"
        result = {"path": row["path"], "outcome": row["outcome"]}
        for side, binary in (("ours", args.ours), ("other", args.other)):
            home = os.path.join(homes, side + worker)
            os.makedirs(home, exist_ok=True)
            pdf, state = print_one(os.path.abspath(binary), args.cores,
                                   os.path.join(args.corpus, row["path"]),
                                   os.path.join(args.out, side, f"{index:03d}"), home, args.timeout,
                                   args.keep, args.answer)
            result[side] = facts(pdf)
            result[side + "_state"] = state
        return result

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(job, enumerate(rows)))

    with open(os.path.join(args.out, "report.tsv"), "w") as report:
        report.write("path\toutcome\tpages\tqpdf\ttext\tunembedded\tsize\tverdict\n")
        for r in results:
            o, c = r["ours"], r["other"]
            problems = []
            if not o and not c:
                problems.append("neither printed")
            elif not o or not c:
                problems.append(("ours" if not o else "other") + " did not print "
                                + (r["ours_state"] if not o else r["other_state"]))
            else:
                if o["pages"] != c["pages"]:
                    problems.append("pages")
                if o["qpdf"] != "ok":
                    problems.append("qpdf")
                if o["text"] != c["text"]:
                    problems.append("text")
                if o["unembedded"]:
                    problems.append("unembedded " + ",".join(o["unembedded"]))
            def pair(key):
                return f"{o[key] if o else '-'}/{c[key] if c else '-'}"
            line = "\t".join([
                r["path"], r["outcome"], pair("pages"), pair("qpdf"),
                "same" if o and c and o["text"] == c["text"] else "differs",
                ",".join(o["unembedded"]) if o else "-", pair("size"),
                "; ".join(problems) or "same"])
            report.write(line + "\n")
            if problems:
                print(line)
    printed = sum(1 for r in results if r["ours"])
    same = sum(1 for r in results if r["ours"] and r["other"] and r["ours"]["pages"] == r["other"]["pages"]
               and r["ours"]["text"] == r["other"]["text"] and r["ours"]["qpdf"] == "ok"
               and not r["ours"]["unembedded"])
    print(f"{len(results)} documents, {printed} printed by ours, {same} alike in every check")


if __name__ == "__main__":
    main()
