#!/usr/bin/env python3
"""Writes the tones of the sound check into <folder>/sounds: 0.2 s of 440 Hz in each sample
format the WAV reader reads, at the rates and layouts of TONES (the left side, or the only one,
at half of full scale, the right at a quarter), and copies the music (an Ogg Vorbis file) beside
them.

  make_tones.py <folder> <music.ogg>
"""
import math
import os
import shutil
import struct
import sys

# file index: (bits, float, extensible, rate, channels)
TONES = [
    (8, False, False, 11025, 1),
    (16, False, False, 22050, 2),
    (24, False, False, 44100, 1),
    (32, False, False, 11025, 2),
    (32, True, False, 22050, 1),
    (24, False, True, 44100, 2),
    (32, True, True, 48000, 2),
]
FREQUENCY = 440.0
SECONDS = 0.2
LEFT, RIGHT = 0.5, 0.25


def sample(bits, floating, x):
    if floating:
        return struct.pack('<f', x)
    if bits == 8:
        return struct.pack('<B', int(round(128 + x * 127)))
    full = (1 << (bits - 1)) - 1
    return int(round(x * full)).to_bytes(bits // 8, 'little', signed=True)


def tone(bits, floating, extensible, rate, channels):
    fmt = struct.pack('<HHIIHH', 0xfffe if extensible else (3 if floating else 1), channels, rate,
                      rate * channels * bits // 8, channels * bits // 8, bits)
    if extensible:
        fmt += struct.pack('<HHIH', 22, bits, 3 if channels == 2 else 4, 3 if floating else 1)
        fmt += bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71])
    data = bytearray()
    for i in range(int(rate * SECONDS)):
        s = math.sin(2 * math.pi * FREQUENCY * i / rate)
        data += sample(bits, floating, LEFT * s)
        if channels == 2:
            data += sample(bits, floating, RIGHT * s)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + bytes(data)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def main():
    folder, music = sys.argv[1], sys.argv[2]
    sounds = os.path.join(folder, 'sounds')
    os.makedirs(sounds, exist_ok=True)
    for index, layout in enumerate(TONES):
        with open(os.path.join(sounds, 'tone%d.wav' % index), 'wb') as f:
            f.write(tone(*layout))
    shutil.copyfile(music, os.path.join(sounds, 'music.ogg'))


if __name__ == '__main__':
    main()
