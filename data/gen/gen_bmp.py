#!/usr/bin/env python3
"""Converts the standby logo's picture (text art, '#' ink, '.' paper; 128
columns by 64 rows) into a 24-bit Windows BMP.

    gen_bmp.py <picture.txt> <output.bmp>

The handset shows a pixel dark when any of its colour values is 15 or less,
so the ink is a deep blue with red 10 and the paper a light blue gradient
whose values all stay far above that. Rows are stored bottom-up, each padded
to a multiple of four bytes (none needed at 128 pixels). Python 3 standard
library only.
"""
import struct
import sys

WIDTH, HEIGHT = 128, 64
INK = (10, 30, 80)  # red, green, blue


def paper(x, y):
    # A gentle diagonal gradient from near white to light blue.
    t = (x + 2 * y) / (WIDTH + 2 * HEIGHT)
    top, bottom = (236, 242, 255), (186, 212, 246)
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))


def read_art(path):
    with open(path, encoding="ascii") as f:
        lines = [l.rstrip("\r\n") for l in f if l.strip()]
    if len(lines) != HEIGHT or any(len(l) != WIDTH for l in lines):
        raise ValueError(f"{path}: expected {HEIGHT} lines of {WIDTH} characters")
    bad = {c for l in lines for c in l} - {"#", "."}
    if bad:
        raise ValueError(f"{path}: only '#' and '.' may be used, found {sorted(bad)}")
    return lines


def bmp(lines):
    row_bytes = (3 * WIDTH + 3) & ~3
    pixels = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x, c in enumerate(lines[y]):
            r, g, b = INK if c == "#" else paper(x, y)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        pixels += row
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        data = bmp(read_art(argv[1]))
    except (OSError, ValueError) as e:
        print(f"gen_bmp: {e}", file=sys.stderr)
        return 1
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
