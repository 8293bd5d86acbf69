"""The upgrade from 1.4.1, which installed for all users (Program Files,
an HKLM entry, administrator rights) and wrote the per-user values of
whoever ran it. The layout comes from fixtures/tavelink-1.4.1.nsi, built
here from this build's staged files; its uninstaller does what 1.4.1's did.

- a silent setup over it, with the old copy running: the copy is ended; the
  per-user install is made; the all-users one is left (a silent setup asks
  for no elevation) but no longer starts with Windows or has the Start menu:
  one Run value (quoted, the new folder), one Start-menu shortcut (the new
  program), TavelinkPath the new folder, "Autorun" kept;
- the same setup through its wizard: it asks, and on Yes runs the old
  uninstaller elevated (Wine has no UAC: it just runs); the all-users folder
  and entry are gone and the per-user install is whole afterwards."""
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


def test():
    dest, ver = rk.package()
    setup = rk.setup_exe(dest, ver)
    title = rk.setup_title(ver)
    fixture = old_setup(dest)
    with harness.Session("release-upgrade") as s:
        assert rk.run_setup(s, fixture) == 0
        old = rk.unix_path(s, rk.ALL_USERS_FOLDER)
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

        # Through the wizard: asked, and the old install removed.
        wizard = s.run(s.drive_c / "setup" / setup.name, [])
        rk.click_through(s, title, [
            (r"installed for all users", rk.YES), (r"License Agreement", rk.NEXT),
            (r"already installed", rk.NEXT), (r"Choose Components", rk.NEXT),
            (r"Completing", 1203),  # "Start Tavelink now": not this time
            (r"Completing", rk.NEXT)])
        assert wizard.wait(30) == 0
        assert not old.exists(), sorted(str(p) for p in old.rglob("*"))
        assert not s.reg_key_exists(rk.ALL_USERS_KEY)
        one_install(s, folder)


if __name__ == "__main__":
    harness.main(test)
