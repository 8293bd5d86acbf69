"""Configuration as the program reads it: "TavelinkPath" moves the program
folder and the INI file there gives the USB ids that reach the handset
library's SendID (the real-device build traces what it was given, and keeps
InitHIDDev at 0 with no handset); a missing INI, INI garbage, registry values
of the wrong type or size and an unreadable folder give defaults and no
crash."""
import shutil
import time

import harness
from harness import PROGRAM_KEY


def use_real_library(folder):
    shutil.copy(folder / "kelvaro" / "real" / "Kelvaro.dll", folder / "Kelvaro.dll")


def run_once(s, folder, cwd):
    """Starts, waits for the tray, exits; returns the program's output."""
    p = harness.start_tavelink(s, folder, cwd=cwd)
    rc = harness.exit_tavelink(s, folder, p)
    assert rc == 0, p.output
    return p


def test():
    with harness.Session("config") as s:
        folder = s.install()
        use_real_library(folder)
        # No INI beside the program: with one there, a copy started in a
        # folder without one would take its own folder (the portable case).
        (folder / "TavelinkCFG.ini").unlink()
        work = s.drive_c / "work"
        work.mkdir()

        # The program folder named in the registry, with an INI file there.
        elsewhere = s.drive_c / "Else Where"
        elsewhere.mkdir()
        (elsewhere / "TavelinkCFG.ini").write_text("[PhoneSet]\r\nVID=1234\r\nPID=0x4D\r\n")
        s.reg_add(PROGRAM_KEY, "TavelinkPath", r"C:\Else Where")
        p = harness.start_tavelink(s, folder, cwd=work)
        p.wait_for_line(r"^FRAME: ProgramFolder=C:\\Else Where$")
        p.wait_for_line(r"^SendID vid=1234 pid=77$")
        # The real-device build finds no handset and keeps trying quietly.
        time.sleep(3)
        assert p.running()
        assert not p.find_lines(r"^HID: handset"), p.output
        assert not p.find_lines(r"^TRAY: state=(connected|no-skype)"), p.output
        assert harness.exit_tavelink(s, folder, p) == 0

        # An empty TavelinkPath means the current directory; no INI there.
        s.reg_add(PROGRAM_KEY, "TavelinkPath", "")
        p = run_once(s, folder, work)
        assert p.find_lines(r"^FRAME: ProgramFolder=C:\\work$"), p.output
        assert p.find_lines(r"^SendID vid=6408 pid=5001$"), p.output

        # INI garbage: defaults, no crash.
        (work / "TavelinkCFG.ini").write_bytes(b"\x00\xff[PhoneSet\nVID\n=\xc3(\n[PhoneSet]\nPID=\n")
        p = run_once(s, folder, work)
        assert p.find_lines(r"^SendID vid=6408 pid=5001$"), p.output

        # A folder that cannot be read (it does not exist) gives defaults.
        s.reg_add(PROGRAM_KEY, "TavelinkPath", r"C:\no\such\folder")
        p = run_once(s, folder, work)
        assert p.find_lines(r"^FRAME: ProgramFolder=C:\\no\\such\\folder$"), p.output
        assert p.find_lines(r"^SendID vid=6408 pid=5001$"), p.output
        s.reg_delete(PROGRAM_KEY, "TavelinkPath")

        # Values of the wrong type or size: a DWORD read takes a value's first
        # 4 bytes whatever its type, longer values are not read at all.
        s.reg_add(PROGRAM_KEY, "Syn", "0102030405", "REG_BINARY")  # 5 bytes: not read, 0
        s.reg_add(PROGRAM_KEY, "Language", "0100", "REG_BINARY")    # 2 bytes: 1
        s.reg_add(PROGRAM_KEY, "RunWithSkype", "x" * 300)           # too long: 0
        p = run_once(s, folder, work)
        assert p.find_lines(r"^FRAME: Syn=0 Language=1 RunWithSkype=0$"), p.output
        assert p.find_lines(r"^FRAME: menu 201 loaded$"), p.output

        # A language value that has no menu: the menu stays empty, no crash.
        s.reg_add(PROGRAM_KEY, "Language", 77, "REG_DWORD")
        p = run_once(s, folder, work)
        assert p.find_lines(r"^FRAME: menu 277 missing$"), p.output

        # An over-long TavelinkPath (200 characters) is not read: current directory.
        s.reg_add(PROGRAM_KEY, "TavelinkPath", "C:\\" + "a" * 197)
        p = run_once(s, folder, work)
        assert p.find_lines(r"^FRAME: ProgramFolder=C:\\work$"), p.output


if __name__ == "__main__":
    harness.main(test)
