#!/usr/bin/env python3
"""Writes the sounds of the mixer-cases game into <folder>/sounds: music.ogg, 3.7 s of a 440 Hz
cosine at a fifth of full scale on the right side only, stereo at 48000 Hz (encoded with oggenc,
Debian's vorbis-tools); hum.wav, one second of a 480 Hz cosine at a quarter of full scale, mono
at 48000 Hz, exactly 100 frames a period, so that a looping hum repeats every 100 frames; and
click.wav, 30 ms of a 2000 Hz sine at nine tenths of full scale, mono at 48000 Hz.

  make_sounds.py <folder>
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


def main():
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
