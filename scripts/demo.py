#!/usr/bin/env python3
"""The demo: the whole system under Wine, as a user meets it.

Starts the Skype simulator with the sample contact book, the handset
emulator (LCD and keypad) and Tavelink.exe with the emulator build of
Kelvaro.dll, each in a fresh Wine prefix.

Scripted (the default, and always without a display of your own): a
walkthrough in a virtual display (Xvfb) - attach, contacts load, an
incoming call rings and is answered and hung up, a missed call, dialling a
number, browsing contacts, the volume screen, standby - with every LCD
frame written as a PNG (and drawn in the terminal in Braille dots when it
takes UTF-8; TAVELINK_DEMO_QUIET=1 leaves that out), a screenshot of the
settings sheet, a desktop screenshot and an HTML page that plays the frames
in order. It ends by itself, through the tray's Exit command, and leaves
nothing running.

Interactive (--interactive, or with --interactive-if-tty when DISPLAY is
set and standard input is a terminal): the same programs on your display,
for you to use: press the emulator's keys, make the simulator ring with the commands
this script reads, open the settings from the tray icon. Ends on "quit" or
when you choose Exit in the tray menu.

    scripts/demo.py [--out DIR] [--interactive | --interactive-if-tty]
"""
import argparse
import html
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "wine"))
import harness  # noqa: E402
import handset_emu as he  # noqa: E402
import story  # noqa: E402

ID_SETTING = 32771
SHEET_TITLE = "Tavelink Console"


def say(text):
    print(f"demo: {text}", flush=True)


def braille(picture):
    """The LCD picture as 16 lines of 64 Braille characters (2 x 4 pixels
    each), so that a terminal shows the frames too."""
    dots = ((0, 0, 0x01), (0, 1, 0x02), (0, 2, 0x04), (1, 0, 0x08), (1, 1, 0x10), (1, 2, 0x20),
            (0, 3, 0x40), (1, 3, 0x80))
    lines = []
    for row in range(0, he.HEIGHT, 4):
        line = []
        for col in range(0, he.WIDTH, 2):
            code = 0
            for dx, dy, bit in dots:
                if he.pixel(picture, col + dx, row + dy):
                    code |= bit
            line.append(chr(0x2800 + code))
        lines.append("".join(line))
    return lines


class Frames:
    """The LCD frames of the walkthrough, each with its caption."""

    def __init__(self, out, stage, scale=4):
        self.out = out
        self.dir = out / "frames"
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir(parents=True)
        self.stage = stage
        self.scale = scale
        self.items = []  # (file name, caption, LCD text)
        # Frames drawn in the terminal too, where it can show them.
        enc = (sys.stdout.encoding or "").lower().replace("-", "")
        self.show = enc.startswith("utf") and os.environ.get("TAVELINK_DEMO_QUIET") is None

    def take(self, caption, picture=None):
        picture = picture or self.stage.picture()
        name = f"{len(self.items) + 1:02d}.png"
        (self.dir / name).write_bytes(he.page_image_to_png(picture, self.scale))
        text = self.stage.reader.text(picture) if self.stage.reader else ""
        self.items.append((name, caption, text))
        say(f"frame {name}: {caption}")
        if self.show:
            print("\n".join("    |" + line + "|" for line in braille(picture)), flush=True)
        return name

    def write_page(self, extra_images, intro="the Skype simulator played the other side of each call"):
        rows = []
        for name, caption, text in self.items:
            rows.append({"src": f"frames/{name}", "caption": caption})
        frames_js = ",\n".join(
            '  {src: "%s", caption: "%s"}' % (r["src"], r["caption"].replace("\\", "\\\\").replace('"', '\\"'))
            for r in rows)
        gallery = "\n".join(
            f'<figure><img src="frames/{html.escape(n)}" alt="{html.escape(c)}"><figcaption>{i + 1}. '
            f'{html.escape(c)}</figcaption></figure>'
            for i, (n, c, _) in enumerate(self.items))
        shots = "\n".join(f'<figure><img class="shot" src="{html.escape(p)}" alt="{html.escape(c)}">'
                          f'<figcaption>{html.escape(c)}</figcaption></figure>' for p, c in extra_images)
        page = f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Tavelink: the handset's LCD through a whole call</title>
