#!/usr/bin/env python3
"""Checks what a mixer played of the mixer-cases game's pause cases: the hum (left) and the music
(right) sound, fall silent together for the pause (2 s of game time, from 2 s to 4 s, or as
--pause-at and --pause say) and sound again after it. The longest silence of both sides between
the first and the last sound lasts the pause, within <slack> seconds, starts <slack> seconds or
less from its time after the first sound, and no other silence lasts over 50 ms. With --marker
the right side's sound before the pause is a marker (the start_pause case's click, played on
the right in the frame whose channels pause as they start), not the music's. With --sides (a software mixer, whose panning puts the
hum on the left and the music on the right) each side, with its own pause taken out, is what
the channel plays without one, resumed where it was paused: the left side sample for sample the
hum (a cosine of 100 frames a period) at the mixer's level, the right side the music's decode by
oggdec (the two decoders differ in the last bits), looping at its end. The output is a WAV file
(the file mixer, OpenAL Soft's wave back-end) or, with --raw, the raw 16-bit stereo PCM of SDL's
disk driver at 48 kHz.

  check_pause.py [--raw] [--sides <sounds folder>] [--pause-at <s>] [--pause <s>] [--marker] <slack seconds> <output>
"""
import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(HERE, '..', 'stream_frames'))
from capture_model import RATE, decode_ogg, side_volumes  # noqa: E402
from check_silence import read  # noqa: E402

TOLERANCE = 6  # units: the two Vorbis decoders differ in the last bits


def silences(loud):
    """(start, length) of each run of silent frames between loud ones."""
    return [(a + 1, b - a - 1) for a, b in zip(loud, loud[1:]) if b - a > 1]


def splice(side, expected, name, marker):
    """The side's longest silence taken out, the rest against the expected values (silent frames
    of the sound at the silence's edges may have gone with it), the marker before it left out: a
    failure, or None."""
    loud = [n for n, v in enumerate(side) if v]
    gaps = silences(loud)
    if not gaps:
        return '%s: no pause' % name
    start, length = max(gaps, key=lambda g: g[1])
    first, last = loud[0], loud[-1] + 1
    before, after = list(side[start if marker else first:start]), list(side[start + length:last])
    model = expected(len(before) + len(after) + 4)
    for n, (a, b) in enumerate(zip(before, model)):
        if abs(a - b) > TOLERANCE:
            return '%s: %d where %d was expected, %d frames into the sound' % (name, a, b, n)
    for skipped in range(3):
        at = len(before) + skipped
        if all(model[at - k - 1] == 0 for k in range(skipped)) and all(
                abs(a - b) <= TOLERANCE for a, b in zip(after, model[at:])):
            print('%s: %.3f s of sound, %.3f s paused, %.3f s of sound, resumed where it was' %
                  (name, len(before) / RATE, length / RATE, len(after) / RATE))
            return None
    return '%s: after the pause not where it was paused' % name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--raw', action='store_true')
    parser.add_argument('--sides')
    parser.add_argument('--pause-at', type=float, default=2.0)
    parser.add_argument('--pause', type=float, default=2.0)
    parser.add_argument('--marker', action='store_true')
    parser.add_argument('slack', type=float)
    parser.add_argument('output')
    args = parser.parse_args()
    rate, pcm = read(RATE if args.raw else 0, args.output)
    frames = len(pcm) // 2
    loud = [n for n in range(frames) if pcm[2 * n] or pcm[2 * n + 1]]
    if not loud:
        print('no sound at all')
        return 1
    first = loud[0]
    gaps = sorted(silences(loud), key=lambda g: -g[1])
    failures = []
    if not gaps:
        failures.append('no pause')
    else:
        start, length = gaps[0]
        print('the longest silence: %.3f s from %.3f s after the first sound; %.3f s of sound before, %.3f s after' %
              (length / rate, (start - first) / rate, (start - first) / rate, (loud[-1] + 1 - start - length) / rate))
        if abs(length / rate - args.pause) > args.slack or abs((start - first) / rate - args.pause_at) > args.slack:
            failures.append('the pause is not the %g s from %g s' % (args.pause, args.pause_at))
        if loud[-1] + 1 - start - length < 1.5 * rate:
            failures.append('too little sound after the pause')
        others = [g for g in gaps[1:] if g[1] > rate * 0.05]
        if others:
            failures.append('other silences: ' + ', '.join('%.0f ms at %.3f s' % (n * 1000 / rate, (s - first) / rate)
                                                        for s, n in others))
    if args.sides:
        left_vol, _ = side_volumes(1.0, 0.0)
        _, right_vol = side_volumes(1.0, 1.0)
        with_hum = [int(round(0.25 * 32767 * math.cos(2 * math.pi * 480 * n / RATE))) for n in range(RATE)]
        hum = lambda count: [(with_hum[n % RATE] * 127 * left_vol) >> 15 for n in range(count)]
        channels, music_rate, music = decode_ogg(os.path.join(args.sides, 'music.ogg'))
        length = len(music) // channels
        tune = lambda count: [(music[(n % length) * channels + channels - 1] * 127 * right_vol) >> 15 for n in range(count)]
        for failure in (splice(pcm[0::2], hum, 'hum (left)', False),
                        splice(pcm[1::2], tune, 'music (right)', args.marker)):
            if failure:
                failures.append(failure)
    if failures:
        print('; '.join(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
