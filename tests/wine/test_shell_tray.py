"""The tray as a user meets it, with the handset emulator and the Skype
simulator: the icon and tooltip of every state (read from the program's
"TRAY: state=... icon=... tip=..." trace line, written each time the icon
record is modified) in the four languages; plugging and unplugging the
handset, again and again; starting and stopping Skype.exe; keys dropped
while Skype is not running; the right-click menu opened and its items chosen
with xdotool, the language check mark moving, and Exit from the menu.
Screenshots of the menu go to <build>/shots/."""
import os
import pathlib

import gui_wait as gw
import harness
import handset_emu as he
import lcd_text
import skype_sim

STATE = r"^TRAY: state={} icon={} tip={}$"
DISCONNECTED = "SKYPE Disconnc"  # the disconnected screen (string 10106, cut at 16 cells)


def shots_dir():
    base = pathlib.Path(os.environ.get("TAVELINK_BINARY_DIR") or "/tmp")
    return base / "shots"


class Tray:
    """The program's tray icon in Wine's system tray window, and its menu."""

    def __init__(self, session, program):
        self.s = session
        self.p = program
        self.side = 1

    def icon_position(self):
        tray = self.s.wait_for_window(name="^Wine System Tray$")[0]
        x, y, w, h = self.s.window_geometry(tray)
        return x + h // 2, y + h // 2  # the first icon, square at the left

    def shown(self):
        """The visible pop-up menu windows, top-level first (by x)."""
        wins = []
        for w in self.s.find_windows(name="^$", only_visible=True):
            x, y, width, height = self.s.window_geometry(w)
            if 20 < width < 400 and 20 < height < 400:
                wins.append((x, y, width, height))
        return sorted(wins)

    def menus(self, count):
        """The `count` visible pop-up menu windows, top-level first (by x)."""
        return harness.wait_until(lambda: len(self.shown()) >= count and self.shown(), timeout=10,
                                  what=f"{count} menu window(s)")

    def point(self, x, y):
        # --sync: back once the pointer is there, so the click that follows
        # is made where the item is.
        self.s.xdotool("mousemove", "--sync", x, y)

    def open_menu(self):
        # Two right clicks on one spot of the icon within the double-click
        # time are a double click, which opens nothing; without a pause
        # between them the icon is clicked on either side of its centre in
        # turn (4 pixels apart is beyond the double-click rectangle).
        self.side = -self.side
        mark = self.p.mark()
        x, y = self.icon_position()
        self.point(x + 2 * self.side, y)
        self.s.xdotool("click", 3)
        self.p.wait_for_line(r"^TRAY: menu open at", start=mark)
        return self.menus(1)[0]

    def click_item(self, menu, index):
        """Chooses an item; back once the menu has gone from the screen."""
        x, y, width, height = menu
        self.point(x + width // 3, y + 11 + 15 * index)
        self.s.xdotool("click", 1)
        harness.wait_until(lambda: not self.shown(), timeout=10, what="the menu closed by the click")

    def hover_item(self, menu, index):
        """Points at an item with a submenu; returns the submenu once shown."""
        x, y, width, height = menu
        self.point(x + width // 3, y + 11 + 15 * index)
        return self.menus(2)[1]

    def close_menu(self):
        self.s.click_at(900, 700)  # a click elsewhere closes the menu
        harness.wait_until(lambda: not self.shown(), timeout=10, what="the menu closed by a click elsewhere")


def test():
    with harness.Session("shell-tray") as s:
        folder = s.install()
        if not (folder / "tools" / "HandsetEmu.exe").exists() or not (folder / "tools" / "Skype.exe").exists():
            harness.cannot_run("no handset emulator or Skype simulator in the build")
        reader = lcd_text.Reader.from_build()
        if reader is None:
            harness.cannot_run("no native build with bin/glyphdump (TAVELINK_BINARY_DIR) to read the LCD")
        emu = he.HandsetEmu.start(s, folder, args=["--headless"])
        p = harness.start_tavelink(s, folder, env=emu.library_env())
        assert p.find_lines(STATE.format("start", 133, "DISCONNECT"))

        # ---- handset plugged, Skype not running
        p.wait_for_line(r"^FRAME: event 2$")
        p.wait_for_line(STATE.format("no-skype", 134, "Skype Not Execute"))

        # ---- Skype starts: connected; keys reach the program
        sim = skype_sim.start(s, folder)
        p.wait_for_line(r"^FRAME: event 7$")
        p.wait_for_line(STATE.format("connected", 128, "RovozAvuvu Connected"))
        # A Skype that starts announces its API (the simulator as it starts);
        # the program attaches then.
        sim.wait_attached(60)
        p.wait_for_line(r"^TOTAL NO OF NAME = \d+ $", timeout=90)
        gw.wait_contacts_loaded(sim, p)
        speaker = emu.state()["speaker"]
        emu.press("speaker")
        he.wait_until(lambda: emu.state()["speaker"] != speaker, timeout=20, what="loudspeaker key handled")

        # ---- Skype stops: no Skype; keys are dropped
        mark = p.mark()
        sim.process.kill()
        p.wait_for_line(r"^FRAME: event 6$", start=mark)
        p.wait_for_line(STATE.format("no-skype", 134, "Skype Not Execute"), start=mark)
        # The UI loop shows the disconnected screen, and the backlight goes
        # out 8 s after the last key. Handled now, any key would find Skype
        # offline and restart the attach and the handset's UI, which turns
        # the backlight on (and sends the contrast again): a backlight
        # report would go out. Dropped, none does.
        screen = lambda: reader.text(emu.picture())  # noqa: E731
        harness.wait_until(lambda: DISCONNECTED in screen(), timeout=20, what="the disconnected screen")
        harness.wait_until(lambda: emu.state()["backlight"] == 0, timeout=30, what="the backlight out")
        before = emu.state()
        emu.press("ok")
        # Marker: a version report comes from the handset after the key, the
        # same way, so the key has been handled when the version is traced.
        mark = p.mark()
        emu.input("BD04" + b"7.6.54".hex())
        p.wait_for_line(r'^FRAME: firmware "7\.6\.54 *"$', start=mark)
        # And the UI loop has made its passes since: a replug has it send the
        # contrast again, after anything a handled key would have sent.
        mark = p.mark()
        emu.unplug()
        p.wait_for_line(r"^FRAME: event 3$", start=mark)
        emu.plug()
        p.wait_for_line(r"^FRAME: event 2$", start=mark, timeout=30)
        # (With keys handled here, the key's restart waits on the Skype that
        # is gone and this never comes: seen with the rule taken out.)
        harness.wait_until(lambda: emu.state()["op_contrast"] > before["op_contrast"], timeout=30,
                           what="the contrast sent after the replug", detail=lambda: p.tail(20))
        after = emu.state()
        assert after["op_backlight"] == before["op_backlight"] and after["backlight"] == 0, (
            "a key was handled while Skype was not running", before, after)
        assert DISCONNECTED in screen(), screen()

        # ---- Skype again, twice: 7 and 6 alternate
        for _ in range(2):
            mark = p.mark()
            sim = skype_sim.start(s, folder)
            p.wait_for_line(STATE.format("connected", 128, "RovozAvuvu Connected"), start=mark)
            mark = p.mark()
            sim.process.kill()
            p.wait_for_line(STATE.format("no-skype", 134, "Skype Not Execute"), start=mark)
        skype_events = [m.group(1) for m in p.find_lines(r"^FRAME: event ([67])$")]
        assert skype_events == ["7", "6", "7", "6", "7", "6"], skype_events

        # ---- unplug and replug, several times (Skype running from here on)
        sim = skype_sim.start(s, folder)
        p.wait_for_line(STATE.format("connected", 128, "RovozAvuvu Connected"), start=mark)
        for _ in range(3):
            mark = p.mark()
            emu.unplug()
            p.wait_for_line(r"^FRAME: event 3$", start=mark)
            p.wait_for_line(STATE.format("no-handset", 133, "Skype Disconnected"), start=mark)
            emu.plug()
            p.wait_for_line(r"^FRAME: event 2$", start=mark, timeout=30)
            p.wait_for_line(STATE.format("connected", 128, "RovozAvuvu Connected"), start=mark)
        # Skype appearing while the handset is out: still no handset.
        mark = p.mark()
        emu.unplug()
        p.wait_for_line(STATE.format("no-handset", 133, "Skype Disconnected"), start=mark)
        sim.process.kill()
        p.wait_for_line(r"^FRAME: event 6$", start=mark)
        mark = p.mark()
        sim = skype_sim.start(s, folder)
        p.wait_for_line(r"^FRAME: event 7$", start=mark)
        p.wait_for_line(STATE.format("no-handset", 133, "Skype Disconnected"), start=mark)
        assert not p.find_lines(r"^TRAY: state=connected", start=mark)
        emu.plug()
        p.wait_for_line(STATE.format("connected", 128, "RovozAvuvu Connected"), start=mark)

        # ---- the menu as a user opens it
        tray = Tray(s, p)
        shots = shots_dir()
        menu = tray.open_menu()
        assert p.find_lines(r"^TRAY: checked 32777$")
        submenu = tray.hover_item(menu, 1)  # "language"
        s.screenshot(shots / "tray-menu-en.png")
        mark = p.mark()
        tray.click_item(submenu, 1)  # 简体中文
        p.wait_for_line(r"^FRAME: language 1$", start=mark)
        p.wait_for_line(r"^FRAME: menu 201 loaded$", start=mark)
        assert s.reg_query(harness.PROGRAM_KEY, "Language") == ("REG_DWORD", 1)
        # The tooltip keeps its language until the next state change.
        assert not p.find_lines(r"^TRAY: state=", start=mark)

        mark = p.mark()
        menu = tray.open_menu()
        p.wait_for_line(r"^TRAY: checked 32779$", start=mark)
        tray.hover_item(menu, 1)
        s.screenshot(shots / "tray-menu-sc.png")
        tray.close_menu()

        # Tooltips in Simplified Chinese, then Traditional Chinese and Japanese
        # (32782 has no menu item: it is posted as the command).
        languages = [
            (None, "RovozAvuvu 未连接", "RovozAvuvu 已连接"),
            (32778, "RovozAvuvu 沒有連接", "RovozAvuvu 已連接"),
            (32782, "DISCONNECT", "SKYPE PHONE CONNECTED"),
        ]
        for command, no_handset, connected in languages:
            if command:
                mark = p.mark()
                assert harness.post_to_frame(s, folder, harness.WM_COMMAND, command) == 0
                p.wait_for_line(r"^FRAME: language \d$", start=mark)
            mark = p.mark()
            emu.unplug()
            p.wait_for_line(STATE.format("no-handset", 133, no_handset), start=mark)
            emu.plug()
            p.wait_for_line(STATE.format("connected", 128, connected), start=mark)
        mark = p.mark()
        sim.process.kill()
        p.wait_for_line(STATE.format("no-skype", 134, "SKYPE NOT EXECUTE"), start=mark)
        assert s.reg_query(harness.PROGRAM_KEY, "Language") == ("REG_DWORD", 6)

        # Back to English from the Japanese menu, then Exit from the menu.
        menu = tray.open_menu()
        mark = p.mark()
        submenu = tray.hover_item(menu, 1)
        tray.click_item(submenu, 0)  # English
        p.wait_for_line(r"^FRAME: menu 200 loaded$", start=mark)
        # The first pop-up after a menu load has no default item; after it
        # closed, "Setting" is the default (drawn bold).
        menu = tray.open_menu()
        tray.close_menu()
        menu = tray.open_menu()
        s.screenshot(shots / "tray-menu-default.png")
        tray.click_item(menu, 2)  # Exit
        assert p.wait(30) == 0, p.tail()
        assert s.reg_query(harness.PROGRAM_KEY, "Language") == ("REG_DWORD", 0)
        assert s.reg_query(harness.PROGRAM_KEY, "Contrast") is not None


if __name__ == "__main__":
    harness.main(test)
