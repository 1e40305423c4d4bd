#!/usr/bin/env python3
"""Checks what a sound device played of the stream-frames game's music (make_stream.py): the
longest digital silence (both sides exactly 0) between its first and its last sound is at most
<most> milliseconds, the sound lasts the music's 2 s, and it is 440 Hz at its start and 880 Hz
at its end; with --any-music only the silences count (another game's music), and the sound
must last at least --least seconds. The output is a WAV file (OpenAL Soft's wave back-end) or,
with --raw <rate>, the raw 16-bit stereo PCM of SDL's disk driver.

  check_silence.py [--raw <rate>] [--any-music [--least <seconds>]] <most ms> <output>
"""
import argparse
import struct
import sys

MUSIC_SECONDS = 2.0


def read_wav(path):
    """Rate and PCM of a 16-bit stereo WAV file, plain or extensible (as OpenAL Soft writes it)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        sys.exit('%s: no WAV file' % path)
    at, rate, pcm = 12, 0, b''
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        if tag == b'fmt ':
            channels, rate = struct.unpack('<HI', data[at + 10:at + 16])
            bits = struct.unpack('<H', data[at + 22:at + 24])[0]
            if channels != 2 or bits != 16:
                sys.exit('%s: %d channel(s) of %d bits' % (path, channels, bits))
        elif tag == b'data':
            pcm = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return rate, pcm


def read(raw_rate, path):
    if raw_rate:
        with open(path, 'rb') as f:
            rate, data = raw_rate, f.read()
    else:
        rate, data = read_wav(path)
    frames = len(data) // 4
    return rate, struct.unpack('<%dh' % (2 * frames), data[:4 * frames])


def frequency(pcm, rate, first, last):
    """From the upward zero crossings of the left side between two frames."""
    crossings = [n for n in range(max(first, 0) + 1, min(last, len(pcm) // 2)) if pcm[2 * (n - 1)] < 0 <= pcm[2 * n]]
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0]) if len(crossings) > 1 else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--raw', type=int, default=0)
    parser.add_argument('--any-music', action='store_true')
    parser.add_argument('--least', type=float, default=0.0)
    parser.add_argument('most', type=float)
    parser.add_argument('output')
    args = parser.parse_args()
    most = args.most
    rate, pcm = read(args.raw, args.output)
    loud = [n for n in range(len(pcm) // 2) if pcm[2 * n] or pcm[2 * n + 1]]
    if not loud:
        print('no sound at all')
        return 1
    first, last = loud[0], loud[-1]
    longest, at, silent, holes = 0, first, 0, []
    for a, b in zip(loud, loud[1:]):
        if b - a - 1 > longest:
            longest, at = b - a - 1, a + 1
        if b - a - 1 > rate // 1000:
            silent += b - a - 1
            holes.append('%.0f ms at %.3f s' % ((b - a - 1) * 1000 / rate, (a + 1 - first) / rate))
    sound = (last + 1 - first - silent) / rate
    start = frequency(pcm, rate, first + rate // 100, first + rate // 2)
    end = frequency(pcm, rate, last - rate * 3 // 10, last)
    print('longest silence %.1f ms, %.3f s after its first sound; %.3f s of sound (%.1f Hz, then %.1f Hz at the end) from '
          '%.3f s to %.3f s of the output' % (longest * 1000 / rate, (at - first) / rate, sound, start, end,
                                                first / rate, (last + 1) / rate))
    if holes:
        print('%d silence(s) longer than 1 ms: %s' % (len(holes), ', '.join(holes)))
    failures = []
    if longest * 1000 / rate > most:
        failures.append('a silence longer than %g ms' % most)
    if args.any_music and sound < args.least:
        failures.append('less than %g s of sound' % args.least)
    if not args.any_music and abs(sound - MUSIC_SECONDS) > 0.03:
        failures.append('the sound does not last the music')
    if not args.any_music and (abs(start - 440) > 440 * 0.02 or abs(end - 880) > 880 * 0.02):
        failures.append('not the music')
    if failures:
        print('; '.join(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
