#!/usr/bin/env python3
"""Writes the archive of the many-spellings game: its level (level.nms and scripts/level.nut,
read beside this script) and, in its folder "many", 131,071 files whose names differ only in
letter case: every spelling of "abcdefghijklmnopq" but the one in lower case, each a document
naming its own spelling (<Spelling="AbCd...">). Usage: make_archive.py <archive>."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WORD = "abcdefghijklmnopq"


def entry(name, data):
    name = name.encode()
    return struct.pack("<I", len(name)) + name + b"\0" + struct.pack("<I", len(data)) + data


def main():
    parts = [b"DRAN" + struct.pack("<II", 0, 0)]
    for name in ("level.nms", "scripts/level.nut"):
        with open(os.path.join(HERE, name), "rb") as f:
            parts.append(entry(name, f.read()))
    for bits in range(1, 1 << len(WORD)):
        spelling = "".join(c.upper() if bits >> i & 1 else c for i, c in enumerate(WORD))
        parts.append(entry("many/" + spelling, ('<NML=1.0>\n<Spelling="%s">\n' % spelling).encode()))
    parts.append(struct.pack("<I", 0xFFFFFFFF))
    with open(sys.argv[1], "wb") as f:
        f.write(b"".join(parts))


main()