<style>
body {{ font-family: sans-serif; margin: 2em; background: #f4f4f0; }}
#lcd {{ image-rendering: pixelated; border: 12px solid #333; border-radius: 8px; background: #9c6; }}
#caption {{ font-size: 1.3em; margin: .6em 0; min-height: 1.5em; }}
figure {{ display: inline-block; margin: .5em; vertical-align: top; }}
figure img {{ image-rendering: pixelated; border: 4px solid #333; width: 256px; }}
figure img.shot {{ width: auto; max-width: 640px; border: 1px solid #999; }}
figcaption {{ max-width: 256px; font-size: .9em; }}
button {{ font-size: 1em; margin-right: .5em; }}
</style></head><body>
<h1>Tavelink under Wine: the handset's LCD</h1>
<p>Frames the handset emulator received from Tavelink.exe during the scripted walkthrough
({html.escape(intro)}).</p>
<img id="lcd" src="{html.escape(rows[0]['src']) if rows else ''}" width="512" height="256" alt="LCD">
<div id="caption"></div>
<button id="prev">&#9664; previous</button><button id="play">pause</button><button id="next">next &#9654;</button>
<span id="pos"></span>
<script>
const frames = [
{frames_js}
];
let i = 0, timer = null;
const lcd = document.getElementById("lcd"), cap = document.getElementById("caption"),
      pos = document.getElementById("pos"), play = document.getElementById("play");
function show(n) {{ i = (n + frames.length) % frames.length; lcd.src = frames[i].src;
  cap.textContent = frames[i].caption; pos.textContent = (i + 1) + " / " + frames.length; }}
function start() {{ timer = setInterval(() => show(i + 1), 1600); play.textContent = "pause"; }}
function stop() {{ clearInterval(timer); timer = null; play.textContent = "play"; }}
play.onclick = () => timer ? stop() : start();
document.getElementById("prev").onclick = () => {{ stop(); show(i - 1); }};
document.getElementById("next").onclick = () => {{ stop(); show(i + 1); }};
show(0); start();
</script>
<h2>Every frame</h2>
{gallery}
<h2>Screenshots</h2>
{shots}
</body></html>
"""
        path = self.out / "index.html"
        path.write_text(page, encoding="utf-8")
        return path


def crop_window(session, title, path):
    """A screenshot of one top-level window (by title)."""
    windows = session.wait_for_window(name=f"^{title}$", timeout=20)
    x, y, w, h = session.window_geometry(windows[0])
    full = pathlib.Path(tempfile.mkdtemp()) / "full.png"
    session.screenshot(full)
    subprocess.run(["convert", str(full), "-crop", f"{w}x{h}+{max(x, 0)}+{max(y, 0)}", "+repage", str(path)],
                   check=True, timeout=30)
    shutil.rmtree(full.parent, ignore_errors=True)
    return path


def first_shown(st, want, timeout=90):
    """The first picture the handset has shown with `want` on one of its
    lines, from the emulator's history of distinct pictures; waits up to
    `timeout` seconds for one (0: looks once and may return None)."""
    looked = [0]

    def look():
        count = st.emu.history()
        for index in range(looked[0], count):
            picture = st.emu.picture(index)
            if any(want in line for line in st.reader.lines(picture)):
                return picture
        looked[0] = count
        return None
    if timeout <= 0:
        return look()
    return harness.wait_until(look, timeout=timeout, interval=0.15, what=f"a picture showing {want!r}")


def walkthrough(s, out):
    st = story.Stage(s)
    frames = Frames(out, st)
    say(f"Wine prefix {s.prefix}, virtual display {s.display}")
    st.start(wait_idle=False, show_sim=True)
    say("Tavelink.exe started with the emulator build of Kelvaro.dll; waiting for Skype's contacts")
    frames.take("Tavelink.exe started: its first screen, until Skype is attached and online",
                first_shown(st, "Disconn"))
    idle = st.wait_loaded()
    # The load may be over before the loading screen is drawn with its count.
    loading = first_shown(st, "remain", timeout=0)
    if loading:
        frames.take("Attached and online: the program asks for the contact list; the loading screen "
                    "counts the contacts and the seconds left", loading)
    else:
        say("the contact list loaded before the loading screen was drawn")
    frames.take("Contacts loaded: the idle screen with the time, the date and the weekday", idle)
    say(f"tray: {st.tray()}")

    # ---- an incoming call, answered and hung up
    call = st.sim.incoming("li.wei")
    frames.take("Li Wei (小李) calls: the incoming-call screen, the buzzer rings",
                st.wait_screen("RINGING"))
    st.press("send")
    st.wait_command(f"set call {call} status inprogress")
    frames.take("Send key: the call is answered (\"set call %s status inprogress\")" % call,
                st.wait_screen("IN PROGRESS"))
    st.wait_screen("00:03", timeout=15)
    frames.take("Talking: the call time counts up", st.picture())
    st.press("end")
    st.wait_command(f"set call {call} status finished")
    frames.take("End key: the call is hung up, back to the idle screen",
                st.wait_screen("Skype Phone"))

    # ---- a missed call
    missed = st.sim.incoming("bob_m")
    frames.take("Bob (\"Bobby\") calls ...", st.wait_screen("Bobby"))
    st.sim.hangup(missed)
    frames.take("... and gives up: the idle screen counts one missed call",
                st.wait_screen("1 Missed Call"))
    st.press("back")
    frames.take("Back key: the missed-calls list with Bobby and the time of his call",
                st.wait_screen("(1)Bobby"))
    st.press("end")
    st.wait_screen("Skype Phone")

    # ---- dialling a number
    st.press("0", "4", "4", "1", "2", "3", "9")
    frames.take("Digits typed on the keypad: the dial screen", st.wait_screen("0441239"))
    st.press("back")
    frames.take("Back key deletes the last digit", st.wait_screen("044123 "))
    st.press("4")
    st.wait_screen("0441234")
    mark = len(st.sim.log())
    st.press("send")
    st.wait_command("call 0441234", since=mark)
    frames.take("Send key: \"call 0441234\"; the number rings", st.wait_screen("RINGING"))
    st.sim.answer()
    frames.take("The other side answers", st.wait_screen("IN PROGRESS"))
    st.press("end")
    frames.take("End key: hung up", st.wait_screen("Skype Phone"))

    # ---- browsing contacts
    st.press("ok")
    frames.take("OK key: the contact list, status icon and name of each contact",
                st.wait_screen("Alice Walker"))
    st.press("down", "down")
    frames.take("Down, down: the list moves on", st.wait_screen("David King"))
    st.press("8")
    frames.take("Key 8 (t): straight to the first name from t on, Japanese names among them",
                st.wait_screen("たなか"))
    st.press("end")
    st.wait_screen("Skype Phone")

    # ---- the volume screen
    st.press("volup")
    frames.take("Volume key: the volume screen", st.wait_screen("Volume"))
    st.press("ok")
    st.wait_screen("Skype Phone")

    # ---- the settings sheet (opened from the tray, as a double click does)
    harness.post_to_frame(s, st.folder, harness.WM_COMMAND, ID_SETTING)
    s.wait_for_window(name=f"^{SHEET_TITLE}$", timeout=30)
    time.sleep(1.5)
    settings = crop_window(s, SHEET_TITLE, out / "settings.png")
    say(f"settings sheet: {settings}")
    # The sheet opens over the emulator's window; moved aside, the desktop
    # shows both.
    for window in s.find_windows(name=f"^{SHEET_TITLE}$", only_visible=True):
        s.xdotool("windowmove", window, 560, 400, check=False)
    time.sleep(1.0)
    s.screenshot(out / "desktop.png")

    # ---- standby: 14 s after the last key
    say("waiting for the standby logo (14 s after the last key)")
    frames.take("14 seconds after the last key: the standby logo (logo/skype_128.bmp)", st.wait_standby())
    st.press("ok")
    frames.take("Any key wakes the handset", st.wait_screen("Skype Phone"))

    page = frames.write_page([("settings.png", "The settings sheet, opened from the tray"),
                              ("desktop.png", "The Wine desktop: the handset emulator, the Skype "
                                              "simulator's log and the settings sheet")])
    rc = harness.exit_tavelink(s, st.folder, st.program)
    st.sim.quit()
    st.emu.quit()
    say(f"Exit from the tray: Tavelink ended with status {rc}")
    return rc, page, frames


class OwnDisplaySession(harness.Session):
    """A harness session on the user's own display instead of an Xvfb."""

    def _start_xvfb(self):
        self.display = os.environ["DISPLAY"]
        self.env["DISPLAY"] = self.display


def interactive():
    with OwnDisplaySession("demo-live") as s:
        st = story.Stage(s)
        st.start(wait_idle=False, show_sim=True)
        say("Running on your display. The handset emulator's window has the LCD and the keypad;")
        say("the tray icon's menu (right click) opens the settings, switches the language, exits.")
        say("Commands here: ring HANDLE | answer | hangup | status HANDLE WORD | quit")
        say("Contacts: alice.w bob_m carol.d dave-k echo123 frank.l li.wei wang.fang zhang.min "
            "tanaka.h sato.yuki grace.p")
        while st.program.running():
            try:
                line = input("demo> ").strip()
            except EOFError:
                break
            words = line.split()
            if not words:
                continue
            try:
                if words[0] == "quit":
                    break
                elif words[0] == "ring" and len(words) == 2:
                    say(f"call {st.sim.incoming(words[1])} rings")
                elif words[0] == "answer":
                    call, status = st.sim.answer().split()
                    say(f"call {call} answered (status {status})")
                elif words[0] == "hangup":
                    call, status = st.sim.hangup().split()
                    say(f"call {call} hung up (status {status})")
                elif words[0] == "status" and len(words) == 3:
                    st.sim.contact_status(words[1], words[2].upper())
                    say(f"{words[1]} is {words[2].upper()} now")
                else:
                    say("?")
            except AssertionError as e:
                say(str(e))
        if st.program.running():
            harness.exit_tavelink(s, st.folder, st.program)
    say("done; everything this demo started has been stopped")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(ROOT / "build" / "demo"), help="folder for the frames and pages")
    parser.add_argument("--interactive", action="store_true", help="run on $DISPLAY for a person to use")
    parser.add_argument("--interactive-if-tty", action="store_true",
                        help="interactive when DISPLAY is set and standard input is a terminal")
    args = parser.parse_args()
    # Which build runs, and why: the 32-bit one users get, or the 64-bit test
    # build on a machine that cannot run 32-bit x86 code.
    say(harness.width().line)
    live = args.interactive or (args.interactive_if_tty and sys.stdin.isatty()
                                and bool(os.environ.get("DISPLAY")))
    if live:
        if not os.environ.get("DISPLAY"):
            say("--interactive needs a display (DISPLAY is not set)")
            return 2
        return interactive()

    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    with harness.Session("demo") as s:
        rc, page, frames = walkthrough(s, out)
    if rc != 0:
        say("FAILED: Tavelink did not end cleanly")
        return 1
    say("everything the demo started has been stopped")
    say(f"LCD frames:      {out / 'frames'} ({len(frames.items)} PNG files)")
    say(f"settings sheet:  {out / 'settings.png'}")
    say(f"desktop:         {out / 'desktop.png'}")
    say(f"frames in order: {page}   (open it in a browser)")
    return 0


def run_script(main, say):
    """Runs a walkthrough's main() as the script: its status, or 1 with the
    failure said (a step that did not come within its bound)."""
    try:
        sys.exit(main())
    except AssertionError as e:
        say(f"FAILED: {e}")
        sys.exit(1)


if __name__ == "__main__":
    run_script(main, say)
