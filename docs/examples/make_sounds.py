#!/usr/bin/env python3
# Writes the sounds of the guide's examples: short tones as 16-bit mono PCM WAV files at
# 22050 Hz (a format every mixer of the player plays).
#   python3 docs/examples/make_sounds.py
import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def tone(path, frequency, seconds, volume=0.5):
    frames = int(RATE * seconds)
    fade = int(RATE * 0.01)  # 10 ms in and out, so the tone starts and ends without a click
    samples = []
    for i in range(frames):
        envelope = min(1.0, i / fade, (frames - 1 - i) / fade)
        samples.append(int(32767 * volume * envelope * math.sin(2 * math.pi * frequency * i / RATE)))
    with wave.open(os.path.join(HERE, path), 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack('<%dh' % frames, *samples))


tone('sound/sounds/beep.wav', 880.0, 0.3)
tone('scene_sounds/sounds/hum.wav', 110.0, 1.0, 0.3)
