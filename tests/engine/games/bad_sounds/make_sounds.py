#!/usr/bin/env python3
"""Writes the sounds of the bad-sounds game: "sounds/beep.wav", 0.2 s of 880 Hz at 22050 Hz,
16-bit mono; "sounds/damaged.wav", the same file cut off a third of the way into its samples;
"sounds/tune.ogg", 0.3 s of 523 Hz as Ogg Vorbis (by oggenc, Debian package vorbis-tools). Run it
from anywhere; it writes beside it."""
import math
import os
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def tone(path, frequency, seconds):
    frames = int(RATE * seconds)
    fade = int(RATE * 0.01)  # 10 ms in and out, so the tone starts and ends without a click
    data = b''.join(int(16000 * min(1.0, i / fade, (frames - 1 - i) / fade) * math.sin(2 * math.pi * frequency * i / RATE))
                    .to_bytes(2, 'little', signed=True) for i in range(frames))
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data)


if __name__ == '__main__':
    beep = os.path.join(HERE, 'sounds', 'beep.wav')
    tone(beep, 880.0, 0.2)
    with open(beep, 'rb') as f:
        whole = f.read()
    with open(os.path.join(HERE, 'sounds', 'damaged.wav'), 'wb') as f:
        f.write(whole[:44 + (len(whole) - 44) // 3])
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, 'tune.wav')
        tone(source, 523.25, 0.3)
        subprocess.run(['oggenc', '--quiet', '-q', '2', '--serial', '1', '-o', os.path.join(HERE, 'sounds', 'tune.ogg'), source], check=True)
