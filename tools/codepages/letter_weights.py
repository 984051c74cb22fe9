#!/usr/bin/env python3
"""Writes the letter weights of the plain-text reader's code-page guess.

usage: letter_weights.py SOURCES FIXED OUTPUT

The rule (resources/codepages/README.md tells the same in more words):

1. Letters. Each word list of SOURCES is converted to UTF-8 with iconv and every letter of
   every word is counted, both cases as one (Turkish pairs I with dotless i and dotted I with
   i; the Romanian comma-below s and t count as the cedilla letters, the only ones the code
   pages hold). A language's frequency of a letter is its share of the language's letters.
2. Bytes. iconv turns every byte of each code page into its character; a byte weighs the
   letter it stands for, bytes below the page's threshold and bytes that are no letters weigh 0.
3. Start. A code page's frequency of a letter is the mean over its languages. One scale shared
   by all pages turns frequencies into weights: the median of the scales the rows of FIXED ask
   for. The rows of FIXED are then set exactly and never change again.
4. Fit. Each language's letters, put into the bytes of its own code page, are a sample text.
   The score of a page for a sample is the sum of the sample's byte frequencies times the
   page's weights (the reader divides by the same count for every page, so the sums compare
   alike). Every sample must score at least MARGIN (10 %) more on its own page than on every
   other page. Passes go over the samples in the order of SOURCES and the rival pages in
   ascending order; for each rival that comes too close, every letter of the sample moves
   its own page's weight up and the rival's weight of the same byte down by STEP (1 %) of
   the scale times the letter's frequency in the sample, within 0 to 65535. The fixed rows
   never move. The fit stops at the first pass without a correction.

OUTPUT is a C++ initializer of eight rows of 256 weights, code pages 1250 to 1257.
"""

import collections
import statistics
import subprocess
import sys
import unicodedata

PAGES = list(range(1250, 1258))
THRESHOLDS = {1250: 65, 1251: 129, 1252: 65, 1253: 162, 1254: 65, 1255: 224, 1256: 193, 1257: 65}
MARGIN = 0.10
STEP = 0.01
MAX_PASSES = 10000
# The code pages hold Romanian s and t with a cedilla only; texts written in them use those.
SAME_LETTER = {"ș": "ş", "ț": "ţ"}


def fail(message):
    sys.exit("letter_weights: " + message)


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                yield line


def iconv(data, source):
    result = subprocess.run(["iconv", "-f", source, "-t", "UTF-8"], input=data, capture_output=True)
    return result.stdout.decode("utf-8") if result.returncode == 0 else None


def fold(page, c):
    """The lower-case letter both cases of c count as."""
    if page == 1254:  # Turkish: I pairs with dotless ı, İ with i
        if c == "I":
            return "ı"
        if c == "İ":
            return "i"
    lower = c.lower()
    c = lower if len(lower) == 1 else c
    return SAME_LETTER.get(c, c)


def hunspell_encoding(dic):
    try:
        with open(dic[: -len(".dic")] + ".aff", "rb") as f:
            for raw in f:
                if raw.startswith(b"SET"):
                    return raw.split()[1].decode("ascii")
    except OSError:
        pass
    return "ISO-8859-1"  # hunspell's default


def words(path, kind):
    with open(path, "rb") as f:
        data = f.read()
    if kind == "dict":
        text = iconv(data, "UTF-8")
    elif kind == "hunspell":
        text = iconv(data, hunspell_encoding(path))
        if text is not None:  # the first line is the word count; affix flags follow "/"
            text = "\n".join(line.split("/", 1)[0].split("\t", 1)[0] for line in text.split("\n")[1:])
    else:
        fail("unknown kind %s of %s" % (kind, path))
    if text is None:
        fail("iconv cannot convert %s" % path)
    return text


