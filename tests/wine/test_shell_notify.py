"""The frame's messages with odd or unusual input: tray notifications for
another icon id are ignored, the five mouse notifications do what they
should (right button and context menu open the menu, a left double click
opens the settings sheet, the others nothing), unknown phone events change
nothing, the shell's "TaskbarCreated" broadcast adds the icon again, and the
older menus (stored "Language" 3 to 5) carry the About box."""
import harness
from harness import WM_COMMAND, WM_PHONE_EVENT, WM_TRAY_NOTIFY

WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_MOUSEMOVE = 513, 515, 516, 518, 512
WM_CONTEXTMENU = 123
ID_APP_ABOUT = 57664


def visible_menus(s):
    found = []
    for w in s.find_windows(name="^$", only_visible=True):
        x, y, width, height = s.window_geometry(w)
        if 20 < width < 400 and 20 < height < 400:
            found.append(w)
    return found


def close_menu(s):
    harness.wait_until(lambda: visible_menus(s), timeout=10, what="menu shown")
    # A click elsewhere closes it (the frame was made foreground first).
    s.click_at(900, 700)
    harness.wait_until(lambda: not visible_menus(s), timeout=10, what="menu closed")


def test():
    with harness.Session("shell-notify") as s:
        folder = s.install()
        p = harness.start_tavelink(s, folder)
        post = lambda *m: harness.post_to_frame(s, folder, *m)  # noqa: E731

        # Another icon id: ignored, whatever the mouse message.
        mark = p.mark()
        for message in (WM_RBUTTONDOWN, WM_CONTEXTMENU, WM_LBUTTONDBLCLK):
            assert post(WM_TRAY_NOTIFY, 2, message) == 0
        harness.frame_marker(s, folder, p)
        assert not p.find_lines(r"^(TRAY: menu open|FRAME: settings)", start=mark), p.output

        # Right button down and the context-menu message open the menu.
        for message in (WM_RBUTTONDOWN, WM_CONTEXTMENU):
            mark = p.mark()
            assert post(WM_TRAY_NOTIFY, 1, message) == 0
            p.wait_for_line(r"^TRAY: menu open at", start=mark)
            close_menu(s)

        # Left button down, right double click, mouse move: nothing.
        mark = p.mark()
        for message in (WM_LBUTTONDOWN, WM_RBUTTONDBLCLK, WM_MOUSEMOVE, 0x209):
            assert post(WM_TRAY_NOTIFY, 1, message) == 0
        harness.frame_marker(s, folder, p)
        assert not p.find_lines(r"^(TRAY: menu open|FRAME: settings)", start=mark), p.output
        assert not visible_menus(s)

        # Unknown phone events: traced, no state change, still running.
        mark = p.mark()
        for code in (0, 4, 5, 99, -7):
            assert post(WM_PHONE_EVENT, 0, code) == 0
        p.wait_for_line(r"^FRAME: event -7$", start=mark)
        assert not p.find_lines(r"^TRAY: state=", start=mark)
        assert p.running()

        # The shell restarted: the icon is added again.
        mark = p.mark()
        assert post("@TaskbarCreated", 0, 0) == 0
        p.wait_for_line(r"^TRAY: added 1$", start=mark)

        # Left double click opens the settings sheet.
        mark = p.mark()
        assert post(WM_TRAY_NOTIFY, 1, WM_LBUTTONDBLCLK) == 0
        p.wait_for_line(r"^FRAME: settings$", start=mark)
        s.wait_for_window(name="^Tavelink Console", timeout=20)
        assert harness.exit_tavelink(s, folder, p) == 0

        # The older menu layout with its About box.
        s.reg_add(harness.PROGRAM_KEY, "Language", 3, "REG_DWORD")
        p = harness.start_tavelink(s, folder)
        assert p.find_lines(r"^FRAME: menu 203 loaded$"), p.output
        assert post(WM_COMMAND, ID_APP_ABOUT) == 0
        about = s.wait_for_window(name="^About Tavelink$", timeout=20)[0]
        s.screenshot(harness.pathlib.Path(s.root) / "about.png")
        s.xdotool("windowactivate", "--sync", about, check=False)
        s.xdotool("key", "--window", about, "Return", check=False)
        harness.wait_until(lambda: not s.find_windows(name="^About Tavelink$", only_visible=True),
                           timeout=15, what="About box closed")
        assert harness.exit_tavelink(s, folder, p) == 0


if __name__ == "__main__":
    harness.main(test)
