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


HEADER = 1037  # the wizard's page title (MUI's header)
RUN_BOX = 1203  # the finish page's "Start Tavelink now"


def header(s, title):
    return next((r[3] for r in rk.wizard_controls(s, title) if r[1] == HEADER), "")


def install_through_pages(s, local, lang, shots, env=None):
    """Installs through every page in the language `env` chooses, a picture
    of each (<page>-<lang>.png); returns the finish page's texts."""
    title = "Tavelink "

    wizard = s.run(local, [], env=env)
    seen = ""
    for page in ("licence", "folder", "components"):
        seen = harness.wait_until(lambda: (lambda h: h if h and h != seen else None)(header(s, title)),
                                  timeout=60, what=f"the {page} page")
        rk.wizard_shot(s, title, shots / f"{page}-{lang}.png")
        rk.wizard_click(s, title, rk.NEXT)
    harness.wait_until(lambda: any(r[1] == RUN_BOX for r in rk.wizard_controls(s, title)), timeout=120,
                       what="the finish page")
    rk.wizard_shot(s, title, shots / f"finish-{lang}.png")
    text = rk.wizard_text(s, title)
    rk.wizard_click(s, title, RUN_BOX)  # "Start Tavelink now": not this time
    rk.wizard_click(s, title, rk.NEXT)
    assert wizard.wait(30) == 0
    return text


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
        rk.click_through(s, title, [
            (r"License Agreement", rk.NEXT), (r"Choose Install Location", rk.NEXT),
            (r"Choose Components", rk.CANCEL), (r"Are you sure you want to quit", rk.YES)])
        wizard.wait(30)
        assert not (s.drive_c / "Chosen").exists(), sorted(p.name for p in (s.drive_c / "Chosen").rglob("*"))
        assert s.reg_query(PROGRAM_KEY, "TavelinkPath") is None
        assert not s.reg_key_exists(rk.UNINSTALL_KEY)

        # Every page, to the end.
        text = install_through_pages(s, local, "en", shots)
        assert "Completing" in text and "View the user guide" in text, text
        assert s.reg_key_exists(rk.UNINSTALL_KEY), text

        # The uninstaller's pages: its components page shows no "Space
        # required" (removing frees space).
        folder = rk.default_folder(s)
        un_title = f"Tavelink {rk.full_version(ver)} Uninstall"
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
        # Its copy in the temporary folder holds the one-setup lock until it
        # has ended.
        harness.wait_until(lambda: not rk.setup_lock_held(s), timeout=30, what="the uninstaller ended")
        assert not rk.unix_path(s, folder).exists()

        # The same pages in Simplified Chinese (Windows' display language
        # chooses): the setup's own texts too.
        zh = {"LC_ALL": "zh_CN.UTF-8", "LANG": "zh_CN.UTF-8"}
        text = install_through_pages(s, local, "zh-cn", shots, env=zh)
        assert "查看用户指南" in text and "立即启动 Tavelink" in text, text


if __name__ == "__main__":
    harness.main(test)
