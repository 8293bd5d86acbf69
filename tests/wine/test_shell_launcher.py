"""Starting Skype at start-up: with "RunWithSkype" 1 and Skype's "SkypePath"
the program starts Skype.exe once when it is not running (the watcher then
reports it), and never when it already runs; with "RunWithSkype" 0 nothing
is started. The path has spaces and is run as the file, not split."""
import shutil

import harness

SKYPE_KEY = r"HKCU\software\Skype\Phone"


def test():
    with harness.Session("shell-launcher") as s:
        folder = s.install()
        if not (folder / "tools" / "Skype.exe").exists():
            harness.cannot_run("no Skype simulator in the build")
        skype_dir = s.drive_c / "Program Files" / "Skype" / "Phone"
        skype_dir.mkdir(parents=True)
        shutil.copy(folder / "tools" / "Skype.exe", skype_dir / "Skype.exe")
        shutil.copy(folder / "tools" / "contacts.txt", skype_dir / "contacts.txt")
        s.reg_add(SKYPE_KEY, "SkypePath", r"C:\Program Files\Skype\Phone\Skype.exe")

        # RunWithSkype absent / 0: nothing is started.
        s.reg_add(harness.PROGRAM_KEY, "RunWithSkype", 0, "REG_DWORD")
        p = harness.start_tavelink(s, folder)
        assert not p.find_lines(r"^SKYPE LAUNCH")
        assert harness.exit_tavelink(s, folder, p) == 0
        assert not p.find_lines(r"^FRAME: event 7$"), p.output

        # RunWithSkype 1, Skype not running: started once, then seen.
        s.reg_add(harness.PROGRAM_KEY, "RunWithSkype", 1, "REG_DWORD")
        p = harness.start_tavelink(s, folder)
        p.wait_for_line(r"^SKYPE LAUNCH: C:\\Program Files\\Skype\\Phone\\Skype.exe started$")
        p.wait_for_line(r"^FRAME: event 7$", timeout=30)
        assert len(p.find_lines(r"^SKYPE LAUNCH")) == 1
        assert harness.exit_tavelink(s, folder, p) == 0

        # The launched Skype still runs: the next start leaves it alone, and
        # no event 7 comes for a Skype that was there from the start. Skype
        # ended while the program runs gives event 6, which the watcher can
        # only post after any event 7 of its own.
        p = harness.start_tavelink(s, folder)
        p.wait_for_line(r"^FRAME: Syn=0 Language=0 RunWithSkype=1$")
        s.wine_cmd("taskkill", "/f", "/im", "Skype.exe", check=False)
        p.wait_for_line(r"^FRAME: event 6$", timeout=30)
        assert not p.find_lines(r"^FRAME: event 7$"), p.output
        assert harness.exit_tavelink(s, folder, p) == 0
        assert not p.find_lines(r"^SKYPE LAUNCH"), p.output

        # A SkypePath that names no file: nothing starts, nothing breaks.
        s.reg_add(SKYPE_KEY, "SkypePath", r"C:\nowhere\Skype.exe")
        p = harness.start_tavelink(s, folder)
        p.wait_for_line(r"^SKYPE LAUNCH: C:\\nowhere\\Skype.exe failed$")
        assert harness.exit_tavelink(s, folder, p) == 0


if __name__ == "__main__":
    harness.main(test)
