#!/usr/bin/env python3
"""The installer's welcome/finish picture (164 x 314, 24-bit BMP, as NSIS's
Modern UI wants it): Tavelink's mark on the mark's own colour, drawn from
res/icons/tavelink.svg with rsvg-convert and written as a BMP here.

    finish_picture.py SVG OUT.bmp

Reproducible: the same SVG gives the same bytes (a BMP holds no time)."""
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 164, 314
MARK = 112  # the mark's size, in pixels
BACKGROUND = (0xE8, 0xF3, 0xF4)  # a light tint of the mark's face colour


def render(svg):
    """RGBA rows of the mark centred in the upper part of the picture."""
    png = subprocess.run(["rsvg-convert", "-w", str(MARK), "-h", str(MARK), "--page-width", str(WIDTH),
                          "--page-height", str(HEIGHT), "--left", str((WIDTH - MARK) // 2), "--top", "70",
                          "-b", "#%02x%02x%02x" % BACKGROUND, svg], stdout=subprocess.PIPE, check=True).stdout
    return decode_png(png)


def decode_png(data):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and not interlace, (depth, colour, interlace)
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    # Onto the background where the mark is transparent.
    out = []
    for line in rows:
        rgb = bytearray()
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            alpha = px[3] if channels == 4 else 255
            rgb += bytes((px[k] * alpha + BACKGROUND[k] * (255 - alpha)) // 255 for k in range(3))
        out.append(bytes(rgb))
    return width, height, out


def write_bmp(path, width, height, rows):
    stride = (width * 3 + 3) & ~3
    pixels = b"".join(bytes(b for x in range(width) for b in reversed(row[x * 3:x * 3 + 3])).ljust(stride, b"\0")
                      for row in reversed(rows))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def main():
    width, height, rows = render(sys.argv[1])
    assert (width, height) == (WIDTH, HEIGHT), (width, height)
    write_bmp(sys.argv[2], width, height, rows)


if __name__ == "__main__":
    main()
