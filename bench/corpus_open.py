#!/usr/bin/env python3
"""Launch-to-window of every corpus file the program opens, against the empty start in the same run.

Reuses whole_process.py's timed start (the server's map of the first visible window, and the end
of the paint that follows it) with one home whose settings an untimed first start wrote. The
empty start is timed --starts times before the files and once after every 25 files, so that a
change in the machine's load shows; each file is opened once (a copy of it, so that another
program holding the original open does not turn its open into a question), and the files whose
window or paint comes more than --over seconds beyond the start's median are opened --repeat
times more and judged by their median. Any visible window counts, so a file that shows an error box or a
password question is opened when that box shows. Writes one row a file to --out (TSV).

    DISPLAY=:73 bench/corpus_open.py [--corpus ../shared/corpus] [--cores 6,7] [--only REGEX]
"""

import argparse
import csv
import os
import re
import shutil
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_process  # noqa: E402

ANY_WINDOW = "."


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "..", "shared", "corpus"))
    parser.add_argument("--ours", default="build/quillora")
    parser.add_argument("--cores", default="6,7")
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--over", type=float, default=0.5)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--limit", type=float, default=20.0, help="seconds to wait for a window")
    parser.add_argument("--only", default="", help="regular expression over the corpus paths")
    parser.add_argument("--out", default="corpus_open.tsv")
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("DISPLAY must name an X server with a window manager")
    with open(os.path.join(args.corpus, "MANIFEST.tsv")) as manifest:
        rows = [row for row in csv.DictReader(manifest, delimiter="\t") if re.search(args.only, row["path"])]
    command = ["taskset", "-c", args.cores, os.path.abspath(args.ours)]
    home, env = whole_process.new_home()
    starts = []  # (window, painted)

    def run(files):
        window, painted, _, _ = whole_process.timed_start(command + files, env, ANY_WINDOW, limit=args.limit,
                                                          until_painted=True)
        return window, painted

    def time_start():
        starts.append(run([]))

    def copy_of(path):
        """A copy in the run's own folder: a corpus file another program holds open would
        otherwise be answered by the question whether to read a copy of it."""
        folder = os.path.join(home, "documents", os.path.dirname(path))
        os.makedirs(folder, exist_ok=True)
        return shutil.copy(os.path.join(args.corpus, path), folder)

    try:
        whole_process.first_start(command, env, "Quillora")
        for _ in range(args.starts):
            time_start()
        results = {}
        for number, row in enumerate(rows):
            if number and number % 25 == 0:
                time_start()
            results[row["path"]] = [run([copy_of(row["path"])])]
            print(f"{row['path']:60} {shown(results[row['path']][0])}", flush=True)
        base = base_times(starts)
        slow = [path for path, runs in results.items() if beyond(runs, base, args.over)]
        for path in slow:
            for _ in range(args.repeat):
                results[path].append(run([copy_of(path)]))
        base = base_times(starts)
    finally:
        shutil.rmtree(home, ignore_errors=True)

    with open(args.out, "w") as out:
        out.write("path\tformat\toutcome\truns\twindow\tpainted\twindow beyond start\tpainted beyond start\n")
        for row in rows:
            window, painted = medians(results[row["path"]])
            out.write("\t".join([row["path"], row["format"], row["outcome"], str(len(results[row["path"]])),
                                 fmt(window), fmt(painted), fmt(minus(window, base[0])),
                                 fmt(minus(painted, base[1]))]) + "\n")
    print(f"empty start, {len(starts)} runs: window median {fmt(base[0])} s, painted {fmt(base[1])} s "
          f"(spread {fmt(min(s[0] for s in starts if s[0] is not None))}-"
          f"{fmt(max(s[0] for s in starts if s[0] is not None))} s)")
    late = [(path, medians(runs)) for path, runs in results.items() if beyond(runs, base, args.over)]
    print(f"{len(rows)} files; {len(late)} more than {args.over} s beyond the start (median of their runs):")
    for path, (window, painted) in sorted(late, key=lambda item: -(item[1][1] or 99)):
        print(f"  {path:60} window +{fmt(minus(window, base[0]))} s, painted +{fmt(minus(painted, base[1]))} s")
    missing = [path for path, runs in results.items() if medians(runs)[0] is None]
    if missing:
        print(f"no window within {args.limit} s: " + ", ".join(missing))


def medians(runs):
    windows = [w for w, _ in runs if w is not None]
    paints = [p for _, p in runs if p is not None]
    return (statistics.median(windows) if windows else None, statistics.median(paints) if paints else None)


def base_times(starts):
    return medians(starts)


def beyond(runs, base, over):
    window, painted = medians(runs)
    if window is None:
        return True
    return window - base[0] > over or (painted is not None and base[1] is not None and painted - base[1] > over)


def minus(value, base):
    return None if value is None or base is None else value - base


def fmt(value):
    return "n/a" if value is None else f"{value:.3f}"


def shown(result):
    return f"window {fmt(result[0])} painted {fmt(result[1])}"


if __name__ == "__main__":
    main()
