#!/usr/bin/env python3
"""Front-codes AutoCorrect's word lists for the program's resources.

Each line of a list is one entry; a replace list holds the text to replace, a TAB and its
replacement. The part before the TAB and the part after it are coded separately: a part that
shares its first n bytes (UTF-8, 1 <= n <= 18) with the same part of the line before begins
with the byte 13 + n instead of them. Lines end with LF.

Usage: front_code.py OUTPUT_DIR LIST...   Each LIST is written under its own name."""
import os
import sys


def code_part(part, previous):
    shared = 0
    limit = min(len(part), len(previous), 18)
    while shared < limit and part[shared] == previous[shared]:
        shared += 1
    # A shared start that would leave a one-byte part gains nothing; a part must never begin
    # with a code byte by itself.
    if shared < 2:
        return part
    return bytes([13 + shared]) + part[shared:]


def main():
    out_dir, lists = sys.argv[1], sys.argv[2:]
    os.makedirs(out_dir, exist_ok=True)
    for path in lists:
        with open(path, encoding="utf-8") as f:
            lines = [line.rstrip("\n") for line in f if line.strip("\n")]
        previous = [b"", b""]
        coded = []
        for line in lines:
            parts = line.encode("utf-8").split(b"\t", 1)
            out = []
            for i, part in enumerate(parts):
                out.append(code_part(part, previous[i]))
                previous[i] = part
            coded.append(b"\t".join(out))
        with open(os.path.join(out_dir, os.path.basename(path)), "wb") as f:
            f.write(b"\n".join(coded) + b"\n")


if __name__ == "__main__":
    main()
