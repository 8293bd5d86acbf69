"""Tavelink.exe's synthetic key strokes arrive as real key messages in the
window that has the keyboard focus.

Tavelink runs with the emulator build of Kelvaro.dll, the handset emulator
and the Skype simulator (attached, contact list loaded), in synchronous mode
("Syn" = 1) and with shortcut 1 set to Ctrl-Shift-F5 before it starts (the
shortcuts are loaded when its Skype thread starts). KeySink.exe
(out/testing/), run from a copy named "Skype.exe" so that its window belongs
to a process of Skype's image, is the foreground window with the focus and
prints every key message it gets. Handset keys pressed through the emulator
then give:

- the shortcut key (raw 0x15, key function 23): Ctrl, Shift, F5 down, then
  F5, Shift, Ctrl up;
- on the dial screen, three Back presses (raw 0x08): Tab once, then Right
  and Backspace for each press;
- the contact search by typing: on the idle screen, OK starts the search
  (two loop passes of "focus", then the search character is typed); a digit
  key that the program handles before the second pass supplies that
  character (it also opens the dial screen), so OK followed at once by "5"
  types 5, and OK followed by "#" types Shift+3.

Every synthetic key carries the scan code 0x45 and the extended-key flag;
the messages show the extended bit for every key but Shift, whose extended
flag the input system drops (Wine as Windows: there is no extended Shift
key), so Shift arrives as VK_SHIFT without it, for the shortcut's VK_SHIFT
and the search's left Shift alike.

On a real desktop the "focus" command that precedes the search typing (and
the dial screen's keys) brings Skype's own window to the front, so the keys
land in Skype. The simulator answers "focus" without touching any window,
so here the keys reach the sink, which stays the foreground window
throughout (checked through its focus reports).

Then a second KeySink under its own name takes the foreground, as another
program the user works in would: the keys meant for Skype's window (the dial
screen's deletes, the search character) are not typed into it, each with a
"KEYS: ... not typed" trace line, while the shortcut, meant for any program,
still reaches it. The simulator runs with --no-focus:
its emulation of Skype's contact selection would answer the OK key's
"BTN_RELEASED DOWN" with a "CONTACTS FOCUSED" line, which ends a search that
has no character yet before the digit key can supply one.

That nothing else arrived is shown with markers: a later handset key whose
effect is seen shows that the program has made every key of the earlier
one (it handles the handset's keys one after another), and then a key the
test types itself through the X server (F9) is the last of the key messages
to look at (the input queue hands them out in the order they were made).
"""
import re
import shutil

import gui_wait as gw
import harness
import handset_emu as he
import lcd_text
import skype_sim

MARKER_VK = 0x78  # F9, typed by the test itself
KEY_LINE = re.compile(r"^KEY (WM_\w+) vk=0x([0-9A-F]{2}) scan=0x([0-9A-F]{2}) ext=(\d) up=(\d)$")

VK_BACK, VK_TAB, VK_SHIFT, VK_CONTROL, VK_RIGHT, VK_F5 = 0x08, 0x09, 0x10, 0x11, 0x27, 0x74


def down(vk):
    return ("WM_KEYDOWN", vk)


def up(vk):
    return ("WM_KEYUP", vk)


def stroke(vk):
    return [down(vk), up(vk)]


