#!/usr/bin/env python3
"""Writes the spellchecker's priority words: the common English words and names of SCOWL's
size-10 and size-20 lists, in code page 1252, sorted, one per line and front-coded (a line may
begin with a byte 14-31 standing for the first 1-18 characters of the line before it).

Usage: priority_words.py OUTPUT LIST...   Missing lists are passed over, so a machine without
the scowl package gets an empty file (and the program no priority words)."""
import sys


def main():
    out, lists = sys.argv[1], sys.argv[2:]
    words = set()
    for path in lists:
        try:
            with open(path, encoding="utf-8") as f:
                for line in f:
                    word = line.strip()
                    if not word:
                        continue
                    try:
                        words.add(word.encode("cp1252"))
                    except UnicodeEncodeError:
                        pass
        except FileNotFoundError:
            pass
    previous = b""
    lines = []
    for word in sorted(words):
        shared = 0
        while shared < min(len(word), len(previous), 18) and word[shared] == previous[shared]:
            shared += 1
        lines.append(bytes([13 + shared]) + word[shared:] if shared > 0 else word)
        previous = word
    with open(out, "wb") as f:
        f.write(b"\r\n".join(lines))


if __name__ == "__main__":
    main()
