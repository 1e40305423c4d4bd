#!/usr/bin/env python3
"""Writes an NML document of many root tags for the big-document game:
    make_document.py <file> <count>
The document is "<NML=1.0>" and <count> root tags, one a line, each "<Tag=n>" with its number n,
so that 12,000,000 of them take some 170 MB as a file."""
import os
import sys

BATCH = 100000


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    with open(path + ".part", "w") as out:
        out.write("<NML=1.0>\n")
        for start in range(0, count, BATCH):
            out.write("".join("<Tag=%d>\n" % n for n in range(start, min(start + BATCH, count))))
    os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
