#!/usr/bin/env python3
# Writes the sounds of the guide's examples: short tones as WAV files at 22050 Hz, 16-bit mono
# PCM (a format every mixer of the player plays) and, for examples/sound, the same beep in the
# other sample formats of the WAV reader (8-bit unsigned, 24-bit integers, 32-bit floats), and a
# short tune as an Ogg Vorbis file made by oggenc (vorbis-tools).
#   python3 docs/examples/make_sounds.py
import math
import os
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def levels(frequency, seconds, volume):
    frames = int(RATE * seconds)
    fade = int(RATE * 0.01)  # 10 ms in and out, so the tone starts and ends without a click
    return [volume * min(1.0, i / fade, (frames - 1 - i) / fade) * math.sin(2 * math.pi * frequency * i / RATE)
            for i in range(frames)]


def pcm(path, samples, width):
    if width == 1:
        data = bytes(128 + int(127 * x) for x in samples)
    else:
        full = (1 << (8 * width - 1)) - 1
        data = b''.join(int(full * x).to_bytes(width, 'little', signed=True) for x in samples)
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(width)
        out.setframerate(RATE)
        out.writeframes(data)


def floats(path, samples):
    data = struct.pack('<%df' % len(samples), *samples)
    fmt = struct.pack('<HHIIHH', 3, 1, RATE, RATE * 4, 4, 32)  # format 3: IEEE floats
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    with open(path, 'wb') as out:
        out.write(b'RIFF' + struct.pack('<I', len(body)) + body)


def tone(path, frequency, seconds, volume=0.5, width=2):
    pcm(os.path.join(HERE, path), levels(frequency, seconds, volume), width)


def ogg(path, notes):
    samples = []
    for frequency in notes:
        samples += levels(frequency, 0.25, 0.4)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, 'tune.wav')
        pcm(source, samples, 2)
        subprocess.run(['oggenc', '--quiet', '-q', '2', '-o', os.path.join(HERE, path), source], check=True)


tone('sound/sounds/beep.wav', 880.0, 0.3)
tone('sound/sounds/beep8.wav', 880.0, 0.3, width=1)
tone('sound/sounds/beep24.wav', 880.0, 0.3, width=3)
floats(os.path.join(HERE, 'sound/sounds/beepf.wav'), levels(880.0, 0.3, 0.5))
ogg('sound/sounds/tune.ogg', [523.25, 659.25, 783.99, 1046.5])
tone('scene_sounds/sounds/hum.wav', 110.0, 1.0, 0.3)
