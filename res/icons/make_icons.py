#!/usr/bin/env python3
"""Draws every icon of the program and its installer from one vector
source, tavelink.svg (Tavelink's mark, a handset), in full colour with
alpha, with Debian's rsvg-convert (librsvg2-bin) and icotool (icoutils):

    make_icons.py SVG OUTPUT_DIR

(the 16 px images from SVG's sibling <name>-16.svg when there is one, drawn
in whole pixels for that size)

  tavelink.ico   the program file's icon (Explorer, the Start menu, the
                 installed-apps list) and the installer's: 16, 20, 24, 32,
                 48, 64 and 256 px
  tray_128.ico   the tray states, the same mark in the states' colours
  tray_133.ico   (yellow: connected; blue: no handset, and the start state;
  tray_134.ico   red: no Skype) at the tray's sizes, 16, 20 (125 %), 24 and
                 32 px

Reproducible: the same source and tools give the same bytes (no time stamps
in either tool's output).
"""
import pathlib
import subprocess
import sys
import tempfile

# The source's own colours, which each icon replaces: face, edge, handset.
SOURCE_COLOURS = ("#0b6e79", "#06444b", "#ffffff")
PROGRAM = ("tavelink.ico", SOURCE_COLOURS, (16, 20, 24, 32, 48, 64, 256))
TRAY_SIZES = (16, 20, 24, 32)
TRAY = [
    ("tray_128.ico", ("#ffd21f", "#8a6d00", "#1a1a1a"), TRAY_SIZES),  # connected
    ("tray_133.ico", ("#1f6fe0", "#0b3a7a", "#ffffff"), TRAY_SIZES),  # no handset / start
    ("tray_134.ico", ("#e0301f", "#7a140b", "#ffffff"), TRAY_SIZES),  # no Skype
]


def recolour(svg, colours):
    for old, new in zip(SOURCE_COLOURS, colours):
        svg = svg.replace(f'"{old}"', f'"{new}"')
    return svg


def make(svg_text, name, colours, sizes, out_dir, work, small_text=None):
    svg = work / (name + ".svg")
    svg.write_text(recolour(svg_text, colours), encoding="utf-8")
    # 16 px from its own drawing in whole pixels (tavelink-16.svg), where the
    # scaled-down mark blurs.
    small = work / (name + "-16.svg")
    if small_text:
        small.write_text(recolour(small_text, colours), encoding="utf-8")
    pngs = []
    for size in sizes:
        png = work / f"{name}-{size}.png"
        source = small if small_text and size == 16 else svg
        subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", str(png), str(source)], check=True)
        pngs.append(png)
    # The 256 px image stays PNG inside the icon (as Windows stores it); the
    # others become 32-bit images with alpha.
    args = ["icotool", "-c", "-o", str(out_dir / name)]
    for size, png in zip(sizes, pngs):
        args += [f"--raw={png}"] if size >= 256 else [str(png)]
    subprocess.run(args, check=True)


def main():
    source, out_dir = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)
    svg_text = source.read_text(encoding="utf-8")
    small = source.with_name(source.stem + "-16.svg")
    small_text = small.read_text(encoding="utf-8") if small.exists() else None
    with tempfile.TemporaryDirectory() as tmp:
        for name, colours, sizes in [PROGRAM, *TRAY]:
            make(svg_text, name, colours, sizes, out_dir, pathlib.Path(tmp), small_text)


if __name__ == "__main__":
    main()
