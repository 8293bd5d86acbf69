"""Trace lines where a Windows user can find them:

- every trace line also goes to the debugger output (OutputDebugStringW;
  Wine 8 shows it on its "seh" warning channel) while standard output keeps it;
- the log file in %LOCALAPPDATA%\\Tavelink is off by default: no file (nor
  folder) after a run;
- with "LogFile" = 1 the file holds the start-up lines, each after a time
  stamp;
- across a soak (a contact list of 400 friends loaded through the emulator
  and the simulator, many times the cap of lines) neither the file nor its
  one rotation grows past "LogFileLimit" (16 KiB here), and the newest lines
  are in the current file."""
import re

import harness
import handset_emu
import skype_sim
from harness import PROGRAM_KEY

LIMIT_KIB = 16


def log_folder(s):
    found = list((s.drive_c / "users").glob("*/AppData/Local/Tavelink"))
    found += list((s.drive_c / "users").glob("*/Local Settings/Application Data/Tavelink"))
    return found[0] if found else None


def contacts_file(path, count):
    lines = [f"f{i:04d}\tFriend Number {i:04d} Example\tFriend Number {i:04d} Example\tONLINE\t3"
             for i in range(count)]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def test():
    with harness.Session("release-log") as s:
        folder = s.install(kelvaro="real")

        # Off by default; the debugger output has the lines.
        p = harness.start_tavelink(s, folder, env={"WINEDEBUG": "-all,warn+seh"})
        p.wait_for_line(r'OutputDebugStringA "TRAY: added 1\\n"')
        assert p.find_lines(r"^TRAY: added 1$"), "standard output lost the line"
        assert harness.exit_tavelink(s, folder, p) == 0
        assert log_folder(s) is None, list(log_folder(s).iterdir())

        # On: the start-up lines.
        s.reg_add(PROGRAM_KEY, "LogFile", 1, "REG_DWORD")
        p = harness.start_tavelink(s, folder)
        assert harness.exit_tavelink(s, folder, p) == 0
        logs = log_folder(s)
        assert logs is not None, "no log folder"
        text = (logs / "Tavelink.log").read_text(encoding="utf-8")
        stamp = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} "
        assert re.search("^" + stamp + r"--- Tavelink \d+\.\d+\.\d+, process \d+, log limit 1024 KiB\r?$", text,
                         re.M), text
        for line in (r"FRAME: ProgramFolder=C:\\Tavelink", r"FRAME: Syn=0 Language=0 RunWithSkype=0",
                     r"TRAY: added 1"):
            assert re.search("^" + stamp + line + "$", text, re.M), (line, text)
        assert not (logs / "Tavelink.old.log").exists()

    with harness.Session("release-log-soak") as s:
        folder = s.install()  # the emulator build, for the soak's traffic
        s.reg_add(PROGRAM_KEY, "LogFile", 1, "REG_DWORD")
        s.reg_add(PROGRAM_KEY, "LogFileLimit", LIMIT_KIB, "REG_DWORD")
        book = s.root / "contacts.txt"
        contacts_file(book, 400)
        emu = handset_emu.HandsetEmu.start(s, folder)
        sim = skype_sim.start(s, folder, contacts=book, attach="connected")
        p = harness.start_tavelink(s, folder, env=emu.library_env())
        p.wait_for_line(r"^TOTAL NO OF NAME = 400 $", timeout=120)
        p.wait_for_line(r"^User f0399  is <ONLINE>$", timeout=240)
        assert harness.exit_tavelink(s, folder, p) == 0
        logs = log_folder(s)
        current, old = logs / "Tavelink.log", logs / "Tavelink.old.log"
        written = len(p.output.encode("utf-8"))
        assert written > 4 * LIMIT_KIB * 1024, f"the soak wrote only {written} bytes"
        assert old.exists(), "no rotation"
        for f in (current, old):
            assert f.stat().st_size <= LIMIT_KIB * 1024, (f, f.stat().st_size)
        # The newest lines, the Exit command's, end the current file (the
        # timer period is given back after "EXIT: done").
        tail = current.read_text(encoding="utf-8").rstrip().splitlines()[-2:]
        assert any(line.endswith("EXIT: done") for line in tail), tail
        assert tail[-1].endswith(p.lines[-1].strip()), (tail, p.lines[-1])
        sim.process.kill()
        emu.process.kill()


if __name__ == "__main__":
    harness.main(test)
