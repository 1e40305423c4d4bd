#!/usr/bin/env python3
# Writes the pictures of the guide's examples as uncompressed 32-bit TGA files, and the files
# examples/bad_pictures loads that the player refuses.
#   python3 docs/examples/make_pictures.py
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def tga(path, width, height, pixel):
    """pixel(x, y) -> (red, green, blue, alpha), rows from the top."""
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            body += bytes((b, g, r, a))
    with open(os.path.join(HERE, path), 'wb') as out:
        out.write(header + bytes(body))


# A green diamond on a clear ground.
tga('ui_layer/pictures/gem.tga', 32, 32,
    lambda x, y: (40, 200, 80, 255) if abs(x - 15.5) + abs(y - 15.5) < 15 else (0, 0, 0, 0))

# A soft white dot whose light fades to the edge.
tga('project_game/pictures/spark.tga', 16, 16,
    lambda x, y: (255, 255, 255, max(0, 255 - int(34 * ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5))))

# A grey puff: opaque in the middle, clear from half its radius out.
tga('particle_blend/pictures/puff.tga', 32, 32,
    lambda x, y: (90, 90, 90, max(0, 255 - int(32 * ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5))))

# Refused pictures: a header declaring 20000 x 20000 pixels and nothing more, a 64 x 64 picture
# whose data stops halfway, and a text file named like a picture.
with open(os.path.join(HERE, 'bad_pictures/pictures/huge.tga'), 'wb') as out:
    out.write(struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 20000, 20000, 32, 0x28))
tga('bad_pictures/pictures/cut.tga', 64, 64, lambda x, y: (200, 120, 40, 255))
with open(os.path.join(HERE, 'bad_pictures/pictures/cut.tga'), 'r+b') as out:
    out.truncate(18 + 64 * 32 * 4)
with open(os.path.join(HERE, 'bad_pictures/pictures/notes.tga'), 'w') as out:
    out.write('Crate texture: to be painted.\n')