def letter_frequencies(page, path, kind):
    counts = collections.Counter()
    for c, n in collections.Counter(words(path, kind)).items():
        if unicodedata.category(c).startswith("L"):
            counts[fold(page, c)] += n
    total = sum(counts.values())
    if not total:
        fail("no letters in %s" % path)
    return {c: n / total for c, n in counts.items()}


def page_letters(page):
    """The letter each byte of the page weighs, None for the others."""
    letters = [None] * 256
    for byte in range(THRESHOLDS[page], 256):
        c = iconv(bytes([byte]), "CP%d" % page)
        if c and len(c) == 1 and unicodedata.category(c).startswith("L"):
            letters[byte] = fold(page, c)
    return letters


def main():
    if len(sys.argv) != 4:
        fail("usage: letter_weights.py SOURCES FIXED OUTPUT")
    sources_path, fixed_path, out_path = sys.argv[1:]

    letters = {page: page_letters(page) for page in PAGES}
    samples = []  # (page, {byte: frequency})
    languages = collections.defaultdict(list)
    for fields in data_lines(sources_path):
        page, language, package, path, kind = int(fields[0]), fields[1], fields[2], fields[3], fields[4]
        try:
            frequencies = letter_frequencies(page, path, kind)
        except FileNotFoundError:
            fail("%s (%s) is missing: install the package %s" % (path, language, package))
        languages[page].append(frequencies)
        sample = collections.Counter()
        for byte, letter in enumerate(letters[page]):
            if letter in frequencies and byte == letters[page].index(letter):
                sample[byte] += frequencies[letter]
        samples.append((page, dict(sample)))

    frequencies = {}
    for page in PAGES:
        if not languages[page]:
            fail("no word list for code page %d" % page)
        all_letters = set().union(*languages[page])
        frequencies[page] = {c: sum(f.get(c, 0.0) for f in languages[page]) / len(languages[page])
                             for c in all_letters}

    fixed = {}
    for fields in data_lines(fixed_path):
        page, byte, weight = int(fields[0]), int(fields[1], 16), int(fields[2])
        if letters[page][byte] is None:
            fail("byte %02X of code page %d is no letter" % (byte, page))
        fixed[(page, letters[page][byte])] = weight
    ratios = [w / frequencies[p][c] for (p, c), w in fixed.items() if frequencies[p].get(c)]
    if not ratios:
        fail("no fixed weight to scale by")
    scale = statistics.median(ratios)

    weights = {page: {} for page in PAGES}
    for page in PAGES:
        for letter in set(filter(None, letters[page])):
            weights[page][letter] = fixed.get((page, letter), min(65535.0, frequencies[page].get(letter, 0.0) * scale))

    def score(page, sample):
        return sum(f * weights[page][letters[page][b]] for b, f in sample.items() if letters[page][b])

    for passes in range(1, MAX_PASSES + 1):
        corrections = 0
        for own, sample in samples:
            for rival in PAGES:
                if rival == own or score(own, sample) >= score(rival, sample) * (1 + MARGIN):
                    continue
                corrections += 1
                for byte, f in sample.items():
                    for page, sign in ((own, 1), (rival, -1)):
                        letter = letters[page][byte]
                        if letter and (page, letter) not in fixed:
                            w = weights[page][letter] + sign * STEP * scale * f
                            weights[page][letter] = min(65535.0, max(0.0, w))
        if not corrections:
            break
    else:
        fail("the samples are still not apart after %d passes" % MAX_PASSES)

    with open(out_path, "w", encoding="ascii") as out:
        out.write("// Made by tools/codepages/letter_weights.py from resources/codepages (%d passes); "
                  "do not edit.\n" % passes)
        for page in PAGES:
            out.write("{{  // %d\n" % page)
            row = [round(weights[page][c]) if c else 0 for c in letters[page]]
            for start in range(0, 256, 16):
                out.write("    " + ", ".join("%5d" % w for w in row[start:start + 16]) + ",\n")
            out.write("}},\n")


if __name__ == "__main__":
    main()
