"""Reads the text off a handset picture, the way a person reads the LCD.

The renderer draws text in three lines of sixteen 8 x 16 cells (pages 2-3,
4-5 and 6-7; a character of code 384 or above takes two cells), and the
status line in pages 0-1. Each cell is compared with the cells the native
character rasteriser draws (out/bin/glyphdump of the native build, the same
pixels GDI draws under Wine with Unifont as "simsun"), in both senses: dark
ink on light paper, or light ink on a dark bar for the selected line.

    reader = lcd_text.Reader.from_build()         # None without a native build
    lines = reader.lines(emu.picture())           # ["12:03 ...", "li.wei ...", ...]
    reader.contains(emu.picture(), "小李")

Python 3 standard library only.
"""

import os
import pathlib
import subprocess
import tempfile

import handset_emu as he

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
WIDE_FROM = 384


def _charset():
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for source in (ROOT / "res" / "strings" / "handset.txt", ROOT / "data" / "sim" / "contacts.txt"):
        if source.exists():
            chars.update(c for c in source.read_text("utf-8") if ord(c) >= WIDE_FROM)
    return sorted(chars)


def _cell_columns(picture, line, cell, width):
    """The cell's pixels as a tuple of `width` 16-bit column words (bit = row,
    1 = dark)."""
    out = []
    for x in range(8 * cell, 8 * cell + width):
        top = picture[(2 * line) * he.WIDTH + x]
        bottom = picture[(2 * line + 1) * he.WIDTH + x]
        out.append(top | bottom << 8)
    return tuple(out)


class Reader:
    def __init__(self, glyphs):
        # {(width, columns): char} for dark ink; the inverse for light ink.
        self.narrow = {}
        self.wide = {}
        for char, rows in glyphs.items():
            width = 16 if ord(char) >= WIDE_FROM else 8
            cols = []
            for x in range(width):
                word = 0
                for y in range(16):
                    white = rows[2 * y + x // 8] & (0x80 >> (x % 8))
                    if not white:
                        word |= 1 << y
                cols.append(word)
            table = self.wide if width == 16 else self.narrow
            table.setdefault(tuple(cols), char)
            table.setdefault(tuple(c ^ 0xFFFF for c in cols), char)

    @classmethod
    def from_build(cls, binary_dir=None):
        """A reader with the native build's glyphs, or None without it."""
        base = pathlib.Path(binary_dir or os.environ.get("TAVELINK_BINARY_DIR", ""))
        tool = base / "bin" / "glyphdump"
        if not os.environ.get("TAVELINK_BINARY_DIR") and binary_dir is None or not tool.exists():
            return None
        chars = _charset()
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as f:
            # Each character alone: the cell's left half holds it, the right
            # half stays blank.
            f.write("\n".join(c if c != " " else "\u00a0" for c in chars) + "\n")
            name = f.name
        try:
            out = subprocess.run([str(tool), name], capture_output=True, text=True, timeout=60,
                                 check=True).stdout
        finally:
            os.unlink(name)
        glyphs = {}
        lines = [l for l in out.splitlines() if "\t" in l]
        for char, line in zip(chars, lines):
            rows = bytes.fromhex(line.split("\t")[1].strip())
            glyphs[char] = rows
        glyphs[" "] = bytes([0xFF]) * 32
        return cls(glyphs)

    def line(self, picture, line):
        """The text of line 0 (status) .. 3; '?' for a cell that is no
        character (an icon, a bar)."""
        text = []
        cell = 0
        while cell < 16:
            wide = _cell_columns(picture, line, cell, 16) if cell < 15 else None
            if wide in self.wide:
                text.append(self.wide[wide])
                cell += 2
                continue
            narrow = _cell_columns(picture, line, cell, 8)
            text.append(self.narrow.get(narrow, "?"))
            cell += 1
        return "".join(text)

    def lines(self, picture):
        return [self.line(picture, n) for n in range(4)]

    def text(self, picture):
        """All four lines, one a line."""
        return "\n".join(self.lines(picture))

    def contains(self, picture, words):
        """Whether one line shows `words` (spaces count)."""
        return any(words in l for l in self.lines(picture))