class Sink:
    """KeySink.exe in the foreground, run as `image`; its key messages as
    (message, vk)."""

    def __init__(self, session, folder, image="KeySink.exe"):
        self.session = session
        exe = folder / "testing" / "KeySink.exe"
        if not exe.exists():
            harness.cannot_run(f"no key sink at {exe}")
        if image != "KeySink.exe":
            # In a folder of its own: Wine finds files ignoring letter case.
            copy = exe.parent / ("image-" + image.lower()) / image
            copy.parent.mkdir(exist_ok=True)
            shutil.copyfile(exe, copy)
            exe = copy
        self.p = session.run(exe, ["KeySink"], name=image)
        m = self.p.wait_for_line(r"^READY hwnd=0x[0-9A-F]+ foreground=(\d) focus=(\d)$", timeout=60)
        assert m.groups() == ("1", "1"), f"KeySink is not the foreground window: {m.group(0)}"

    def mark(self):
        return self.p.mark()

    def events(self, start, end=None):
        """Every key message from line index `start` on (up to `end`). Each
        must carry the synthetic scan code and (but Shift) the extended bit,
        and the transition bit must match the message."""
        out = []
        for line in self.p.lines[start:end]:
            m = KEY_LINE.match(line)
            if not m:
                continue
            message, vk, scan, ext, released = m.group(1), int(m.group(2), 16), int(m.group(3), 16), \
                int(m.group(4)), int(m.group(5))
            assert scan == 0x45, f"not the synthetic scan code: {line}"
            # The input system clears the extended bit of the Shift keys
            # (there is no extended Shift); every other key keeps it.
            assert ext == 1 or vk == VK_SHIFT, f"no extended bit: {line}"
            assert released == (message in ("WM_KEYUP", "WM_SYSKEYUP")), line
            out.append((message, vk))
        return out

    def wait_events(self, start, count, timeout=20):
        harness.wait_until(lambda: len(self.events(start)) >= count, timeout=timeout, interval=0.05,
                           what=f"{count} key messages at KeySink (got {self.events(start)})")
        return self.events(start)

    def until_marker(self, start):
        """The key messages from `start` up to the marker key, typed now;
        call it once the program has made every key it is going to."""
        before = self.p.mark()
        self.session.key("F9")
        self.p.wait_for_line(rf"^KEY WM_KEYUP vk=0x{MARKER_VK:02X} ", start=before)
        marker = re.compile(rf"^KEY WM_KEYDOWN vk=0x{MARKER_VK:02X} ")
        end = next(i for i in range(start, self.p.mark()) if marker.match(self.p.lines[i]))
        return self.events(start, end)

    def assert_focused(self):
        lost = self.p.find_lines(r"^(FOCUS lost|ACTIVE 0)$")
        assert not lost, f"KeySink lost the focus:\n{self.p.output}"


def press_after_ok(emu, key):
    """OK and then `key` with no pause between. The OK key's handler holds
    the state lock for over 200 ms (its Skype commands and pauses), so the
    second key report is already waiting in the library when it ends; the
    loop makes its first search pass, and the frame thread, which waits for
    the lock, takes it in the loop's 3 ms pause before the second."""
    emu.press("ok")
    emu.press(key)


