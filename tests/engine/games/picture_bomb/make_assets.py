#!/usr/bin/env python3
"""Writes the assets of the picture-bomb game: "pictures/ball.tga", 38 bytes of run-length TGA
(8-bit runs, the form the engine's own reader leaves to stb_image) declaring 22829 x 8242 pixels;
"pictures/label.png", 128 bytes of PNG whose only IDAT chunk is empty; and "models/ball.nml", a
square whose material samples both through its shader map. Run it from anywhere; it writes
beside it."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def bomb_tga():
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 22829, 8242, 8, 0x20)
    return header + bytes([0xFF, 0x7F]) * 10  # runs of 128 pixels


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def empty_idat_png():
    ihdr = struct.pack(">IIBBBBB", 64, 64, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", b"") + chunk(b"tEXt", b"x" * 59)
            + chunk(b"IEND", b""))


BALL = """<NML=1.0>
// A 2 x 2 square facing -z, its material sampling pictures/ball.tga and pictures/label.png.
// Written by make_assets.py.
<Geometry=
\t<Materials=
\t\t<Material=
\t\t\t<Id="ball">
\t\t\t<ShaderMap=
\t\t\t\t<Map=
\t\t\t\t\t<Entry=<Type="Sampler 2D">>
\t\t\t\t\t<Entry=<Type="Texture"><Param=<Texture="pictures/ball.tga">>>
\t\t\t\t\t<Entry=<Type="Geometry UV"><Param=<Channel=0>>>
\t\t\t\t\t<Entry=<Type="Texture"><Param=<Texture="pictures/label.png">>>
\t\t\t\t>
\t\t\t\t<Diffuse=<Block=<Index=0><Input=<Block=<Index=1>><Block=<Index=2>>>>>
\t\t\t>
\t\t>
\t>
\t<AVertex=<Count=4><Data=
\t\t<Vector=<X=-1.0><Y=-1.0><Z=0.0>>
\t\t<Vector=<X=-1.0><Y=1.0><Z=0.0>>
\t\t<Vector=<X=1.0><Y=1.0><Z=0.0>>
\t\t<Vector=<X=1.0><Y=-1.0><Z=0.0>>
\t>>
\t<APolygon=<Count=2><BindingCount=6><Data=
\t\t<Polygon=<Count=3><Material=0><Index=0><Index=1><Index=2>>
\t\t<Polygon=<Count=3><Material=0><Index=0><Index=2><Index=3>>
\t>>
>
"""

if __name__ == "__main__":
    with open(os.path.join(HERE, "pictures", "ball.tga"), "wb") as f:
        f.write(bomb_tga())
    with open(os.path.join(HERE, "pictures", "label.png"), "wb") as f:
        f.write(empty_idat_png())
    with open(os.path.join(HERE, "models", "ball.nml"), "w") as f:
        f.write(BALL)
