#!/usr/bin/env python3
"""Writes the height file of the terrain-plain game: plain/height.u16, a 16 x 16 grid (little-endian
int16 samples, twentieths of a unit, row 0 first) flat at 2 units. The game brings no blend.tga.
Run it from anywhere; it writes beside itself."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 16
HEIGHT = 40  # 2 units


def main():
    os.makedirs(os.path.join(HERE, "plain"), exist_ok=True)
    with open(os.path.join(HERE, "plain", "height.u16"), "wb") as f:
        f.write(struct.pack("<%dh" % (SIZE * SIZE), *([HEIGHT] * (SIZE * SIZE))))


if __name__ == "__main__":
    main()
