#!/usr/bin/env python3
"""Writes the music of the stream-frames game into <folder>/sounds/tones.ogg: 1.5 s of 440 Hz,
then 0.5 s of 880 Hz, stereo at 44100 Hz (the left side at half of full scale, the right at a
third), encoded with oggenc (Debian's vorbis-tools). The tone is loud from its first sample to
its last, so any digital silence between them is the player's.

  make_stream.py <folder>
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
PARTS = [(440.0, 1.5), (880.0, 0.5)]  # (frequency, seconds)
LEFT, RIGHT = 0.5, 0.33


def samples():
    """Interleaved 16-bit frames; a cosine, so the first sample is loud too."""
    out, phase = bytearray(), 0.0
    for frequency, seconds in PARTS:
        for _ in range(int(RATE * seconds)):
            s = math.cos(phase)
            out += struct.pack('<hh', int(round(LEFT * 32767 * s)), int(round(RIGHT * 32767 * s)))
            phase += 2 * math.pi * frequency / RATE
    return bytes(out)


def main():
    sounds = os.path.join(sys.argv[1], 'sounds')
    os.makedirs(sounds, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, 'tones.wav')
        with wave.open(wav_path, 'wb') as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(samples())
        subprocess.run(['oggenc', '-Q', '-q', '4', '--serial', '6868', '-o', os.path.join(sounds, 'tones.ogg'), wav_path],
                       check=True)


if __name__ == '__main__':
    main()
