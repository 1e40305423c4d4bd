#!/usr/bin/env python3
"""Checks when a mixer played the clicks of the mixer-cases game's effects case against the
frames that asked for them: the clicks are heard at most <most> seconds after their frames on
average, and none more than two and a half times that (a loaded machine makes the output's pace
uneven). The times
the frames asked come from the run's log (player.log in the current folder: "[S] Effect <k> at
<seconds> s", the real time since the frame that started the music, the first click with it);
where each was heard comes from the output, against the music's first sound: the music (the
right side alone) is mixed on the output's own thread from the frame that started it on. The
output's pace is its own (SDL's disk driver writes a little slower than real time), so the
frames it wrote per real second are fitted to the clicks (least squares), and a click's delay is
the time from the music's first sound to the click's at that pace, less the time its frame came
after the music's; the first click, asked with the music, needs no pace. The clicks are on both
sides, the music on the right alone: a click starts where the left side first passes a tenth of
full scale. The output is a WAV file (the file mixer, OpenAL Soft's wave back-end) or, with
--raw, the raw 16-bit stereo PCM of SDL's disk driver at 48 kHz.

  check_effects.py [--raw] <most seconds> <output>
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'stream_frames'))
from check_silence import read  # noqa: E402

LOUD = 3277  # a tenth of full scale
CLICK = 0.03  # seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--raw', action='store_true')
    parser.add_argument('most', type=float)
    parser.add_argument('output')
    args = parser.parse_args()
    with open('player.log') as f:
        asked = [float(m.group(2)) for m in re.finditer(r'^\[S\] Effect (\d+) at ([0-9.]+) s', f.read(), re.M)]
    rate, pcm = read(48000 if args.raw else 0, args.output)
    frames = len(pcm) // 2
    music = next((n for n in range(frames) if pcm[2 * n + 1]), None)
    if music is None or not asked:
        print('no music, or no effect asked for')
        return 1
    heard, n = [], 0
    while n < frames:
        if abs(pcm[2 * n]) > LOUD:
            heard.append(n)
            n += int(rate * CLICK) + rate // 10
        n += 1
    pairs = list(zip(asked, [(at - music) for at in heard]))
    pace = float(rate)
    if len(pairs) > 1:
        mean_x = sum(x for x, _ in pairs) / len(pairs)
        mean_y = sum(y for _, y in pairs) / len(pairs)
        pace = sum((x - mean_x) * (y - mean_y) for x, y in pairs) / sum((x - mean_x) ** 2 for x, _ in pairs)
    delays = [y / pace - x for x, y in pairs]
    print('%d clicks asked, %d heard; the output wrote %.0f frames a second; delays after their frames: %s s' %
          (len(asked), len(heard), pace, ', '.join('%.3f' % d for d in delays)))
    failures = []
    if len(heard) != len(asked):
        failures.append('%d clicks heard, %d asked for' % (len(heard), len(asked)))
    if delays and sum(delays) / len(delays) > args.most:
        failures.append('the clicks came %.3f s after their frames on average' % (sum(delays) / len(delays)))
    if any(d > 2.5 * args.most for d in delays):
        failures.append('a click later than %g s after its frame' % (2.5 * args.most))
    if failures:
        print('; '.join(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
