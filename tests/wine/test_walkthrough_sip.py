"""The SIP walkthrough as a newcomer runs it (scripts/sip_demo.py, what
`scripts/run.sh --sip` runs after building): it ends with status 0, names
the build width it used, writes an LCD frame for every step, each showing
what its caption says as read back from the PNG (the contact list with Far
Party online among them, never the idle screen in its place), measures the
far party's tone on the handset's side and the handset side's tone at the
far party for both calls, and leaves no baresip of its own running. The
user's agent is the Windows baresip.exe when the build gives one
(TAVELINK_BARESIP_WIN32 / _WIN64), else a native baresip."""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

import handset_emu as he
import harness
import lcd_text
import sip_stage

ROOT = pathlib.Path(__file__).resolve().parents[2]

IDLE = [sip_stage.IDLE, r"\d\d/\d\d/\d\d"]
TALKING = ["Far Party", r"IN PROGRESS\.\.\.", r"^ *\d\d:\d\d *$"]
# Every frame in order: a word of its caption, and what its own LCD text
# (read back from the PNG) must show, one regex a line, and must not show.
FRAMES = [
    ("the idle screen", IDLE, []),
    ("the contact list", [r"^\S*(?<![\d/])1/2(?![\d/])", "Far Party", "Nobody Home"], [sip_stage.IDLE]),
    ("the far party's baresip rings", ["Far Party", "RINGING"], []),
    ("The far party answers: talking", TALKING, []),
    ("the call time counts up", TALKING + [r"^ *00:0[1-9]"], [r"^ *00:00"]),
    ("End key: hung up", IDLE, ["Far Party"]),
    ("the incoming-call screen", ["Far Party", "RINGING"], []),
    ("Send key answers", TALKING, []),
    ("back to the idle screen", IDLE, ["Far Party"]),
]


def check_frames(reader, frames, captions):
    """Each frame's caption against the text its PNG shows; the contact
    list's two presence icons differ (Far Party online, Nobody Home not)."""
    assert len(captions) == len(FRAMES), [c for _, c in captions]
    for path, (name, caption), (word, shows, hides) in zip(frames, captions, FRAMES):
        picture = he.png_to_page_image(path.read_bytes())
        lines = reader.lines(picture)
        print(f"figure: frame {name}: {lines}", flush=True)
        assert word in caption, (name, caption, word)
        for want in shows:
            assert any(re.search(want, line) for line in lines), (name, caption, want, lines)
        for unwanted in hides:
            assert not any(re.search(unwanted, line) for line in lines), (name, caption, unwanted, lines)
        if word == "the contact list":
            rows = {line.lstrip("?").strip(): n for n, line in enumerate(lines)}
            icon = [picture[(2 * rows[who] + half) * he.WIDTH + x] for who in ("Far Party", "Nobody Home")
                    for half in (0, 1) for x in range(16)]
            assert icon[:32] != icon[32:], ("the same presence icon for both contacts", lines)


def baresips_under(root):
    """The command lines of running baresip programs whose configuration
    folder is under `root` (the walkthrough's session folder)."""
    found = subprocess.run(["pgrep", "-a", "-x", "baresip"], capture_output=True, text=True)
    return [line for line in found.stdout.splitlines() if f" {root}/" in line]


def test():
    reader = lcd_text.Reader.from_build()
    if reader is None:
        harness.cannot_run("no native build with bin/glyphdump (TAVELINK_BINARY_DIR) to read the LCD")
    with tempfile.TemporaryDirectory(prefix="tavelink-sip-walkthrough-") as out:
        env = dict(os.environ, TAVELINK_DEMO_QUIET="1")
        run = subprocess.run([sys.executable, str(ROOT / "scripts" / "sip_demo.py"), "--out", out], env=env,
                             capture_output=True, text=True, timeout=300)
        said = run.stdout
        assert run.returncode == 0, (run.returncode, said[-4000:], run.stderr[-2000:])
        assert f"sip demo: {harness.width().line}" in said, said[:500]
        # The user's agent is the shipped Windows baresip.exe whenever the
        # build gives one, as scripts/run.sh --sip does.
        near = re.search(r"^sip demo: near agent: (the Windows baresip\.exe started by the bridge|a native baresip),",
                         said, re.M)
        assert near, said[:1500]
        want = "the Windows baresip.exe started by the bridge" if sip_stage.windows_baresip() else "a native baresip"
        assert near.group(1) == want, (near.group(1), want)
        figures = re.findall(r"^figure: (.*): dominant (\d+) Hz \(sent (\d+) Hz\)", said, re.M)
        assert [f[0] for f in figures] == [
            "call placed from the handset: the handset's side received",
            "call placed from the handset: the far party received",
            "call received on the handset: the handset's side received",
            "call received on the handset: the far party received"], figures
        for what, heard, sent in figures:
            print(f"figure: {what}: {heard} Hz (sent {sent})", flush=True)
            assert abs(int(heard) - int(sent)) <= sip_stage.TOLERANCE, (what, heard, sent)
        assert sorted(sent for _, _, sent in figures) == sorted(
            [str(sip_stage.FAR_TONE), str(sip_stage.DEVICE_TONE)] * 2), figures
        frames = sorted(pathlib.Path(out, "frames").glob("*.png"))
        captions = re.findall(r"^demo: frame (\d+\.png): (.*)$", said, re.M)
        assert [name for name, _ in captions] == [p.name for p in frames] and len(frames) >= 8, (captions, frames)
        assert any("Far Party online" in caption for _, caption in captions), captions
        check_frames(reader, frames, captions)
        assert (pathlib.Path(out) / "index.html").exists()
        assert "Tavelink ended with status 0" in said and "the bridge closed with status 0" in said
        root = re.search(r"^sip demo: Wine prefix (\S+)/prefix,", said, re.M).group(1)
        left = baresips_under(root)
        assert not left, f"baresip still running after the walkthrough: {left}"


if __name__ == "__main__":
    harness.main(test)
