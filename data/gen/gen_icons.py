#!/usr/bin/env python3
"""Converts the 16 x 16 icon pictures (text art, '#' dark, '.' light) into
the handset's 32-byte icon files.

    gen_icons.py <source folder> <output folder> [name ...]

Bytes 0..15 are the 16 columns, left to right, of the upper eight rows, one
byte per column with bit 0 the top row and 1 dark; bytes 16..31 the same for
the lower eight rows. Python 3 standard library only.
"""
import pathlib
import sys

SIZE = 16


def read_art(path):
    """The picture as 16 strings of 16 characters, or an error."""
    lines = [l.rstrip("\r\n") for l in path.read_text(encoding="ascii").splitlines()]
    lines = [l for l in lines if l]
    if len(lines) != SIZE or any(len(l) != SIZE for l in lines):
        raise ValueError(f"{path}: expected {SIZE} lines of {SIZE} characters")
    bad = {c for l in lines for c in l} - {"#", "."}
    if bad:
        raise ValueError(f"{path}: only '#' and '.' may be used, found {sorted(bad)}")
    return lines


def encode(lines):
    out = bytearray(32)
    for y, line in enumerate(lines):
        for x, c in enumerate(line):
            if c == "#":
                out[(y // 8) * 16 + x] |= 1 << (y % 8)
    return bytes(out)


def decode(data):
    """The text art of a 32-byte icon (for checking a file by eye)."""
    return ["".join("#" if data[(y // 8) * 16 + x] >> (y % 8) & 1 else "." for x in range(SIZE))
            for y in range(SIZE)]


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    src, dst = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    names = argv[3:] or sorted(p.stem for p in src.glob("*.txt"))
    dst.mkdir(parents=True, exist_ok=True)
    for name in names:
        try:
            data = encode(read_art(src / f"{name}.txt"))
        except (OSError, ValueError) as e:
            print(f"gen_icons: {e}", file=sys.stderr)
            return 1
        (dst / f"{name}.obj").write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
