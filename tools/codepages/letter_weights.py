#!/usr/bin/env python3
"""Writes the letter weights of the plain-text reader's code-page guess.

usage: letter_weights.py SOURCES FIXED OUTPUT

SOURCES names, for each code page, the word lists of the languages written in it (see
resources/codepages/README.md). Every letter of every word is counted; a language's letter
frequencies are its counts over all its letters, and a code page's are the mean of its
languages'. A byte's weight is the frequency of its letter (both cases alike) times one scale
shared by all code pages, so that the pages compare fairly; bytes that are no letters weigh 0.
The scale is the median of the ratios that the rows in FIXED ask for, and those rows are then
set exactly. OUTPUT is a C++ initializer of eight rows of 256 weights, codes 1250 to 1257.
"""

import collections
import statistics
import sys
import unicodedata

PAGES = list(range(1250, 1258))


def fail(message):
    sys.exit("letter_weights: " + message)


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                yield line


def fold(page, c):
    """The lower-case letter both cases of c count as."""
    if page == 1254:  # Turkish: I pairs with dotless ı, İ with i
        if c == "I":
            return "ı"
        if c == "İ":
            return "i"
    lower = c.lower()
    return lower if len(lower) == 1 else c


def hunspell_encoding(dic):
    aff = dic[: -len(".dic")] + ".aff"
    try:
        with open(aff, "rb") as f:
            for raw in f:
                if raw.startswith(b"SET"):
                    name = raw.split()[1].decode("ascii")
                    return {"ISO8859-15": "iso8859_15", "ISO8859-2": "iso8859_2",
                            "ISO8859-7": "iso8859_7", "ISO8859-13": "iso8859_13"}.get(name, name)
    except OSError:
        pass
    return "iso8859_1"  # hunspell's default


def words(path, kind):
    if kind == "dict":
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    if kind == "hunspell":
        with open(path, encoding=hunspell_encoding(path), errors="replace") as f:
            lines = f.read().split("\n")[1:]  # the first line is the word count
        return "\n".join(line.split("/", 1)[0].split("\t", 1)[0] for line in lines)
    fail("unknown kind %s of %s" % (kind, path))


def letter_frequencies(page, path, kind):
    counts = collections.Counter()
    for c, n in collections.Counter(words(path, kind)).items():
        if unicodedata.category(c).startswith("L"):
            counts[fold(page, c)] += n
    total = sum(counts.values())
    if not total:
        fail("no letters in %s" % path)
    return {c: n / total for c, n in counts.items()}


def byte_letter(page, byte):
    try:
        c = bytes([byte]).decode("cp%d" % page)
    except UnicodeDecodeError:
        return None
    return fold(page, c) if unicodedata.category(c).startswith("L") else None


def main():
    if len(sys.argv) != 4:
        fail("usage: letter_weights.py SOURCES FIXED OUTPUT")
    sources_path, fixed_path, out_path = sys.argv[1:]

    languages = collections.defaultdict(list)
    for fields in data_lines(sources_path):
        page, language, package, path, kind = int(fields[0]), fields[1], fields[2], fields[3], fields[4]
        try:
            languages[page].append(letter_frequencies(page, path, kind))
        except FileNotFoundError:
            fail("%s (%s) is missing: install the package %s (scripts/setup.sh does)" % (path, language, package))
    frequencies = {}
    for page in PAGES:
        if not languages[page]:
            fail("no word list for code page %d" % page)
        letters = set().union(*languages[page])
        frequencies[page] = {c: sum(f.get(c, 0.0) for f in languages[page]) / len(languages[page]) for c in letters}

    fixed = []
    for fields in data_lines(fixed_path):
        page, byte, weight = int(fields[0]), int(fields[1], 16), int(fields[2])
        letter = byte_letter(page, byte)
        if letter is None:
            fail("byte %02X of code page %d is no letter" % (byte, page))
        fixed.append((page, letter, weight))
    ratios = [weight / frequencies[page][letter] for page, letter, weight in fixed if frequencies[page].get(letter)]
    if not ratios:
        fail("no fixed weight to scale by")
    scale = statistics.median(ratios)

    rows = []
    for page in PAGES:
        weights = {c: min(65535, round(f * scale)) for c, f in frequencies[page].items()}
        for fixed_page, letter, weight in fixed:
            if fixed_page == page:
                weights[letter] = weight
        row = []
        for byte in range(256):
            letter = byte_letter(page, byte) if byte >= 65 else None
            row.append(weights.get(letter, 0) if letter else 0)
        rows.append(row)

    with open(out_path, "w", encoding="ascii") as out:
        out.write("// Made by tools/codepages/letter_weights.py from resources/codepages; do not edit.\n")
        for page, row in zip(PAGES, rows):
            out.write("{  // %d\n" % page)
            for start in range(0, 256, 16):
                out.write("    " + ", ".join("%5d" % w for w in row[start:start + 16]) + ",\n")
            out.write("},\n")


if __name__ == "__main__":
    main()
