"""The installer's wizard as a user clicks through it, under Wine:

- Cancel after the directory page's Next leaves nothing: the folder the
  folder check made (and the parents it made) is gone again, no file, no
  registry value;
- a whole install through every page: licence, folder, components, the
  SIP bridge's page (the component is ticked on a fresh install), progress,
  finish, then the uninstaller's confirmation and components (with no
  "Space required" line), which leaves the user's files;
- over an older build the folder page says "upgrades it from X to Y";
- the same pages at 144 DPI, the uninstaller's too;
- on every page it shows, at 96 and 144 DPI, in English and Chinese, every
  visible control lies inside its parent and every text fits its control in
  the control's own font (label_fit.py, the settings sheet's rule; measured
  inside the wizard's process), the SIP bridge page's fields included;
  the pictures of the pages go to <build>/shots/installer/ (docs/installer/
  holds copies)."""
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


def fits(s, title, where):
    """The page shown holds to label_fit.py's rule; a figure line."""
    dpi = s.dpi or 96
    count = rk.check_fit(s, title, f"{dpi} DPI, {where}")
    print(f"figure: fit {dpi} DPI, {where}: {count} controls", flush=True)


def install_through_pages(s, local, lang, shots, env=None):
    """Installs through every page in the language `env` chooses, a picture
    of each (<page>-<lang>.png) and the fit of its texts; returns the finish
    page's texts."""
    title = "Tavelink "

    wizard = s.run(local, [], env=env)
    seen = ""
    for page in ("licence", "folder", "components", "sip-bridge"):
        seen = harness.wait_until(lambda: (lambda h: h if h and h != seen else None)(header(s, title)),
                                  timeout=60, what=f"the {page} page")
        rk.wizard_shot(s, title, shots / f"{page}-{lang}.png")
        fits(s, title, f"{lang}, {page} page")
        if page == "sip-bridge":
            fields = [r for r in rk.wizard_fit(s, title) if r[5] == "Edit"]
            assert len(fields) >= 3 and all(r[6] and r[7] for r in fields), fields  # address, port, domain
        rk.wizard_click(s, title, rk.NEXT)
    harness.wait_until(lambda: any(r[1] == RUN_BOX for r in rk.wizard_controls(s, title)), timeout=120,
                       what="the finish page")
    rk.wizard_shot(s, title, shots / f"finish-{lang}.png")
    fits(s, title, f"{lang}, finish page")
    text = rk.wizard_text(s, title)
    rk.wizard_click(s, title, RUN_BOX)  # "Start Tavelink now": not this time
    rk.wizard_click(s, title, rk.NEXT)
    assert wizard.wait(30) == 0
    return text


def uninstall_through_pages(s, ver, folder, lang, shots):
    """The uninstaller's pages, a picture of each
    (uninstall-<page>-<lang>.png) and the fit of its texts: its components
    page shows no "Space required" (removing frees space)."""
    un_title = f"Tavelink {rk.full_version(ver)} Uninstall"
    s.run(rk.unix_path(s, folder + r"\Uninstall.exe"), [])
    rk.wait_for_page(s, un_title, r"^Uninstall Tavelink")
    rk.wizard_shot(s, un_title, shots / f"uninstall-confirm-{lang}.png")
    fits(s, un_title, f"{lang}, uninstall confirmation")
    rk.wizard_click(s, un_title, rk.NEXT)
    rk.wait_for_page(s, un_title, r"Choose Components")
    rk.wizard_shot(s, un_title, shots / f"uninstall-components-{lang}.png")
    fits(s, un_title, f"{lang}, uninstall components")
    assert "Space required" not in rk.wizard_text(s, un_title), rk.wizard_text(s, un_title)
    rk.wizard_click(s, un_title, rk.NEXT)
    rk.wait_for_page(s, un_title, r"Uninstallation Complete")
    rk.wizard_click(s, un_title, rk.NEXT)
    harness.wait_until(lambda: not s.reg_key_exists(rk.UNINSTALL_KEY), timeout=30, what="the entry gone")
    # Its copy in the temporary folder holds the one-setup lock until it
    # has ended.
    harness.wait_until(lambda: not rk.setup_lock_held(s), timeout=30, what="the uninstaller ended")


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

        # The uninstaller's pages.
        folder = rk.default_folder(s)
        uninstall_through_pages(s, ver, folder, "en", shots)
        root = rk.unix_path(s, folder)
        left = sorted(p.relative_to(root).as_posix() for p in root.rglob("*") if p.is_file())
        assert left == sorted(rk.user_files(root)), left

        # Over an older build of this version: the folder page names both.
        assert rk.run_setup(s, setup) == 0
        s.reg_add(rk.UNINSTALL_KEY, "DisplayVersion", "1.4.1.1")
        wizard = s.run(local, [])
        rk.click_through(s, title, [(r"License Agreement", rk.NEXT)])
        words = f"upgrades it from 1.4.1.1 to {rk.full_version(ver)}"
        rk.wait_for_page(s, title, words)
        rk.wizard_shot(s, title, shots / "upgrade-en.png")
        fits(s, title, "en, upgrade folder page")
        rk.wizard_click(s, title, rk.CANCEL)
        rk.wait_for_page(s, title, r"Are you sure you want to quit")
        rk.wizard_click(s, title, rk.YES)
        wizard.wait(30)
        rk.run_uninstall(s, folder, ("/S", "/REMOVESETTINGS=1"))
        assert not root.exists()

        # The same pages in Simplified Chinese (Windows' display language
        # chooses): the setup's own texts too.
        zh = {"LC_ALL": "zh_CN.UTF-8", "LANG": "zh_CN.UTF-8"}
        text = install_through_pages(s, local, "zh-cn", shots, env=zh)
        assert "查看用户指南" in text and "立即启动 Tavelink" in text, text

    # At 144 DPI (Wine's LogPixels): the same pages, their pictures beside
    # the 96 DPI ones (<page>-en-144dpi.png).
    with harness.Session("release-wizard-144dpi", dpi=144) as s:
        local = s.drive_c / "setup" / setup.name
        local.parent.mkdir()
        local.write_bytes(setup.read_bytes())
        text = install_through_pages(s, local, "en-144dpi", shots)
        assert "Completing" in text, text
        uninstall_through_pages(s, ver, rk.default_folder(s), "en-144dpi", shots)


if __name__ == "__main__":
    harness.main(test)
