#!/usr/bin/env python3
# Writes the damaged compound files of tests/platform/data/bad/storage from one small, sound
# file (sound.cfb beside this script: version 3, a 5000-byte "WordDocument" in regular sectors,
# a 100-byte "1Table" and a summary property set in the mini stream), each copy broken in one
# place; and the same sound file with 4096-byte sectors (sound-v4.cfb). Run from anywhere:
#   tests/platform/data/storage/make_bad_files.py
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bad", "storage")
END, FREE, FATSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF
FMTID_SUMMARY = bytes.fromhex("e0859ff2f94f6810ab9108002b27b3d9")


def summary(count=None, offset=None, strlen=None):
    title = b"Title\0\0\0"
    props = [(1, struct.pack("<IhH", 2, -535, 0)),
             (2, struct.pack("<II", 30, strlen if strlen is not None else 6) + title)]
    table, values = b"", b""
    start = 8 + 8 * len(props)
    for pid, value in props:
        table += struct.pack("<II", pid, offset if offset is not None else start + len(values))
        values += value
    section = struct.pack("<II", 8 + len(table) + len(values), count if count is not None else len(props))
    section += table + values
    head = struct.pack("<HHI16sI", 0xFFFE, 0, 0x00020000, b"\0" * 16, 1) + FMTID_SUMMARY + struct.pack("<I", 48)
    return head + section


def entry(name, kind, left=NOSTREAM, right=NOSTREAM, child=NOSTREAM, start=END, size=0, name_bytes=None):
    encoded = name.encode("utf-16-le")
    length = name_bytes if name_bytes is not None else len(encoded) + 2
    return (encoded.ljust(64, b"\0") + struct.pack("<HBBIII", length, kind, 1, left, right, child) +
            b"\0" * 36 + struct.pack("<IQ", start, size))


def build(v4=False, **bad):
    # Sectors: 0 FAT, 1 directory, then WordDocument, the mini stream and the MiniFAT.
    size = 4096 if v4 else 512
    ids = size // 4
    word = bytes(range(256)) * 19 + bytes(136)
    word_sectors = (len(word) + size - 1) // size
    mini_at, minifat_at = 2 + word_sectors, 3 + word_sectors
    table = b"T" * 100
    props = summary(bad.get("count"), bad.get("offset"), bad.get("strlen"))
    mini = table.ljust(128, b"\0") + props.ljust(128, b"\0")
    minifat = [1, END, 3, END]
    fat = [FATSECT, END] + list(range(3, 2 + word_sectors)) + [END, END, END]
    fat[bad.get("fat_at", 0)] = bad.get("fat_value", fat[bad.get("fat_at", 0)])
    entries = [
        entry("Root Entry", bad.get("root_type", 5), child=bad.get("root_child", 2),
              start=bad.get("mini_start", mini_at), size=256),
        entry("1Table", 2, start=bad.get("table_start", 0), size=100, right=bad.get("table_right", NOSTREAM)),
        entry("WordDocument", 2, left=1, right=3, start=2, size=bad.get("word_size", len(word)),
              name_bytes=bad.get("name_bytes")),
        entry("\x05SummaryInformation", 2, start=2, size=len(props), left=bad.get("props_left", NOSTREAM)),
    ]
    header = (bytes.fromhex("d0cf11e0a1b11ae1") + b"\0" * 16 +
              struct.pack("<HHHHH6sIIIIIIIII", 0x3E, bad.get("version", 4 if v4 else 3), 0xFFFE,
                          bad.get("shift", 12 if v4 else 9), 6, b"\0" * 6, 1 if v4 else 0, bad.get("fat_count", 1),
                          bad.get("first_dir", 1), 0, 4096, minifat_at, 1, END, 0))
    header += struct.pack("<109I", 0, *([FREE] * 108))
    data = header.ljust(size, b"\0") + struct.pack("<%dI" % ids, *(fat + [FREE] * (ids - len(fat))))
    data += b"".join(entries).ljust(size, b"\0") + word.ljust(word_sectors * size, b"\0")
    data += mini.ljust(size, b"\0") + struct.pack("<%dI" % ids, *(minifat + [FREE] * (ids - 4)))
    return data[:bad["truncate"]] if "truncate" in bad else data


CASES = {
    "header-truncated.cfb": {"truncate": 300},
    "header-version-5.cfb": {"version": 5},
    "header-sector-shift.cfb": {"shift": 12},
    "corrupt-fat-count.cfb": {"fat_count": 100000},
    "corrupt-directory-cycle.cfb": {"fat_at": 1, "fat_value": 1},
    "corrupt-directory-past-end.cfb": {"first_dir": 1000},
    "corrupt-sibling-loop.cfb": {"table_right": 2},
    "corrupt-child-past-table.cfb": {"root_child": 500},
    "corrupt-subtree-shared.cfb": {"props_left": 1},
    "corrupt-root-type.cfb": {"root_type": 1},
    "corrupt-name-length.cfb": {"name_bytes": 100},
    "corrupt-mini-stream-past-end.cfb": {"mini_start": 999},
    "stream-fat-cycle.cfb": {"fat_at": 11, "fat_value": 2},
    "stream-sector-past-end.cfb": {"fat_at": 5, "fat_value": 5000},
    "stream-larger-than-file.cfb": {"word_size": 10 << 20},
    "stream-mini-sector-past-end.cfb": {"table_start": 40},
    "props-count-past-end.cfb": {"count": 0x10000000},
    "props-offset-past-end.cfb": {"offset": 5000},
    "props-string-past-end.cfb": {"strlen": 0x7FFFFFF0},
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, bad in CASES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(build(**bad))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "sound.cfb"), "wb") as f:
        f.write(build())
    with open(os.path.join(here, "sound-v4.cfb"), "wb") as f:
        f.write(build(v4=True))
