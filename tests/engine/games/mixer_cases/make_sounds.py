#!/usr/bin/env python3
"""Writes the sounds of the mixer-cases game into <folder>/sounds: music.ogg, 3.7 s of a 440 Hz
cosine at a fifth of full scale on the right side only, stereo at 48000 Hz (encoded with oggenc,
Debian's vorbis-tools); hum.wav, one second of a 480 Hz cosine at a quarter of full scale, mono
at 48000 Hz, exactly 100 frames a period, so that a looping hum repeats every 100 frames; and
click.wav, 30 ms of a 2000 Hz sine at nine tenths of full scale, mono at 48000 Hz. With --long
<folder>, the long samples instead, into that folder: long24.wav, 60 s of 24-bit stereo (17 MB),
and longfloat.wav, 30 s of 32-bit float stereo (11 MB), both the hum's cosine at 48000 Hz.

  make_sounds.py <folder>
  make_sounds.py --long <folder>
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 48000


def write_wav(path, channels, frames):
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b''.join(struct.pack('<%dh' % channels, *frame) for frame in frames))


def tone(frequency, seconds, level, phase=math.sin):
    return [int(round(level * 32767 * phase(2 * math.pi * frequency * n / RATE))) for n in range(int(RATE * seconds))]


def write_long_wav(path, tag, bits, seconds, period):
    """A stereo WAV at 48000 Hz of the period of frames (each bits / 8 bytes a side) repeated for
    seconds: format tag 1 (integers) or 3 (floats)."""
    data = period * (RATE * seconds // (len(period) // (2 * bits // 8)))
    header = struct.pack('<4sI4s4sIHHIIHH4sI', b'RIFF', 36 + len(data), b'WAVE', b'fmt ', 16, tag, 2, RATE,
                         RATE * 2 * bits // 8, 2 * bits // 8, bits, b'data', len(data))
    with open(path, 'wb') as f:
        f.write(header + data)


def write_long(folder):
    os.makedirs(folder, exist_ok=True)
    hum = [0.25 * math.cos(2 * math.pi * n / 100) for n in range(100)]
    period24 = b''.join(struct.pack('<i', int(round(v * 8388607)))[:3] * 2 for v in hum)
    write_long_wav(os.path.join(folder, 'long24.wav'), 1, 24, 60, period24)
    write_long_wav(os.path.join(folder, 'longfloat.wav'), 3, 32, 30, b''.join(struct.pack('<ff', v, v) for v in hum))


def main():
    if sys.argv[1] == '--long':
        write_long(sys.argv[2])
        return
    sounds = os.path.join(sys.argv[1], 'sounds')
    os.makedirs(sounds, exist_ok=True)
    write_wav(os.path.join(sounds, 'hum.wav'), 1, [(v,) for v in tone(480, 1.0, 0.25, math.cos)])
    write_wav(os.path.join(sounds, 'click.wav'), 1, [(v,) for v in tone(2000, 0.03, 0.9)])
    with tempfile.TemporaryDirectory() as tmp:
        music = os.path.join(tmp, 'music.wav')
        write_wav(music, 2, [(0, v) for v in tone(440, 3.7, 0.2, math.cos)])
        subprocess.run(['oggenc', '-Q', '-q', '4', '--serial', '7676', '-o', os.path.join(sounds, 'music.ogg'), music],
                       check=True)


if __name__ == '__main__':
    main()
