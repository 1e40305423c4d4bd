#!/usr/bin/env python3
"""Writes fuzz seeds made here (run from anywhere; they land in seeds/<target> beside this script):

  fuzz_picture      small TGA (raw, run-length, colour-mapped, grey; one in a form only stb_image
                    reads), PNG (RGBA with every row filter, palette with transparency, 16-bit grey,
                    interlaced) and BMP (24-bit, 8-bit palette top-down, 16- and 32-bit bit fields)
                    files built byte by byte, and JPEG fixtures of the decoder tests (made by
                    tests/pictures/jpeg/make_fixtures.py with cjpeg and libjpeg)
  fuzz_ogg_demuxer  one option byte (a seek inside the stream) and a mono Ogg Vorbis stream of
                    0.58 s at 4000 Hz written here with the smallest set-up a decoder accepts
                    (see minimal_vorbis): it reaches what the oggenc file it replaces reached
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


# Ogg Vorbis ------------------------------------------------------------------------------------
# A stream written here bit by bit: the smallest set-up a decoder accepts (one codebook of two
# one-bit entries, -1 and +1, that serves as the residue's class book and its value book; one
# floor of type 1 with its two end points only; one residue of type 1 over the first 16 bins;
# one mapping; a short mode and a long mode) and twelve audio packets that switch between 256-
# and 512-sample blocks at 4000 Hz, a few samples loud enough to clip. An oggenc file's set-up is
# tens of codebooks, which the decoder builds for every input. stb_vorbis and oggdec decode this
# stream to the same 2304 samples.

class BitWriter:
    """Vorbis packs bits from the least significant end of each byte."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for i in range(count):
            self.bits.append((value >> i) & 1)

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(padded[i + j] << j for j in range(8)) for i in range(0, len(padded), 8))


def vorbis_float(value):
    """The set-up's 32-bit float: 21-bit mantissa, 10-bit exponent biased by 788, sign on top."""
    sign = 0x80000000 if value < 0 else 0
    mantissa, exponent = abs(value), 788
    while mantissa != int(mantissa) or mantissa < (1 << 20):
        mantissa, exponent = mantissa * 2, exponent - 1
    while mantissa >= (1 << 21):
        mantissa, exponent = mantissa / 2, exponent + 1
    return sign | (exponent << 21) | int(mantissa)


def ilog(value):
    return value.bit_length()


RATE = 4000
SHORT, LONG = 8, 9             # block sizes as powers of two
FLOOR_MULTIPLIER = 2           # floor values range over 256 / 2
RESIDUE_BINS = 16              # the residue covers bins 0..15 of every block


def identification_header():
    return (b"\x01vorbis" + struct.pack("<IBIiii", 0, 1, RATE, 0, 0, 0)
            + bytes([(LONG << 4) | SHORT, 1]))


def comment_header(vendor=b"quazel seeds"):
    return b"\x03vorbis" + struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", 0) + b"\x01"


def setup_header():
    w = BitWriter()
    w.put(0, 8)                                    # one codebook
    w.put(0x564342, 24)                            #   its sync pattern
    w.put(1, 16)                                   #   one dimension
    w.put(2, 24)                                   #   two entries
    w.put(0, 1)                                    #   lengths not ordered
    w.put(0, 1)                                    #   not sparse
    w.put(0, 5)                                    #   entry 0: one bit
    w.put(0, 5)                                    #   entry 1: one bit
    w.put(1, 4)                                    #   lookup type 1
    w.put(vorbis_float(-1.0), 32)                  #   minimum
    w.put(vorbis_float(2.0), 32)                   #   delta
    w.put(0, 4)                                    #   one bit a value
    w.put(0, 1)                                    #   not a sequence
    w.put(0, 1)                                    #   entry 0 is -1
    w.put(1, 1)                                    #   entry 1 is +1
    w.put(0, 6)                                    # one time-domain transform
    w.put(0, 16)                                   #   of type 0
    w.put(0, 6)                                    # one floor
    w.put(1, 16)                                   #   of type 1
    w.put(0, 5)                                    #   no partitions: its two end points only
    w.put(FLOOR_MULTIPLIER - 1, 2)                 #   multiplier
    w.put(LONG - 1, 4)                             #   range bits: the end point at the long block's half
    w.put(0, 6)                                    # one residue
    w.put(1, 16)                                   #   of type 1
    w.put(0, 24)                                   #   from bin 0
    w.put(RESIDUE_BINS, 24)                        #   to bin 16
    w.put(RESIDUE_BINS - 1, 24)                    #   in one partition
    w.put(0, 6)                                    #   of one class
    w.put(0, 8)                                    #   the class book
    w.put(1, 3)                                    #   the class's first pass only
    w.put(0, 1)
    w.put(0, 8)                                    #   reads the same book for values
    w.put(0, 6)                                    # one mapping
    w.put(0, 16)                                   #   of type 0
    w.put(0, 1)                                    #   one submap
    w.put(0, 1)                                    #   no coupling
    w.put(0, 2)                                    #   reserved
    w.put(0, 8)                                    #   submap 0: time transform
    w.put(0, 8)                                    #   floor 0
    w.put(0, 8)                                    #   residue 0
    w.put(1, 6)                                    # two modes
    for blockflag in (0, 1):
        w.put(blockflag, 1)                        #   short, then long
        w.put(0, 16)                               #   window type
        w.put(0, 16)                               #   transform type
        w.put(0, 8)                                #   mapping 0
    w.put(1, 1)                                    # framing
    return b"\x05vorbis" + w.bytes()


