#!/usr/bin/env python3
"""Writes the textures of the texture-level game into a copy of it:
    make_textures.py <game folder> <count> <player's engine.cfg>
"textures/level_00.png" and on, <count> PNG pictures of 2048 x 2048 RGBA (16 MB each decoded,
about 100 KB as files): each row a run of four pixels repeated, in colours of the row and of the
picture's number, so that every picture differs and decodes as a real one does. "engine.cfg" is
the player's own. (Its PictureTotalMB, 1024, holds the 80 textures: each counts only what the
renderer keeps of it once uploaded, 4 MB, where their pictures take 1280 MB decoded.)"""
import os
import struct
import sys
import zlib

SIDE = 2048


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def texture_png(number):
    ihdr = struct.pack(">IIBBBBB", SIDE, SIDE, 8, 6, 0, 0, 0)
    # 37 kinds of row, each four pixels repeated along it (filter type 0).
    rows = []
    for kind in range(37):
        pixels = b"".join(bytes(((kind * 7 + k * 50) & 255, (number * 3 + k * 20) & 255, (kind * 5 + number) & 255, 255))
                          for k in range(4))
        rows.append(b"\0" + pixels * (SIDE // 4))
    raw = b"".join(rows[y % 37] for y in range(SIDE))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")


def main():
    game, count, player_config = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(os.path.join(game, "textures"), exist_ok=True)
    for number in range(count):
        with open(os.path.join(game, "textures", "level_%02d.png" % number), "wb") as f:
            f.write(texture_png(number))
    with open(player_config) as f:
        config = f.read()
    with open(os.path.join(game, "engine.cfg"), "w") as f:
        f.write(config)


if __name__ == "__main__":
    main()
