#!/usr/bin/env python3
"""Draws the three tray icons as 16-colour .ico files (32x32 and 16x16).

Each icon is a round badge with the letters "Sky": a disc of one colour, a rim
of another and letters of a third, drawn from geometry and the small
text-art letters below (no outside artwork).

    make_icons.py OUTPUT_DIR    writes tray_128.ico, tray_133.ico, tray_134.ico
"""
import pathlib
import struct
import sys

# The standard 16-colour palette (index -> RGB).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREY, RED, YELLOW, BLUE, WHITE = 0, 8, 9, 11, 12, 15

# icon id: (disc, rim, letters)
ICONS = {
    128: (YELLOW, RED, BLACK),
    133: (BLUE, RED, GREY),
    134: (RED, BLUE, WHITE),
}

# Letters, '#' = ink. A 5x7 set for 32x32 and a 3x5 set for 16x16.
LETTERS_LARGE = {
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### ", "     ", "     "],
    "k": ["#    ", "#    ", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "     ", "     "],
    "y": ["     ", "     ", "#   #", "#   #", "#   #", "#   #", " ####", "    #", " ### "],
}
LETTERS_SMALL = {
    "S": [" ##", "#  ", " # ", "  #", "## ", "   "],
    "k": ["#  ", "# #", "## ", "# #", "# #", "   "],
    "y": ["   ", "# #", "# #", " ##", "  #", "## "],
}


def draw(size, disc, rim, ink):
    """Returns (pixels[y][x] palette index, mask[y][x] 1 = transparent)."""
    centre = (size - 1) / 2.0
    outer = size / 2.0
    rim_width = 2.0 if size >= 32 else 1.2
    pixels = [[0] * size for _ in range(size)]
    mask = [[1] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            d = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            if d <= outer - 0.3:
                mask[y][x] = 0
                pixels[y][x] = rim if d > outer - 0.3 - rim_width else disc
    letters = LETTERS_LARGE if size >= 32 else LETTERS_SMALL
    width = sum(len(letters[c][0]) for c in "Sky") + 2
    height = len(letters["S"])
    x0 = (size - width + 1) // 2
    y0 = (size - height + 1) // 2
    for c in "Sky":
        glyph = letters[c]
        for gy, row in enumerate(glyph):
            for gx, cell in enumerate(row):
                if cell == "#":
                    pixels[y0 + gy][x0 + gx] = ink
        x0 += len(glyph[0]) + 1
    return pixels, mask


def image_bytes(size, pixels, mask):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor = bytearray()
    stride = ((size * 4 + 31) // 32) * 4
    for y in reversed(range(size)):
        row = bytearray()
        for x in range(0, size, 2):
            row.append((pixels[y][x] << 4) | (pixels[y][x + 1] if x + 1 < size else 0))
        row += b"\0" * (stride - len(row))
        xor += row
    and_mask = bytearray()
    mstride = ((size + 31) // 32) * 4
    for y in reversed(range(size)):
        row = bytearray(mstride)
        for x in range(size):
            if mask[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        and_mask += row
    return header + palette + bytes(xor) + bytes(and_mask)


def ico(colours):
    images = [(size, image_bytes(size, *draw(size, *colours))) for size in (32, 16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for ident, colours in ICONS.items():
        (out / f"tray_{ident}.ico").write_bytes(ico(colours))


if __name__ == "__main__":
    main()
