#!/usr/bin/env python3
"""Checks the sound check's capture ("-m file"): each tone of make_tones.py at 440 Hz within
0.05 % and at its level on both sides, from the frame the script started it (every 25 frames of
480 output frames), silence between them, then the music, which must be its decode by oggdec put
through the mixer, to its last sample, and silence after it.

  check_capture.py <music.ogg> <capture.wav>
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', '..'))
from capture_model import RATE, decode_ogg, read_wav, stream_model  # noqa: E402
from make_tones import FREQUENCY, LEFT, RIGHT, SECONDS, TONES  # noqa: E402

EVERY = 25 * 480  # output frames between the starts
UNITY = 127 * 255 / 32768  # a side's level at unity gain, at the centre
TOLERANCE = 6  # units: the two Vorbis decoders differ in the last bit


def measure(capture, side, first, last):
    """Frequency from the upward zero crossings (interpolated) and RMS of one side."""
    crossings, total = [], 0.0
    for n in range(first, last):
        a, b = capture[2 * (n - 1) + side], capture[2 * n + side]
        total += b * b
        if a < 0 <= b:
            crossings.append(n - 1 + a / (a - b))
    frequency = (len(crossings) - 1) / (crossings[-1] - crossings[0]) * RATE if len(crossings) > 1 else 0.0
    return frequency, math.sqrt(total / (last - first))


def main():
    music_path, capture_path = sys.argv[1], sys.argv[2]
    channels, rate, capture = read_wav(capture_path)
    if channels != 2 or rate != RATE:
        print('capture: %d channels at %d Hz' % (channels, rate))
        return 1
    failures = []
    length = int(SECONDS * RATE)
    for index, (bits, floating, extensible, tone_rate, tone_channels) in enumerate(TONES):
        start = index * EVERY
        name = 'tone%d (%d-bit%s%s, %d Hz, %d channel(s))' % (index, bits, ' float' if floating else '',
                                                          ' extensible' if extensible else '', tone_rate, tone_channels)
        levels = (LEFT, RIGHT if tone_channels == 2 else LEFT)
        for side in range(2):
            frequency, rms = measure(capture, side, start + RATE // 100, start + length - RATE // 100)
            expected = levels[side] * 32767 * UNITY / math.sqrt(2)
            if abs(frequency - FREQUENCY) > FREQUENCY * 0.0005:
                failures.append('%s side %d: %.3f Hz' % (name, side, frequency))
            if abs(rms - expected) > expected * 0.02:
                failures.append('%s side %d: level %.1f, expected %.1f' % (name, side, rms, expected))
        if any(capture[2 * (start + length) + 200:2 * (start + EVERY)]):
            failures.append('%s: sound after its end' % name)

    music_channels, music_rate, music = decode_ogg(music_path)
    start = len(TONES) * EVERY
    model = stream_model(music, music_channels, music_rate, len(capture) // 2 - start)
    worst = max((abs(capture[2 * start + k] - v) for k, v in enumerate(model)), default=0)
    if len(capture) < 2 * start + len(model):
        failures.append('the capture ends inside the music')
    elif worst > TOLERANCE:
        failures.append('the music differs from its decode by %d units' % worst)
    if any(capture[2 * start + len(model):]):
        failures.append('sound after the music')
    print('%d tones, then %.3f s of music from %.3f s: %s' % (len(TONES), len(model) / 2 / RATE, start / RATE,
                                                             '; '.join(failures) or 'as expected'))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
