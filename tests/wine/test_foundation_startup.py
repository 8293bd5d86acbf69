"""Start-up and shutdown as a user meets them: the first run creates the
program's registry key, takes the current directory as its folder, loads the
English tray menu and adds the tray icon in its start state; a second copy
ends at once with status 1 and leaves the first running; Exit stores "Syn"
and "Contrast" as the program holds them (a run without the handset keeps
the stored contrast) and ends with status 0."""
import harness
from harness import PROGRAM_KEY


def test():
    with harness.Session("startup") as s:
        folder = s.install()
        # No INI beside the program either: with one there, a copy started
        # in another folder would take its own folder instead (the portable
        # case, test_release_portable).
        (folder / "TavelinkCFG.ini").unlink()
        work = s.drive_c / "work"
        work.mkdir()
        assert not s.reg_key_exists(PROGRAM_KEY)

        first = harness.start_tavelink(s, folder, cwd=work)
        first.wait_for_line(r"^FRAME: ProgramFolder=C:\\work$")
        first.wait_for_line(r"^FRAME: menu 200 loaded$")
        first.wait_for_line(r"^FRAME: Syn=0 Language=0 RunWithSkype=0$")
        first.wait_for_line(r"^TRAY: state=start icon=133 tip=DISCONNECT$")
        # The frame window exists but is never shown.
        assert s.find_windows(name="^Tavelink$"), "no frame window"
        assert not s.find_windows(name="^Tavelink$", only_visible=True), "the frame is visible"
        # No INI file in C:\work: the default USB ids.
        first.wait_for_line(r"^FRAME: VID=6408 PID=5001$")
        # The key exists and is still empty.
        assert s.reg_key_exists(PROGRAM_KEY)
        for value in ("Syn", "Contrast", "Language", "TavelinkPath"):
            assert s.reg_query(PROGRAM_KEY, value) is None, value
        # Skype is not running and RunWithSkype is absent: nothing launched.
        assert not first.find_lines(r"SKYPE LAUNCH")

        # A second copy ends with status 1 before it makes any window.
        second = harness.start_tavelink(s, folder, cwd=work, wait_tray=False)
        assert second.wait(60) == 1, second.output
        assert second.find_lines(r"^FRAME: another copy is running$")
        assert not second.find_lines(r"^TRAY:")
        assert first.running(), "the first copy was disturbed"

        # Exit from the running copy: settings stored, status 0.
        # A value stored behind the program's back is overwritten: Exit
        # writes the frame's own setting (read at start, absent = 0).
        s.reg_add(PROGRAM_KEY, "Syn", 1, "REG_DWORD")
        assert harness.exit_tavelink(s, folder, first) == 0, first.output
        first_lines = first.output
        assert "EXIT: Syn=0 Contrast=0" in first_lines, first_lines
        assert s.reg_query(PROGRAM_KEY, "Syn") == ("REG_DWORD", 0)
        assert s.reg_query(PROGRAM_KEY, "Contrast") == ("REG_DWORD", 0)

        # The next start reads what Exit stored, and stored settings survive
        # a run that never saw the handset: the contrast too, although the
        # handset's settings are otherwise read when it first connects.
        s.reg_add(PROGRAM_KEY, "Syn", 1, "REG_DWORD")
        s.reg_add(PROGRAM_KEY, "Contrast", 47, "REG_DWORD")
        again = harness.start_tavelink(s, folder, cwd=work)
        again.wait_for_line(r"^FRAME: Syn=1 Language=0 RunWithSkype=0$")
        assert harness.exit_tavelink(s, folder, again) == 0
        assert "EXIT: Syn=1 Contrast=47" in again.output, again.output
        assert s.reg_query(PROGRAM_KEY, "Syn") == ("REG_DWORD", 1)
        assert s.reg_query(PROGRAM_KEY, "Contrast") == ("REG_DWORD", 47)


if __name__ == "__main__":
    harness.main(test)
