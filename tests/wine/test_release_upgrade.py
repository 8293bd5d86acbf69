"""The upgrade from 1.4.1, which installed for all users (Program Files,
an HKLM entry, administrator rights) and wrote the per-user values of
whoever ran it. The layout comes from fixtures/tavelink-1.4.1.nsi, built
here from this build's staged files; its uninstaller does what 1.4.1's did.

- a silent setup over it, with the old copy running: the copy is ended; the
  per-user install is made; the all-users one is left (a silent setup asks
  for no elevation) but no longer starts with Windows or has the Start menu:
  one Run value (quoted, the new folder), one Start-menu shortcut (the new
  program), TavelinkPath the new folder, "Autorun" kept;
- the user's edits of 1.4.1's TavelinkCFG.ini and KeyTable come along into
  the per-user install (1.4.1's uninstaller deletes them);
- no trap between the two: the old copy's uninstaller, run after the new
  install, deletes the Start-menu shortcut "Tavelink.lnk", the Run value
  and TavelinkPath by name and resets "Autorun"; the new install's
  shortcuts are in a Start-menu folder of their own, so they stay, and the
  new Tavelink, started once, puts TavelinkPath and the Run value back
  (the user's choice, "AutorunChoice", is one the old uninstaller does not
  know), with no setup run; a setup run again finds everything in place;
  the new install uninstalled while the old stays leaves the old one whole
  (its files, its entry, its uninstaller);
- the same setup through its wizard: it asks (the question's texts fit
  their controls, as the wizard's pages' do), and on Yes runs the old
  uninstaller elevated (Wine has no UAC: it just runs); the all-users folder
  and entry are gone and the per-user install is whole afterwards."""
import re
import subprocess

import harness
import release_kit as rk
from harness import PROGRAM_KEY


def old_setup(dest):
    """1.4.1's setup, as the fixture lays it out."""
    out = dest / "tavelink-1.4.1-fixture-setup.exe"
    subprocess.run(["makensis", "-V2", "-INPUTCHARSET", "UTF8", f"-DOUTFILE={out}",
                    f"-DFILES={dest / 'stage' / 'files.nsh'}",
                    str(rk.SOURCE / "tests" / "wine" / "fixtures" / "tavelink-1.4.1.nsi")], check=True)
    return out


def one_install(s, folder):
    """The per-user install in `folder` is the only one the user meets."""
    assert s.reg_query(PROGRAM_KEY, "TavelinkPath") == ("REG_SZ", folder)
    assert s.reg_query(rk.RUN_KEY, "Tavelink") == ("REG_SZ", f'"{folder}\\Tavelink.lnk"')
    assert s.reg_query(PROGRAM_KEY, "Autorun") == ("REG_DWORD", 1)
    links = list((s.drive_c / "users").rglob("Tavelink.lnk"))
    menu = [p for p in links if "Start Menu" in str(p)]
    assert len(menu) == 1, menu
    assert rk.link_target(menu[0]).lower() == (folder + r"\Tavelink.exe").lower()
    assert (rk.unix_path(s, folder) / "Tavelink.exe").exists()


