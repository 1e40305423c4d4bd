#!/usr/bin/env python3
"""Checks a capture of the demo made with the file mixer ("-m file") against reference decodes
of the demo's own sounds: the WAV effects read by Python's wave module, the Ogg music decoded by
oggdec (vorbis-tools).

  check_demo_capture.py <demo folder> [effect ...] <capture.wav>

The capture must be the music from its first sample on (started as the yard is set up, at gain
0.5, looping), put through the software mixer's interpolation (7-bit weights at a step of
44100 / 48000 frames, 32 fractional bits), plus each effect from the frame it started on, whole
frames at gain 0.9 (thud), 0.6 (lift) or 1.0 (kick), all at the centre. Every sample must match
within a few units except where the sum saturated, and each effect named on the command line
must be heard at least once. Exit code 0 when it all holds, 1 with the reasons otherwise.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_model import RATE, decode_ogg, read_wav, side_volumes, stream_model  # noqa: E402

GAINS = {'thud': 0.9, 'lift': 0.6, 'kick': 1.0}  # the demo's scripts (scripts/*.nut)
MUSIC_GAIN = 0.5
TOLERANCE = 6        # units: the two Vorbis decoders differ in the last bit
ONSET_LEVEL = 48     # a residual beyond this starts an effect
ONSET_WINDOW = 160   # frames an effect may have started before it shows
MATCH_FRAMES = 400   # frames compared to tell which effect started


def effect_model(samples, gain):
    """A mono effect at 48000 Hz at the centre: whole frames, the same on both sides."""
    left_vol, right_vol = side_volumes(gain)
    return [((s * 127) * left_vol) >> 15 for s in samples], [((s * 127) * right_vol) >> 15 for s in samples]


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    demo, wanted, capture_path = sys.argv[1], sys.argv[2:-1], sys.argv[-1]
    channels, rate, capture = read_wav(capture_path)
    if channels != 2 or rate != RATE:
        print('capture: %d channels at %d Hz, not stereo at %d Hz' % (channels, rate, RATE))
        return 1
    frames = len(capture) // 2

    music_channels, music_rate, music = decode_ogg(os.path.join(demo, 'sounds', 'music.ogg'))
    effects = {}
    for name in GAINS:
        c, r, samples = read_wav(os.path.join(demo, 'sounds', name + '.wav'))
        if c != 1 or r != RATE:
            print('%s.wav: %d channels at %d Hz' % (name, c, r))
            return 1
        effects[name] = effect_model(samples, GAINS[name])

    model = stream_model(music, music_channels, music_rate, frames, MUSIC_GAIN, loop=True)
    residual = [capture[k] - model[k] for k in range(2 * frames)]
    saturated = [v == 32767 or v == -32768 for v in capture]

    heard = []
    at = 0
    while True:
        onset = next((n for n in range(at, frames) if abs(residual[2 * n]) > ONSET_LEVEL and not saturated[2 * n]), None)
        if onset is None:
            break
        best = None
        for name, (left, right) in effects.items():
            for start in range(max(0, onset - ONSET_WINDOW), onset + 1):
                span = min(MATCH_FRAMES, len(left), frames - start)
                error = sum(abs(residual[2 * (start + k)] - left[k]) for k in range(span) if not saturated[2 * (start + k)])
                if best is None or error < best[0]:
                    best = (error / max(1, span), name, start)
        error, name, start = best
        if error > TOLERANCE:
            print('an unknown sound starts near %.3f s (closest: %s at %.3f s, %.1f units off a sample)'
                  % (onset / RATE, name, start / RATE, error))
            return 1
        left, right = effects[name]
        for k in range(min(len(left), frames - start)):
            residual[2 * (start + k)] -= left[k]
            residual[2 * (start + k) + 1] -= right[k]
        heard.append((name, start))
        at = max(0, start - 1)

    worst, where = 0, 0
    for k, v in enumerate(residual):
        if not saturated[k] and abs(v) > worst:
            worst, where = abs(v), k
    print('capture: %.3f s; music from its first sample; effects: %s; largest difference %d units at %.3f s'
          % (frames / RATE, ', '.join('%s at %.3f s' % (n, s / RATE) for n, s in heard) or 'none', worst, where // 2 / RATE))
    failed = False
    if worst > TOLERANCE:
        print('the capture differs from the reference decodes by %d units at %.3f s' % (worst, where // 2 / RATE))
        failed = True
    for name in wanted:
        if name not in [n for n, _ in heard]:
            print('%s was not heard' % name)
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
