#!/usr/bin/env python3
"""Writes the Overused Words checker's built-in English word groups.

inflected OUTPUT DIC AFF IRREGULAR [UNMUNCH]
    One group per stem of the hunspell dictionary DIC (with its affix file AFF), its forms
    expanded by hunspell's unmunch with the inflectional suffixes only (plural and third
    person, past, -ing, comparative and superlative, agent; names their plural only), stems
    without other forms and stems of one or two letters left out; the groups of IRREGULAR (one comma-separated group per line, the stem first) join the
    stem's group or stand alone. Without unmunch or the dictionary only the irregular groups
    are written.
groups OUTPUT LIST
    The groups of LIST as they stand (the homophones).

Output: code page 1252, one comma-separated group per line, LF line ends, each item
front-coded: an item whose first byte is 14-31 repeats the first (byte - 13) characters of the
item before it (on its line, or the last item of the line before)."""
import os
import subprocess
import sys
import tempfile

# Suffix flags of the en_US affix file that inflect rather than derive.
INFLECTIONS = set("SDGJRZT")
PROPER_INFLECTIONS = set("S")
BREAK = "0groupbreak0"


def read_groups(path):
    groups = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                groups.append([w.strip() for w in line.split(",") if w.strip()])
    return groups


def expand(dic, aff, unmunch):
    """Groups of forms, one per dictionary stem, in dictionary order."""
    with open(dic, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()[1:]
    with tempfile.TemporaryDirectory() as tmp:
        filtered = os.path.join(tmp, "words.dic")
        entries = []
        for line in lines:
            word, _, flags = line.partition("/")
            word = word.strip()
            # Letters and two-letter abbreviations are left out: their suffixed forms read as
            # other words ("A" + s is "as", "I" + s is "is", "re" + d is "red").
            if len(word) < 3 or word[0].isdigit():
                continue
            # Names take plurals only: "Peter" is no agent of "Pet", nor "Ewing" of "Ewe".
            allowed = PROPER_INFLECTIONS if word[0].isupper() else INFLECTIONS
            kept = "".join(c for c in flags.strip() if c in allowed)
            if not kept:
                continue  # no other forms: no group
            entries.append(word + "/" + kept)
            entries.append(BREAK)
        with open(filtered, "w", encoding="utf-8") as f:
            f.write(str(len(entries)) + "\n" + "\n".join(entries) + "\n")
        out = subprocess.run([unmunch, filtered, aff], capture_output=True, check=True).stdout
    groups, current = [], []
    for form in out.decode("utf-8", errors="replace").splitlines():
        form = form.strip()
        if form == BREAK:
            if len(current) > 1:
                groups.append(current)
            current = []
        elif form and form not in current:
            current.append(form)
    return groups


def encodable(word):
    try:
        word.encode("cp1252")
        return "," not in word
    except UnicodeEncodeError:
        return False


def front_code(groups):
    coded, previous = [], b""
    for group in groups:
        items = []
        for word in group:
            raw = word.encode("cp1252")
            shared = 0
            limit = min(len(raw), len(previous), 18)
            while shared < limit and raw[shared] == previous[shared]:
                shared += 1
            items.append(bytes([13 + shared]) + raw[shared:] if shared >= 2 else raw)
            previous = raw
        coded.append(b",".join(items))
    return b"\n".join(coded) + b"\n"


def main():
    mode, out = sys.argv[1], sys.argv[2]
    if mode == "groups":
        groups = read_groups(sys.argv[3])
    else:
        dic, aff, irregular = sys.argv[3:6]
        unmunch = sys.argv[6] if len(sys.argv) > 6 else "unmunch"
        groups = []
        if os.path.exists(dic) and os.path.exists(aff):
            try:
                groups = expand(dic, aff, unmunch)
            except (OSError, subprocess.CalledProcessError) as error:
                print("word_groups.py: no dictionary groups (%s)" % error, file=sys.stderr)
        by_stem = {g[0]: g for g in groups}
        for group in read_groups(irregular):
            known = by_stem.get(group[0])
            if known is None:
                groups.append(group)
                by_stem[group[0]] = group
            else:
                known.extend(w for w in group[1:] if w not in known)
    groups = [[w for w in g if encodable(w)] for g in groups]
    groups = [g for g in groups if len(g) > 1]
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    with open(out, "wb") as f:
        f.write(front_code(groups))


if __name__ == "__main__":
    main()
