"""The installer's wizard as a user clicks through it, under Wine:

- Cancel after the directory page's Next leaves nothing: the folder the
  folder check made (and the parents it made) is gone again, no file, no
  registry value;
- a whole install through every page: licence, folder, components,
  progress, finish, then the uninstaller's confirmation and components
  (with no "Space required" line); the pictures of the pages go to
  <build>/shots/installer/ (docs/installer/ holds copies)."""
import os
import pathlib

import harness
import release_kit as rk
from harness import PROGRAM_KEY


def shots_dir():
    base = pathlib.Path(os.environ.get("TAVELINK_BINARY_DIR") or "/tmp")
    return base / "shots" / "installer"


def test():
    dest, ver = rk.package()
    setup = rk.setup_exe(dest, ver)
    title = rk.setup_title(ver)
    shots = shots_dir()
    with harness.Session("release-wizard") as s:
        local = s.drive_c / "setup" / setup.name
        local.parent.mkdir()
        local.write_bytes(setup.read_bytes())

        # Cancel after the folder check: what it made is removed again.
        wizard = s.run(local, [r"/D=C:\Chosen\Deeper\Tavelink"])
        rk.wait_for_page(s, title, r"License Agreement")
        rk.wizard_click(s, title, rk.NEXT)
        rk.wait_for_page(s, title, r"Choose Install Location")
        rk.wizard_click(s, title, rk.NEXT)
        rk.wait_for_page(s, title, r"Choose Components")
        rk.wizard_click(s, title, rk.CANCEL)
        rk.wait_for_page(s, title, r"Are you sure you want to quit")
        rk.wizard_click(s, title, rk.YES)
        wizard.wait(30)
        assert not (s.drive_c / "Chosen").exists(), sorted(p.name for p in (s.drive_c / "Chosen").rglob("*"))
        assert s.reg_query(PROGRAM_KEY, "TavelinkPath") is None
        assert not s.reg_key_exists(rk.UNINSTALL_KEY)

        # Every page, to the end.
        wizard = s.run(local, [])
        rk.wait_for_page(s, title, r"License Agreement")
        rk.wizard_shot(s, title, shots / "licence-en.png")
        rk.wizard_click(s, title, rk.NEXT)
        rk.wait_for_page(s, title, r"Choose Install Location")
        rk.wizard_shot(s, title, shots / "folder-en.png")
        rk.wizard_click(s, title, rk.NEXT)
        rk.wait_for_page(s, title, r"Choose Components")
        rk.wizard_shot(s, title, shots / "components-en.png")
        rk.wizard_click(s, title, rk.NEXT)
        rk.wait_for_page(s, title, r"Completing")
        assert "View the user guide" in rk.wizard_text(s, title)
        rk.wizard_shot(s, title, shots / "finish-en.png")
        text = rk.wizard_text(s, title)
        rk.wizard_click(s, title, 1203)  # "Start Tavelink now": not this time
        rk.wizard_click(s, title, rk.NEXT)
        assert wizard.wait(30) == 0
        assert s.reg_key_exists(rk.UNINSTALL_KEY), text

        # The uninstaller's pages: its components page shows no "Space
        # required" (removing frees space).
        folder = rk.default_folder(s)
        un_title = f"Tavelink {ver} Uninstall"
        s.run(rk.unix_path(s, folder + r"\Uninstall.exe"), [])
        rk.wait_for_page(s, un_title, r"^Uninstall Tavelink")
        rk.wizard_shot(s, un_title, shots / "uninstall-confirm-en.png")
        rk.wizard_click(s, un_title, rk.NEXT)
        rk.wait_for_page(s, un_title, r"Choose Components")
        rk.wizard_shot(s, un_title, shots / "uninstall-components-en.png")
        assert "Space required" not in rk.wizard_text(s, un_title), rk.wizard_text(s, un_title)
        rk.wizard_click(s, un_title, rk.NEXT)
        rk.wait_for_page(s, un_title, r"Uninstallation Complete")
        rk.wizard_click(s, un_title, rk.NEXT)
        harness.wait_until(lambda: not s.reg_key_exists(rk.UNINSTALL_KEY), timeout=30, what="the entry gone")
        assert not rk.unix_path(s, folder).exists()


if __name__ == "__main__":
    harness.main(test)
