#!/usr/bin/env python3
"""Checks the mixer-cases game's long_samples case on the software mixer: the line that
audio_lock_holds.c (loaded before the player) wrote at exit says the main thread held the sound
device's lock for at most <most> ms of its processor time at a time, and the device played (SDL's
disk driver wrote <raw>, 16-bit stereo at 48 kHz) the music on the right and the long samples on
the left, each at over a tenth of full scale.

  check_holds.py <most ms> <raw> <holds file>
"""
import re
import sys

LOUD = 3277  # a tenth of full scale


def main():
    most, raw, holds = float(sys.argv[1]), sys.argv[2], sys.argv[3]
    with open(holds) as f:
        line = f.read().strip()
    print(line)
    m = re.match(r'(\d+) holds .* the longest ([0-9.]+) ms of its processor time.*; (\d+) calls', line)
    if not m:
        print('no measure')
        return 1
    failures = []
    if int(m.group(1)) == 0 or int(m.group(3)) == 0:
        failures.append('the lock was never held, or the device never played')
    if float(m.group(2)) > most:
        failures.append('the main thread held the lock for %s ms, at most %g expected' % (m.group(2), most))
    with open(raw, 'rb') as f:
        pcm = memoryview(f.read()).cast('h')
    left, right = max(map(abs, pcm[0::2]), default=0), max(map(abs, pcm[1::2]), default=0)
    print('loudest left (the long samples) %d, right (the music) %d' % (left, right))
    if left < LOUD or right < LOUD:
        failures.append('the long samples or the music were not heard')
    if failures:
        print('; '.join(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
