#!/usr/bin/env python3
"""Writes the assets of the slips game: "pictures/crate.tga", a 2 x 2 picture of one brown
(150, 100, 50), and three 2 x 2 squares facing -z whose material's texture stage names a picture:
"models/crate.nml" names pictures/crate.tga, "models/crate_gone.nml" pictures/gone.tga, which is
not there, and "models/crate_case.nml" Pictures/Crate.TGA, the brown picture in another letter
case; and "sounds/beep.wav", a tone of 200 ms at 440 Hz, 16-bit mono PCM at 22050 Hz. Run it
from anywhere; it writes beside it."""
import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))


def write_tga(path, width, height, rgb):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    r, g, b = rgb
    with open(path, "wb") as f:
        f.write(header + bytes([b, g, r, 255]) * (width * height))


SQUARE = """<NML=1.0>
// A 2 x 2 square facing -z whose material's texture stage names %(picture)s.
// Written by make_assets.py.
<Geometry=
\t<Materials=
\t\t<Material= <Id="wood">
\t\t\t<TextureStage= <Index=0> <Active> <Texture="%(picture)s"> >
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

os.makedirs(os.path.join(HERE, "pictures"), exist_ok=True)
os.makedirs(os.path.join(HERE, "models"), exist_ok=True)
write_tga(os.path.join(HERE, "pictures", "crate.tga"), 2, 2, (150, 100, 50))
for name, picture in (("crate", "pictures/crate.tga"), ("crate_gone", "pictures/gone.tga"),
                      ("crate_case", "Pictures/Crate.TGA")):
    with open(os.path.join(HERE, "models", name + ".nml"), "w") as f:
        f.write(SQUARE % {"picture": picture})

os.makedirs(os.path.join(HERE, "sounds"), exist_ok=True)
RATE = 22050
with wave.open(os.path.join(HERE, "sounds", "beep.wav"), "wb") as beep:
    beep.setnchannels(1)
    beep.setsampwidth(2)
    beep.setframerate(RATE)
    frames = int(RATE * 0.2)
    fade = int(RATE * 0.01)  # 10 ms in and out, without a click
    beep.writeframes(b"".join(
        int(16000 * min(1.0, i / fade, (frames - 1 - i) / fade) * math.sin(2 * math.pi * 440 * i / RATE))
        .to_bytes(2, "little", signed=True) for i in range(frames)))
