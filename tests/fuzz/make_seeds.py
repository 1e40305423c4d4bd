#!/usr/bin/env python3
"""Writes fuzz seeds made here (run from anywhere; they land in seeds/<target> beside this script):

  fuzz_picture      small TGA (raw, run-length, colour-mapped, grey; one in a form only stb_image
                    reads), PNG (RGBA with every row filter, palette with transparency, 16-bit grey,
                    interlaced) and BMP (24-bit, 8-bit palette top-down, 16- and 32-bit bit fields)
                    files built byte by byte, and JPEG fixtures of the decoder tests (made by
                    tests/pictures/jpeg/make_fixtures.py with cjpeg and libjpeg)
  fuzz_ogg_demuxer  one option byte and a mono Ogg Vorbis file of half a second at 22050 Hz
                    (oggenc, Debian's vorbis-tools): the headers, a few audio packets, a seek;
                    it reaches what the two-second file it replaces reached, at twice the speed
"""
import math
import os
import shutil
import struct
import subprocess
import tempfile
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")
JPEG_FIXTURES = os.path.join(HERE, "..", "pictures", "jpeg")


def pixel(x, y):
    return ((x * 50 + 20) % 256, (y * 70 + 10) % 256, (x * y * 30 + 90) % 256, 255 - x * 20)


# TGA -------------------------------------------------------------------------------------------

def tga(kind, bits, width, height, data, descriptor=0x20, colour_map=b"", map_bits=0, map_length=0):
    header = struct.pack("<BBBHHBHHHHBB", 0, 1 if colour_map else 0, kind, 0, map_length, map_bits, 0, 0,
                         width, height, bits, descriptor)
    return header + colour_map + data


def tga_seeds():
    raw24 = b"".join(bytes(pixel(x, y)[2::-1]) for y in range(3) for x in range(4))
    runs = bytes([0x82]) + bytes([1, 2, 3, 255]) + bytes([0x01]) + bytes([9, 8, 7, 128, 6, 5, 4, 0]) \
        + bytes([0x84]) + bytes([20, 30, 40, 50])
    colour_map = bytes([255, 0, 255, 0, 0, 255, 0, 255, 0, 10, 20, 30])
    indices = bytes([0x83, 1, 0x01, 2, 3, 0x81, 0])
    grey16 = bytes([(i * 37) % 256 for i in range(2 * 3 * 3)])
    only_stb = bytes([0xFF, 0x40, 0x85, 0x90, 0x89, 0xA0])  # 8-bit runs: stb_image's, not the engine's reader's
    return {
        "raw24_4x3.tga": tga(2, 24, 4, 3, raw24, descriptor=0x00),
        "rle32_5x2.tga": tga(10, 32, 5, 2, runs, descriptor=0x28),
        "mapped_rle_3x2.tga": tga(9, 8, 3, 2, indices, colour_map=colour_map, map_bits=24, map_length=4),
        "grey16_3x3.tga": tga(3, 16, 3, 3, grey16),
        "runs8_16x9.tga": tga(10, 8, 16, 9, only_stb),
    }


# PNG -------------------------------------------------------------------------------------------

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour, raw, extra=b"", interlace=0):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def adam7(width, height, row_bytes):
    """The raw data of an interlaced picture: each pass's rows, filter byte 0 first."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            columns = range(x0, width, dx)
            if columns:
                raw += b"\x00" + b"".join(row_bytes(x, y) for x in columns)
    return raw


def png_seeds():
    rgba = b"".join(bytes([y % 5]) + b"".join(bytes(pixel(x, y)) for x in range(5)) for y in range(4))
    palette = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 200, 200])) + chunk(b"tRNS", bytes([0, 128]))
    indexed = b"".join(b"\x00" + bytes([(x + y) % 4 for x in range(4)]) for y in range(4))
    grey16 = b"".join(b"\x00" + b"".join(struct.pack(">H", (x * 20000 + y * 7000) % 65536) for x in range(3))
                      for y in range(3))
    interlaced = adam7(9, 9, lambda x, y: bytes(pixel(x, y)[:3]))
    return {
        "rgba_5x4.png": png(5, 4, 8, 6, rgba),
        "palette_4x4.png": png(4, 4, 8, 3, indexed, extra=palette),
        "grey16_3x3.png": png(3, 3, 16, 0, grey16),
        "interlaced_9x9.png": png(9, 9, 8, 2, interlaced, interlace=1),
    }


# BMP -------------------------------------------------------------------------------------------

def bmp(width, height, bits, rows, palette=b"", compression=0, masks=b""):
    offset = 14 + 40 + len(masks) + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(rows), 2835, 2835,
                       len(palette) // 4, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + masks + palette + rows


def padded(row):
    return row + b"\x00" * (-len(row) % 4)


def bmp_seeds():
    rgb24 = b"".join(padded(b"".join(bytes(pixel(x, y)[2::-1]) for x in range(3))) for y in range(2))
    palette = b"".join(bytes([b, g, r, 0]) for r, g, b in [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)])
    indexed = b"".join(padded(bytes([(x + y) % 4 for x in range(4)])) for y in range(2))
    masks565 = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    rgb565 = b"".join(padded(b"".join(struct.pack("<H", (x * 9000 + y * 3000) % 65536) for x in range(3)))
                      for y in range(2))
    masks32 = struct.pack("<III", 0x00FF0000, 0x0000FF00, 0x000000FF)
    bgrx = b"".join(bytes(pixel(x, y)[2::-1]) + b"\xff" for y in range(2) for x in range(2))
    return {
        "rgb24_3x2.bmp": bmp(3, 2, 24, rgb24),
        "palette_4x2_top_down.bmp": bmp(4, -2, 8, indexed, palette=palette),
        "bitfields565_3x2.bmp": bmp(3, 2, 16, rgb565, compression=3, masks=masks565),
        "bitfields32_2x2.bmp": bmp(2, 2, 32, bgrx, compression=3, masks=masks32),
    }


JPEGS = ["grey_restart3.jpg", "odd_17x9.jpg", "narrow_h2v2_3x7.jpg", "h4v1.jpg", "progressive_cmyk.jpg",
         "ycck_h1v1.jpg", "arithmetic.jpg"]


def picture_seeds():
    out = os.path.join(SEEDS, "fuzz_picture")
    os.makedirs(out, exist_ok=True)
    for seeds in (tga_seeds(), png_seeds(), bmp_seeds()):
        for name, data in seeds.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
    for name in JPEGS:
        shutil.copyfile(os.path.join(JPEG_FIXTURES, name), os.path.join(out, name))


# Ogg -------------------------------------------------------------------------------------------

def ogg_seeds():
    rate, frames = 22050, 22050 // 2
    pcm = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * (300 + i / 4) * i / rate)))
                   for i in range(frames))
    out = os.path.join(SEEDS, "fuzz_ogg_demuxer")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav_path, ogg_path = os.path.join(tmp, "in.wav"), os.path.join(tmp, "out.ogg")
        with wave.open(wav_path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(pcm)
        subprocess.run(["oggenc", "-Q", "-q", "0", "--serial", "1234", "-o", ogg_path, wav_path], check=True)
        with open(ogg_path, "rb") as f:
            ogg = f.read()
    with open(os.path.join(out, "mono"), "wb") as f:
        f.write(b"\x05" + ogg)  # the option byte: where the target seeks to


if __name__ == "__main__":
    picture_seeds()
    ogg_seeds()
