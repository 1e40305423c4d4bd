#!/usr/bin/env python3
"""Writes the assets of the picture-bomb game, pictures the player cannot read: "pictures/ball.tga",
38 bytes of run-length TGA (8-bit runs, the form the engine's own reader leaves to stb_image)
declaring 22829 x 8242 pixels; "pictures/label.png", 128 bytes of PNG whose only IDAT chunk is
empty; "pictures/notes.tga", a line of text; "pictures/cut.tga", an uncompressed 16 x 16 TGA
holding half its pixels; "pictures/arith.jpg", a 16 x 16 JPEG of arithmetic coding (by cjpeg,
Debian package libjpeg-turbo-progs). "models/ball.nml" is a square whose material samples them
all through its shader map, "models/gone.nml" one whose material samples "pictures/gone.tga",
which is not there.

Then pictures the player reads, each of a size that takes hundreds of MB decoded from a file of
under 3 MB: "pictures/wide.png" (8192 x 8192 RGBA, one row of colour and every other row
filtered as the one above it), "pictures/sky.hdr" (4096 x 4096, run-length scanlines),
"pictures/grey.jpg" (8192 x 8192 grey, by cjpeg) and "pictures/wall.tga" (8192 x 8192 run-length
24-bit), with "models/<name>.nml" sampling each and "bomb_<name>.nms" a scene showing it;
"bombs.nms" shows all four. Run it from anywhere; it writes beside it."""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def declared_bomb_tga():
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


BOMB_SIDE = 8192
HDR_SIDE = 4096


def bomb_png():
    """8192 x 8192 RGBA: the first row a ramp of colours, each row after it filtered "up" (all
    zeros), so the picture is vertical stripes; compressed at level 9 to about 260 KB."""
    side = BOMB_SIDE
    ihdr = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    first = bytearray([0])
    for x in range(side):
        first += bytes((x & 255, (x >> 5) & 255, 255 - (x & 255), 255))
    up = bytes([2]) + bytes(side * 4)
    packer = zlib.compressobj(9)
    data = [packer.compress(bytes(first))]
    for _ in range(side - 1):
        data.append(packer.compress(up))
    data.append(packer.flush())
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", b"".join(data)) + chunk(b"IEND", b"")


def hdr_runs(value, count):
    out = bytearray()
    while count:
        n = min(count, 127)
        out += bytes((128 + n, value))
        count -= n
    return bytes(out)


def bomb_hdr():
    """4096 x 4096 run-length RGBE scanlines: the left half a warm grey of about 0.5, the right
    half a blue above 1; about 1.1 MB."""
    side = HDR_SIDE
    half = side // 2
    line = bytes((2, 2, side >> 8, side & 255))
    for left, right in ((128, 64), (120, 96), (100, 255), (127, 129)):
        line += hdr_runs(left, half) + hdr_runs(right, side - half)
    head = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n" % (side, side)
    return head + line * side


def bomb_jpeg():
    """8192 x 8192 mid grey, baseline, by cjpeg."""
    side = BOMB_SIDE
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "grey.pgm")
        with open(source, "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (side, side))
            row = bytes([128]) * side
            for _ in range(side):
                f.write(row)
        out = os.path.join(tmp, "grey.jpg")
        subprocess.run(["cjpeg", "-grayscale", "-quality", "75", "-outfile", out, source], check=True)
        with open(out, "rb") as f:
            return f.read()


def bomb_tga():
    """8192 x 8192 run-length 24-bit: each row four runs of 2048 pixels (red, green, blue,
    white), rows top down; about 2.1 MB."""
    side = BOMB_SIDE
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, side, side, 24, 0x20)
    row = b"".join((bytes([0xFF]) + colour) * (side // 4 // 128)
                   for colour in (b"\x00\x00\xff", b"\x00\xff\x00", b"\xff\x00\x00", b"\xff\xff\xff"))
    return header + row * side


BOMBS = (("png", "wide.png", bomb_png), ("hdr", "sky.hdr", bomb_hdr), ("jpg", "grey.jpg", bomb_jpeg),
         ("tga", "wall.tga", bomb_tga))


def scene(objects, what):
    items = "".join('\t\t<MObject= <MItem= <Id="%s"> <UId=%d> <Active> > <Object= <Item= <Position= <X=%.1f> <Y=0.0> <Z=0.0> > > '
                    '<Geometry="models/%s.nml"> > >\n' % (name, 2 + i, 2.5 * i - 1.25 * (len(objects) - 1), name)
                    for i, name in enumerate(objects))
    return ("<NML=1.0>\n// %s\n// Written by make_assets.py.\n<Scene=\n\t<Items=\n"
            '\t\t<MCamera= <MItem= <Id="eye"> <UId=1> <Active> > <Camera= <Item= <Position= <X=0.0> <Y=0.0> <Z=-%d.0> > > > >\n'
            '%s\t>\n\t<CurrentCamera="eye">\n>\n' % (what, 5 * len(objects), items))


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
        f.write(declared_bomb_tga())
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
    for kind, picture, make in BOMBS:
        with open(os.path.join(HERE, "pictures", picture), "wb") as f:
            f.write(make())
        name = "bomb_" + kind
        with open(os.path.join(HERE, "models", name + ".nml"), "w") as f:
            f.write(square(name, ["pictures/" + picture]))
        with open(os.path.join(HERE, name + ".nms"), "w") as f:
            f.write(scene([name], "A square showing '%s', small on disk and large decoded." % picture))
    with open(os.path.join(HERE, "bombs.nms"), "w") as f:
        f.write(scene(["bomb_" + kind for kind, _, _ in BOMBS], "Four squares showing the four large pictures at once."))