def no_trap(s, setup, fixture):
    """Both orders: the old copy uninstalled after the new install, and the
    new one uninstalled while the old stays."""
    assert rk.run_setup(s, fixture) == 0
    old = rk.unix_path(s, rk.ALL_USERS_FOLDER)
    assert rk.run_setup(s, setup) == 0
    folder = rk.default_folder(s)
    one_install(s, folder)
    # The old copy's uninstaller after the new install.
    rc, _ = s.run_sync(old / "Uninstall.exe", ["/S"], timeout=90)
    harness.wait_until(lambda: not s.reg_key_exists(rk.ALL_USERS_KEY), timeout=90, what="the old entry gone")
    assert not (old / "Tavelink.exe").exists()
    menu = rk.start_menu_link(s)
    assert menu is not None and rk.link_target(menu).lower() == (folder + r"\Tavelink.exe").lower()
    # Started from there the program finds its files without TavelinkPath:
    # the shortcut's working folder is the program's.
    assert rk.link_strings(menu)["working_dir"].lower() == folder.lower(), rk.link_strings(menu)
    assert (rk.unix_path(s, folder) / "Tavelink.exe").exists()
    print(f"figure: after the old uninstaller: menu {rk.link_target(menu)}, TavelinkPath "
          f"{s.reg_query(PROGRAM_KEY, 'TavelinkPath')}, Run {s.reg_query(rk.RUN_KEY, 'Tavelink')}", flush=True)
    assert s.reg_query(PROGRAM_KEY, "TavelinkPath") is None and s.reg_query(rk.RUN_KEY, "Tavelink") is None
    assert s.reg_query(PROGRAM_KEY, "Autorun") == ("REG_DWORD", 0)
    # What it deleted by name the new Tavelink puts back as it starts
    # (from elsewhere than its folder, as a command prompt would).
    p = harness.start_tavelink(s, rk.unix_path(s, folder), cwd=s.drive_c)
    p.wait_for_line(r"^FRAME: TavelinkPath was missing; restored " + re.escape(folder) + "$")
    p.wait_for_line(r"^FRAME: ProgramFolder=" + re.escape(folder) + "$")
    p.wait_for_line(r"^FRAME: the Run value was missing; start with Windows restored$")
    one_install(s, folder)
    assert harness.exit_tavelink(s, s.out_dir, p) == 0
    # The next start finds nothing to put back.
    p = harness.start_tavelink(s, rk.unix_path(s, folder), cwd=s.drive_c)
    assert harness.exit_tavelink(s, s.out_dir, p) == 0
    assert "was missing" not in p.output, p.output
    one_install(s, folder)
    # A setup run again keeps the choice.
    assert rk.run_setup(s, setup) == 0
    one_install(s, folder)

    # The new install uninstalled while the old stays.
    assert rk.run_setup(s, fixture) == 0
    assert rk.run_setup(s, setup) == 0
    rk.run_uninstall(s, folder)
    assert (old / "Tavelink.exe").exists() and (old / "KeyTable").exists()
    assert s.reg_query(rk.ALL_USERS_KEY, "DisplayVersion") == ("REG_SZ", "1.4.1")
    assert rk.start_menu_link(s) is None
    rc, _ = s.run_sync(old / "Uninstall.exe", ["/S"], timeout=90)
    harness.wait_until(lambda: not s.reg_key_exists(rk.ALL_USERS_KEY), timeout=90, what="the old entry gone")
    assert not (old / "Tavelink.exe").exists()


def test():
    dest, ver = rk.package()
    setup = rk.setup_exe(dest, ver)
    title = rk.setup_title(ver)
    fixture = old_setup(dest)
    with harness.Session("release-upgrade-trap") as s:
        no_trap(s, setup, fixture)
    with harness.Session("release-upgrade") as s:
        assert rk.run_setup(s, fixture) == 0
        old = rk.unix_path(s, rk.ALL_USERS_FOLDER)
        # The user's edits of the old install's files.
        cfg = (old / "TavelinkCFG.ini").read_bytes().replace(b"contrastlow=32", b"contrastlow=44")
        (old / "TavelinkCFG.ini").write_bytes(cfg)
        keys = (old / "KeyTable").read_bytes().replace(b"0x31 0x07 ;1", b"0x31 0x09 ;1 mine")
        (old / "KeyTable").write_bytes(keys)
        assert (old / "Tavelink.exe").exists() and (old / "Uninstall.exe").exists()
        assert s.reg_query(rk.ALL_USERS_KEY, "DisplayVersion") == ("REG_SZ", "1.4.1")
        assert s.reg_query(rk.RUN_KEY, "Tavelink") == ("REG_SZ", rk.ALL_USERS_FOLDER + r"\Tavelink.lnk")

        # Silently, over the running old copy.
        p = harness.start_tavelink(s, old, cwd=s.drive_c)
        p.wait_for_line(r"^TRAY: state=")
        assert rk.run_setup(s, setup) == 0
        assert p.wait(30) == 0
        folder = rk.default_folder(s)
        one_install(s, folder)
        assert (old / "Tavelink.exe").exists() and s.reg_key_exists(rk.ALL_USERS_KEY)
        new = rk.unix_path(s, folder)
        assert (new / "KeyTable").read_bytes() == keys
        assert b"contrastlow=44" in (new / "TavelinkCFG.ini").read_bytes()

        # Through the wizard: asked, and the old install removed.
        wizard = s.run(s.drive_c / "setup" / setup.name, [])
        # The question's texts fit (label_fit.py's rule, as the wizard's pages).
        rk.wait_for_page(s, title, r"installed for all users", timeout=180)
        print(f"figure: fit 96 DPI, the all-users question: {rk.check_fit(s, title, 'the all-users question')} "
              "controls", flush=True)
        rk.click_through(s, title, [
            (r"installed for all users", rk.YES), (r"License Agreement", rk.NEXT),
            (r"already installed", rk.NEXT), (r"Choose Components", rk.NEXT), (r"ctrl_tcp address", rk.NEXT),
            (r"Completing", 1203),  # "Start Tavelink now": not this time
            (r"Completing", rk.NEXT)])
        assert wizard.wait(30) == 0
        assert not old.exists(), sorted(str(p) for p in old.rglob("*"))
        assert not s.reg_key_exists(rk.ALL_USERS_KEY)
        one_install(s, folder)


if __name__ == "__main__":
    harness.main(test)
