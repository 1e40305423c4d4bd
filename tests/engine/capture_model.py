"""What a capture of the file mixer ("-m file") should hold, worked out from reference decodes:
the software mixer's volumes in its float arithmetic and its interpolation (7-bit weights at a
step of rate / 48000 frames, 32 fractional bits), for the end-to-end checks of captures."""
import os
import struct
import subprocess
import tempfile
import wave

RATE = 48000


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def side_volumes(gain, panning=0.5):
    """The mixer's left and right volumes for a channel gain (master gain 1)."""
    vol = int(f32(f32(f32(1.0 * gain) * 255.0) * 2.0))
    left = int(f32(vol * f32(min(1.0, max(0.0, 1.0 - panning)))))
    right = int(f32(vol * f32(min(1.0, max(0.0, panning)))))
    return left, right


def read_wav(path):
    """16-bit PCM by Python's wave module: (channels, rate, interleaved values)."""
    with wave.open(path, 'rb') as w:
        if w.getsampwidth() != 2:
            raise ValueError(path + ': not 16-bit')
        data = w.readframes(w.getnframes())
        return w.getnchannels(), w.getframerate(), struct.unpack('<%dh' % (len(data) // 2), data)


def decode_ogg(path):
    """The Ogg Vorbis file decoded by oggdec (vorbis-tools) to 16-bit PCM: (channels, rate, values)."""
    with tempfile.TemporaryDirectory() as tmp:
        decoded = os.path.join(tmp, 'decoded.wav')
        subprocess.run(['oggdec', '-Q', '-b', '16', '-o', decoded, path], check=True)
        return read_wav(decoded)


def stream_model(values, channels, rate, frames, gain=1.0, loop=False):
    """A stream as the mixer plays it from its first frame on: interleaved stereo output frames
    (a mono source on both sides), up to frames of them, fewer when it ends without looping; its
    last frame has itself as partner."""
    left_vol, right_vol = side_volumes(gain)
    step = round(rate / RATE * 2 ** 32)
    count = len(values) // channels
    right_side = 1 if channels > 1 else 0
    out = []
    pos = 0
    for _ in range(frames):
        i = pos >> 32
        if i >= count:
            if not loop:
                break
            i %= count
        j = i + 1 if i + 1 < count else (0 if loop else i)
        f = (pos >> 25) & 127
        a, b = i * channels, j * channels
        out.append(((values[a] * (127 - f) + values[b] * f) * left_vol) >> 15)
        out.append(((values[a + right_side] * (127 - f) + values[b + right_side] * f) * right_vol) >> 15)
        pos += step
    return out
