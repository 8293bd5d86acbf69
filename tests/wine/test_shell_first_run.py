"""The first five minutes with the SIP bridge as the peer, under Wine: the
first start's balloon (once per user: "FirstRunShown" in the program's key),
a click on it opening the SIP account page (by Wine's own balloon where Wine
delivers the click, else by the notification the shell would send, posted
to the frame); the tray menu's "SIP account..." item opening the page; a
second start showing the running copy's settings sheet instead of doing
nothing; a later start without the balloon; and with Skype as the peer no
SIP account item in the menu."""
import os
import pathlib
import subprocess
import time

import harness
from test_shell_tray import Tray

NIN_BALLOONUSERCLICK = 0x0400 + 5
PEER = b"\r\n[Peer]\r\nProcessName=TavelinkSipBridge.exe\r\nPath=bridge\\TavelinkSipBridge.exe\r\n"


def poll(predicate, timeout):
    """`predicate`'s first true value within `timeout` seconds, else None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    return None


def untitled(s):
    """The visible windows without a title (the tray's balloon among them)."""
    return set(s.find_windows(name="^$", only_visible=True))


def test():
    with harness.Session("shell-first-run") as s:
        folder = s.install()

        # ---- Skype as the peer: the menu is the one it always was.
        p = harness.start_tavelink(s, folder)
        p.wait_for_line(r"^FRAME: menu 200 without the SIP account item$")
        assert not p.find_lines(r"^TRAY: first-run balloon")
        harness.post_to_frame(s, folder, 0x0111, 32774)  # Exit
        assert p.wait(30) == 0

        # ---- the SIP bridge as the peer, the first start
        cfg = folder / "TavelinkCFG.ini"
        cfg.write_bytes(cfg.read_bytes() + PEER)
        (folder / "bridge").mkdir(exist_ok=True)
        s.reg_delete(harness.PROGRAM_KEY, "FirstRunShown")
        before = untitled(s)
        p = harness.start_tavelink(s, folder, first_run=True)
        p.wait_for_line(r'^TRAY: first-run balloon 1 "Tavelink is running"$')
        assert not p.find_lines(r"^FRAME: menu 200 without")
        assert s.reg_query(harness.PROGRAM_KEY, "FirstRunShown") == ("REG_DWORD", 1)

        # The click on the balloon: Wine's own where it delivers one.
        mark = p.mark()
        shown = sorted(poll(lambda: untitled(s) - before, 5) or [])
        delivered = False
        if shown:
            x, y, w, h = s.window_geometry(shown[0])
            print(f"balloon window at {x},{y} {w}x{h}")
            # The first run as the user sees it (docs/tray/first-run-en.png
            # is the committed copy): the balloon with a margin around it.
            shots = pathlib.Path(os.environ.get("TAVELINK_BINARY_DIR") or s.root) / "shots" / "first-run"
            full = s.screenshot(shots / "desktop.png")
            subprocess.run(["convert", str(full), "-crop", f"{w + 40}x{h + 40}+{max(0, x - 20)}+{max(0, y - 20)}",
                            "+repage", str(shots / "first-run-en.png")], check=True, timeout=30)
            s.click_at(x + w // 2, y + h // 2)
            delivered = bool(poll(lambda: p.find_lines(r"^TRAY: balloon click", start=mark), 5))
        print(f"Wine showed the balloon: {bool(shown)}; delivered its click: {delivered}")
        if not delivered:
            assert harness.post_to_frame(s, folder, harness.WM_TRAY_NOTIFY, 1, NIN_BALLOONUSERCLICK) == 0
        p.wait_for_line(r"^TRAY: balloon click step=0$", start=mark)
        p.wait_for_line(r"^SETTINGS: account page shown$", start=mark)
        s.wait_for_window(name="^Tavelink Console$", timeout=20)

        # ---- the tray menu's item
        tray = Tray(s, p)
        mark = p.mark()
        menu = tray.open_menu()
        tray.click_item(menu, 1)
        p.wait_for_line(r"^FRAME: account$", start=mark)
        p.wait_for_line(r"^SETTINGS: account page shown$", start=mark)

        # ---- a second start: the running copy shows its sheet
        mark = p.mark()
        second = harness.start_tavelink(s, folder, wait_tray=False)
        assert second.wait(60) == 1
        assert second.find_lines(r"^FRAME: asked the running copy to show its settings$"), second.output
        p.wait_for_line(r"^FRAME: shown for a second start$", start=mark)
        p.wait_for_line(r"^FRAME: settings$", start=mark)
        harness.post_to_frame(s, folder, 0x0111, 32774)
        assert p.wait(30) == 0

        # ---- a later start: no balloon
        p = harness.start_tavelink(s, folder, first_run=True)
        p.wait_for_line(r"^FRAME: version \d+\.\d+\.\d+\.\d+$")
        assert not p.find_lines(r"^TRAY: first-run balloon"), p.output
        harness.post_to_frame(s, folder, 0x0111, 32774)
        assert p.wait(30) == 0


if __name__ == "__main__":
    harness.main(test)