def audio_packet(long, previous_long, next_long, level, pattern):
    """One block: its floor a line at the level (0..127) at both ends, its residue the 16 signs
    of the pattern."""
    w = BitWriter()
    w.put(0, 1)                                    # audio
    w.put(1 if long else 0, 1)                     # mode
    if long:
        w.put(1 if previous_long else 0, 1)        # window shapes beside the block
        w.put(1 if next_long else 0, 1)
    w.put(1, 1)                                    # the floor is used
    bits = ilog(256 // FLOOR_MULTIPLIER - 1)
    w.put(level, bits)
    w.put(level, bits)
    w.put(pattern & 1, 1)                          # the class word (one class either way)
    w.put(pattern, RESIDUE_BINS)
    return w.bytes()


OGG_CRC = []
for _i in range(256):
    _r = _i << 24
    for _ in range(8):
        _r = ((_r << 1) ^ 0x04C11DB7) if _r & 0x80000000 else _r << 1
    OGG_CRC.append(_r & 0xFFFFFFFF)


def ogg_crc(data):
    crc = 0
    for b in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ OGG_CRC[((crc >> 24) & 0xFF) ^ b]
    return crc


def ogg_page(packets, granule, sequence, flags=0, serial=1234):
    """Whole packets (under 255 segments in all) on one page."""
    lacing = b""
    for p in packets:
        lacing += b"\xff" * (len(p) // 255) + bytes([len(p) % 255])
    header = b"OggS" + struct.pack("<BBqIII", 0, flags, granule, serial, sequence, 0) + bytes([len(lacing)]) + lacing
    page = bytearray(header + b"".join(packets))
    page[22:26] = struct.pack("<I", ogg_crc(page))
    return bytes(page)


def minimal_vorbis():
    """Short and long blocks in turn, on pages of four packets; the granule positions count the
    samples each page completes (half of each pair of neighbouring blocks' quarters)."""
    longs = [False, False, True, True, True, False, True, True, True, True, False, False]
    levels = [100, 104, 96, 108, 100, 124, 98, 106, 102, 94, 104, 100]
    packets = []
    for i, long in enumerate(longs):
        previous_long = longs[i - 1] if i > 0 else long
        next_long = longs[i + 1] if i + 1 < len(longs) else long
        packets.append(audio_packet(long, previous_long, next_long, levels[i], (0x9A5C * (i + 3)) & 0xFFFF))
    sizes = [1 << (LONG if long else SHORT) for long in longs]
    ends = [0]
    for i in range(1, len(sizes)):
        ends.append(ends[-1] + sizes[i - 1] // 4 + sizes[i] // 4)
    pages = [ogg_page([identification_header()], 0, 0, flags=2),
             ogg_page([comment_header(), setup_header()], 0, 1)]
    for first in range(0, len(packets), 4):
        last = min(first + 4, len(packets)) - 1
        flags = 4 if last == len(packets) - 1 else 0
        pages.append(ogg_page(packets[first:last + 1], ends[last], len(pages), flags))
    return b"".join(pages)


def ogg_seeds():
    out = os.path.join(SEEDS, "fuzz_ogg_demuxer")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "minimal"), "wb") as f:
        f.write(b"\x01" + minimal_vorbis())  # the option byte: a seek to 397 ms, inside the stream


if __name__ == "__main__":
    picture_seeds()
    ogg_seeds()
