"""The product's GDI rasteriser under Wine (face "simsun", replaced by
Unifont) and the native FreeType rasteriser draw the same cells, bit for bit,
for Latin, digits, punctuation, Chinese, Japanese and narrow-plus-next pairs
(tools/glyphdump/strings.txt)."""
import os
import pathlib
import subprocess

import harness

SOURCE = pathlib.Path(os.environ.get("TAVELINK_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
LIST = SOURCE / "tools" / "glyphdump" / "strings.txt"


def parse(output):
    cells = {}
    for line in output.splitlines():
        if "\t" not in line:
            continue
        key, hexrows = line.split("\t", 1)
        hexrows = hexrows.strip()
        if len(hexrows) == 64:
            cells[key.strip()] = bytes.fromhex(hexrows)
    return cells


def picture(rows):
    lines = []
    for r in range(16):
        v = rows[2 * r] << 8 | rows[2 * r + 1]
        lines.append("".join("." if v & (0x8000 >> x) else "#" for x in range(16)))
    return lines


def native_cells():
    binary = os.environ.get("TAVELINK_BINARY_DIR", "")
    tool = pathlib.Path(binary) / "bin" / "glyphdump"
    if not binary or not tool.exists():
        harness.cannot_run(f"native glyphdump not built ({tool})")
    result = subprocess.run([str(tool), str(LIST)], capture_output=True, timeout=60)
    assert result.returncode == 0, result.stderr.decode()
    return parse(result.stdout.decode())


def test():
    expected = native_cells()
    assert len(expected) >= 50, f"only {len(expected)} strings in {LIST}"
    # Agreement on blank cells would prove nothing: every string but the
    # space-led ones has ink.
    blank = [k for k, rows in expected.items() if rows == b"\xff" * 32]
    assert not blank, f"FreeType drew nothing for {blank}"
    with harness.Session("glyphs", display=True) as s:
        exe = s.out_dir / "tools" / "glyphdump.exe"
        if not exe.exists():
            harness.cannot_run(f"{exe} not built")
        rc, out = s.run_sync(exe, [s.win_path(LIST)], timeout=120)
        assert rc == 0, out
        got = parse(out)
    assert set(got) == set(expected), f"string lists differ: {sorted(set(got) ^ set(expected))}"
    differing = [k for k in expected if got[k] != expected[k]]
    report = []
    for key in differing:
        report.append(f"{key}:  GDI | FreeType")
        for a, b in zip(picture(got[key]), picture(expected[key])):
            report.append(f"  {a} | {b}")
    assert not differing, f"{len(differing)} of {len(expected)} cells differ:\n" + "\n".join(report)
    print(f"{len(expected)} cells agree")


if __name__ == "__main__":
    harness.main(test)