def test():
    with harness.Session("ui-synthetic-keys") as s:
        folder = s.install()
        if not (folder / "tools" / "HandsetEmu.exe").exists():
            harness.cannot_run("no handset emulator in the build")
        for name, kind, data in (("Syn", "REG_DWORD", 1), ("HotKey1Status", "REG_DWORD", 1),
                                 ("HotKey1", "REG_SZ", "Ctrl-Shift-F5")):
            s.reg_add(harness.PROGRAM_KEY, name, data, kind)
        emu = he.HandsetEmu.start(s, folder, ["--headless"])
        sim = skype_sim.start(s, folder, attach="connected", args=("--no-focus",))
        program = harness.start_tavelink(s, folder, env=emu.library_env())
        reader = lcd_text.Reader.from_build()
        if reader is None:
            harness.cannot_run("no native build to read the LCD with (TAVELINK_BINARY_DIR)")
        program.wait_for_line(r"^TOTAL NO OF NAME = \d+ $", timeout=120)
        # The status pass ends with the last friend's buddy status.
        gw.wait_contacts_loaded(sim, program)
        gw.wait_screen(emu, reader, gw.idle_screen, what="the idle screen")
        sink = Sink(s, folder, image="Skype.exe")

        # ---- the shortcut key: Ctrl-Shift-F5, modifiers released in reverse
        mark = sink.mark()
        emu.press("shortcut")
        sink.wait_events(mark, 6)

        # ---- dial screen: four digits (mirrored to Skype as buttons, no key
        # strokes), then three Back presses
        log_mark = len(sim.log())
        for digit in "1234":
            emu.press(digit)
        harness.wait_until(lambda: "BTN_RELEASED 4" in sim.log()[log_mark:], timeout=20,
                           what="the fourth digit at Skype")
        got = sink.until_marker(mark)
        assert got == [down(VK_CONTROL), down(VK_SHIFT), down(VK_F5), up(VK_F5), up(VK_SHIFT),
                       up(VK_CONTROL)], got
        gw.wait_screen(emu, reader, "1234", what="the number on the dial screen")
        mark = sink.mark()
        for _ in range(3):
            emu.press("back")
        sink.wait_events(mark, 10)
        emu.press("end")
        harness.wait_until(lambda: "MINIMIZE" in sim.log()[log_mark:], timeout=20,
                           what="the dial screen dismissed")
        got = sink.until_marker(mark)
        want = stroke(VK_TAB) + (stroke(VK_RIGHT) + stroke(VK_BACK)) * 3
        assert got == want, got
        gw.wait_screen(emu, reader, gw.idle_screen, what="the idle screen")

        # ---- search typing: OK then a digit key on the idle screen
        for key, want in (("5", stroke(0x35)),
                          ("#", [down(VK_SHIFT)] + stroke(0x33) + [up(VK_SHIFT)])):
            # The digit must reach the frame in the loop's 3 ms pause between
            # the search's two passes; on a loaded machine it can come later,
            # and the search then ends without a character (Skype is told
            # BTN_RELEASED DOWN and UP instead). Such a miss is the timing of
            # this test, not a fault: it is tried again, a few times at most.
            for attempt in range(5):
                log_mark = len(sim.log())
                mark = sink.mark()
                press_after_ok(emu, key)
                try:
                    got = sink.wait_events(mark, len(want), timeout=8)
                    break
                except AssertionError as e:
                    log = sim.log()[log_mark:]
                    missed = "BTN_RELEASED NO" in log and "BTN_RELEASED DOWN" in log[log.index("BTN_RELEASED NO"):]
                    if not missed or attempt == 4 or sink.events(mark):
                        raise AssertionError(f"{e}; Skype was told {log}")
                    print(f"search typing: '{key}' came after the search's second pass; again", flush=True)
                    emu.press("end")
                    harness.wait_until(lambda: "MINIMIZE" in sim.log()[log_mark:], timeout=20,
                                       what="the dial screen dismissed")
                    gw.wait_screen(emu, reader, gw.idle_screen, what="the idle screen")
            log = sim.log()[log_mark:]
            # The digit went to Skype as its button too, and the search ended
            # with Skype's NO button released before the key was typed.
            assert f"BTN_RELEASED {key}" in log and "BTN_RELEASED NO" in log, log
            emu.press("end")
            harness.wait_until(lambda: "MINIMIZE" in sim.log()[log_mark:], timeout=20,
                               what="the dial screen dismissed")
            got = sink.until_marker(mark)
            assert got == want, (key, got)
            gw.wait_screen(emu, reader, gw.idle_screen, what="the idle screen")

        sink.assert_focused()

        # ---- another program in front: only the shortcut reaches it
        other = Sink(s, folder)
        mark, prog_mark = other.mark(), program.mark()
        log_mark = len(sim.log())
        for digit in "12":
            emu.press(digit)
        emu.press("back")
        program.wait_for_line(r"^KEYS: delete not typed: the window in front is not Skype\.exe's$", timeout=20,
                              start=prog_mark)
        emu.press("end")
        harness.wait_until(lambda: "MINIMIZE" in sim.log()[log_mark:], timeout=20, what="the dial screen dismissed")
        gw.wait_screen(emu, reader, gw.idle_screen, what="the idle screen")
        # The search character: tried until the digit came before the
        # search's second pass (see above), which the trace line shows.
        for attempt in range(5):
            before, log_mark = program.mark(), len(sim.log())
            press_after_ok(emu, "5")
            harness.wait_until(lambda: "BTN_RELEASED NO" in sim.log()[log_mark:], timeout=20,
                               what="the search ended")
            emu.press("end")
            harness.wait_until(lambda: "MINIMIZE" in sim.log()[log_mark:], timeout=20,
                               what="the dial screen dismissed")
            gw.wait_screen(emu, reader, gw.idle_screen, what="the idle screen")
            if program.find_lines(r"^KEYS: search not typed: the window in front is not Skype\.exe's$",
                                  start=before):
                break
            assert attempt < 4, f"the search never had its character; Skype was told {sim.log()[log_mark:]}"
        emu.press("shortcut")
        other.wait_events(mark, 6)
        got = other.until_marker(mark)
        assert got == [down(VK_CONTROL), down(VK_SHIFT), down(VK_F5), up(VK_F5), up(VK_SHIFT),
                       up(VK_CONTROL)], got
        assert program.running()
        sim.quit()


if __name__ == "__main__":
    harness.main(test)
