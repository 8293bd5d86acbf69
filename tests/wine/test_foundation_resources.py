"""A resource library TavelinkDLL.dll beside the program replaces the
executable's resources: its string table names another registry key, which
the program then opens, and its menus and icons are used."""
import shutil

import harness

LIBRARY_KEY = r"HKCU\software\TavelinkFromLibrary"


def test():
    with harness.Session("resources") as s:
        folder = s.install()
        # Without the library: the program's own key.
        p = harness.start_tavelink(s, folder)
        p.wait_for_line(r"^START: resources from the executable$", start=0)
        assert harness.exit_tavelink(s, folder, p) == 0
        assert s.reg_query(harness.PROGRAM_KEY, "Contrast") == ("REG_DWORD", 0)

        shutil.copy(folder / "testing" / "resource_library" / "TavelinkDLL.dll", folder / "TavelinkDLL.dll")
        s.reg_add(LIBRARY_KEY, "Syn", 5, "REG_DWORD")
        p = harness.start_tavelink(s, folder)
        assert p.find_lines(r"^START: resources from TavelinkDLL.dll$"), p.output
        p.wait_for_line(r"^FRAME: Syn=5 Language=0 RunWithSkype=0$")
        p.wait_for_line(r"^FRAME: menu 200 loaded$")
        # The tray icons come from the library as well.
        assert not p.find_lines(r"^TRAY: icon \d+ missing$"), p.output
        assert harness.exit_tavelink(s, folder, p) == 0
        assert s.reg_query(LIBRARY_KEY, "Syn") == ("REG_DWORD", 5)
        assert s.reg_query(LIBRARY_KEY, "Contrast") == ("REG_DWORD", 0)


if __name__ == "__main__":
    harness.main(test)
