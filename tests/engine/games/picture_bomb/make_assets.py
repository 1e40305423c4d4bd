#!/usr/bin/env python3
"""Writes the assets of the picture-bomb game, pictures the player cannot read: "pictures/ball.tga",
38 bytes of run-length TGA (8-bit runs, the form the engine's own reader leaves to stb_image)
declaring 22829 x 8242 pixels; "pictures/label.png", 128 bytes of PNG whose only IDAT chunk is
empty; "pictures/notes.tga", a line of text; "pictures/cut.tga", an uncompressed 16 x 16 TGA
holding half its pixels; "pictures/arith.jpg", a 16 x 16 JPEG of arithmetic coding (by cjpeg,
Debian package libjpeg-turbo-progs). "models/ball.nml" is a square whose material samples them
all through its shader map, "models/gone.nml" one whose material samples "pictures/gone.tga",
which is not there. Run it from anywhere; it writes beside it."""
import os
import struct
import subprocess
import tempfile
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


def notes_tga():
    return b"Notes of the level: the ball goes here.\n"


def cut_tga():
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 16, 16, 32, 0x20)
    return header + bytes([0x40, 0x80, 0xC0, 0xFF]) * (16 * 8)


def arithmetic_jpeg():
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "field.ppm")
        with open(source, "wb") as f:
            f.write(b"P6\n16 16\n255\n" + bytes((x * 16, y * 16, 128) [c] for y in range(16) for x in range(16) for c in range(3)))
        out = os.path.join(tmp, "arith.jpg")
        subprocess.run(["cjpeg", "-arithmetic", "-outfile", out, source], check=True)
        with open(out, "rb") as f:
            return f.read()


def square(name, textures):
    entries = "".join('\t\t\t\t\t<Entry=<Type="Texture"><Param=<Texture="%s">>>\n' % t for t in textures[1:])
    return SQUARE % (", ".join(textures), name, textures[0], entries)


SQUARE = """<NML=1.0>
// A 2 x 2 square facing -z, its material sampling %s.
// Written by make_assets.py.
<Geometry=
\t<Materials=
\t\t<Material=
\t\t\t<Id="%s">
\t\t\t<ShaderMap=
\t\t\t\t<Map=
\t\t\t\t\t<Entry=<Type="Sampler 2D">>
\t\t\t\t\t<Entry=<Type="Texture"><Param=<Texture="%s">>>
\t\t\t\t\t<Entry=<Type="Geometry UV"><Param=<Channel=0>>>
%s\t\t\t\t>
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
    for name, data in (("notes.tga", notes_tga()), ("cut.tga", cut_tga()), ("arith.jpg", arithmetic_jpeg())):
        with open(os.path.join(HERE, "pictures", name), "wb") as f:
            f.write(data)
    ball = ["pictures/ball.tga", "pictures/label.png", "pictures/notes.tga", "pictures/cut.tga", "pictures/arith.jpg"]
    with open(os.path.join(HERE, "models", "ball.nml"), "w") as f:
        f.write(square("ball", ball))
    with open(os.path.join(HERE, "models", "gone.nml"), "w") as f:
        f.write(square("gone", ["pictures/gone.tga"]))
