#!/usr/bin/env python3
"""Writes the default ring tone: a telephone-like warble (two tones mixed,
two bursts, then a pause), 16-bit mono PCM.

    gen_wav.py <output.wav>

Python 3 standard library only.
"""
import math
import struct
import sys
import wave

RATE = 22050
TONES = (440.0, 480.0)
# (seconds, sounding) pieces of one ring; the file holds two rings.
PATTERN = ((0.4, True), (0.2, False), (0.4, True), (1.0, False))
AMPLITUDE = 0.35 * 32767
FADE = 0.005  # seconds of fade at each edge, so bursts do not click


def samples():
    t0 = 0
    for _ in range(2):
        for seconds, sounding in PATTERN:
            n = int(seconds * RATE)
            for i in range(n):
                if not sounding:
                    yield 0
                    continue
                t = (t0 + i) / RATE
                edge = min(i, n - 1 - i) / (FADE * RATE)
                gain = min(1.0, edge)
                v = sum(math.sin(2 * math.pi * f * t) for f in TONES) / len(TONES)
                yield int(round(AMPLITUDE * gain * v))
            t0 += n


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    data = b"".join(struct.pack("<h", s) for s in samples())
    with wave.open(argv[1], "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
