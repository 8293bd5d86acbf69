"""The installer given awkward folders and a busy machine, silently, under
Wine:

- a folder with spaces and characters beyond ASCII: installed there,
  TavelinkPath names it, and the program started from elsewhere finds its
  files there and ends through Exit with status 0;
- installing while the handset emulator and the Skype simulator run: the
  installation completes and leaves both running (they are not Tavelink);
- folders that cannot be written (a path through a file; a drive that takes
  no new folders) and a path too long for the program: exit status 2,
  nothing installed (no file, no TavelinkPath, no shortcut, no uninstall
  entry), and no default folder used instead;
- a second setup, or an uninstaller, while a setup's wizard is open: it
  ends with status 2 and changes nothing;
- a newer version installed: the setup refuses (status 2, nothing changed;
  the wizard says what to do instead) unless /ALLOWDOWNGRADE=1 is given;
  the entry then names this version and the user's key table is kept;
- a running copy that does not answer: the silent setup ends with status 2,
  the wizard names Task Manager and its Retry goes on once the copy is gone."""
import os
import re

import harness
import handset_emu
import release_kit as rk
import skype_sim
from harness import PROGRAM_KEY


def nothing_installed(s):
    assert s.reg_query(PROGRAM_KEY, "TavelinkPath") is None
    assert not s.reg_key_exists(rk.UNINSTALL_KEY)
    assert rk.start_menu_link(s) is None
    assert not rk.unix_path(s, rk.default_folder(s)).exists()


RETRY = 4  # a message box's Retry (IDRETRY)


def open_wizard(s, setup, ver):
    """A setup's wizard, open on its first page."""
    wizard = s.run(setup, [])
    s.wait_for_window(name=f"^{re.escape(rk.setup_title(ver))}", timeout=60)
    return wizard


def close_wizard(s, wizard, ver):
    wizard.kill()
    harness.wait_until(lambda: not s.find_windows(name=f"^{re.escape(rk.setup_title(ver))}"), timeout=30,
                       what="the wizard gone")


def test():
    dest, ver = rk.package()
    setup = rk.setup_exe(dest, ver)
    with harness.Session("release-bad-input") as s:
        # Unwritable or unusable folders first, while the prefix is clean.
        (s.drive_c / "blocked").write_text("a file, not a folder")
        os.symlink("/proc/self/fdinfo", s.prefix / "dosdevices" / "r:")
        cases = [r"C:\blocked\Tavelink", r"R:\Tavelink", "C:\\" + "x" * 170 + r"\Tavelink"]
        for folder in cases:
            rc = rk.run_setup(s, setup, folder=folder)
            assert rc == 2, (folder, rc)
            nothing_installed(s)
        assert (s.drive_c / "blocked").read_text() == "a file, not a folder"
        assert not s.drive_c.joinpath("x" * 170).exists()

        # A setup's wizard open on its first page: a second setup ends at once.
        wizard = open_wizard(s, setup, ver)
        assert rk.run_setup(s, setup) == 2
        nothing_installed(s)
        close_wizard(s, wizard, ver)

        # The emulator and the simulator running while the setup runs.
        tools = s.install("Tools")
        emu = handset_emu.HandsetEmu.start(s, tools)
        sim = skype_sim.start(s, tools)
        folder = "C:\\Tavelink Programme Ä ü 電話"
        assert rk.run_setup(s, setup, folder=folder) == 0
        assert emu.process.running() and sim.process.running()
        root = rk.unix_path(s, folder)
        assert (root / "Tavelink.exe").exists() and (root / "Kelvaro.dll").exists()
        assert (root / "logo" / "skype_128.bmp").exists()
        assert s.reg_query(PROGRAM_KEY, "TavelinkPath") is not None
        # The shortcut's Unicode strings name the folder. (Wine writes the
        # link's target path in the ANSI code page only, which has no 電話,
        # and so cannot start it: starting through the shortcut is tested
        # with the default folder, test_release_install.)
        link = rk.link_strings(root / "Tavelink.lnk")
        assert link["working_dir"] == folder and link["icon"] == folder + r"\Tavelink.exe", link

        # The uninstaller (run in place, to its end) refuses while the wizard
        # is open, and leaves the installation whole.
        wizard = open_wizard(s, setup, ver)
        rc = rk.run_uninstall_in_place(s, folder)
        assert rc == 2 and (root / "Tavelink.exe").exists() and s.reg_key_exists(rk.UNINSTALL_KEY), rc
        close_wizard(s, wizard, ver)

        # A newer version installed: refused, unless a downgrade is asked for.
        full = rk.version_info(setup.read_bytes())["FileVersion"]
        assert s.reg_query(rk.UNINSTALL_KEY, "DisplayVersion") == ("REG_SZ", full)
        s.reg_add(rk.UNINSTALL_KEY, "DisplayVersion", "1.5.0.1")
        (root / "KeyTable").write_bytes(b"the newer version's")
        assert rk.run_setup(s, setup) == 2
        assert (root / "KeyTable").read_bytes() == b"the newer version's"
        assert s.reg_query(rk.UNINSTALL_KEY, "DisplayVersion") == ("REG_SZ", "1.5.0.1")
        wizard = s.run(setup, [])
        title = rk.setup_title(ver)
        rk.wait_for_page(s, title, r"A newer Tavelink \(1\.5\.0\.1\)")
        said = rk.wizard_text(s, title)
        assert "uninstall Tavelink in Settings → Apps" in said and "run this setup again" in said, said
        rk.wizard_click(s, title, 1)  # OK
        assert wizard.wait(30) == 2
        assert (root / "KeyTable").read_bytes() == b"the newer version's"
        assert rk.run_setup(s, setup, ["/S", "/ALLOWDOWNGRADE=1"]) == 0
        # The user's file stays (the release's key lines added to it).
        assert (root / "KeyTable").read_bytes().startswith(b"the newer version's")
        assert [p.read_bytes() for p in root.glob("KeyTable.*.bak")] == [b"the newer version's"]
        assert s.reg_query(rk.UNINSTALL_KEY, "DisplayVersion") == ("REG_SZ", full)

        # A copy that does not answer: a silent setup gives up (status 2,
        # nothing replaced); the wizard names Task Manager and offers Retry,
        # which goes on once the copy has been ended.
        hung = s.run(s.out_dir / "testing" / "HungFrame.exe", [])
        harness.wait_until(lambda: rk.frame_running(s), timeout=30, what="the hung frame")
        (root / "KeyTable").write_bytes(rk.staged_bytes(dest, ver, "KeyTable").replace(b"0x31 0x07", b"0x31 0x0B"))
        before = (root / "KeyTable").read_bytes()
        assert rk.run_setup(s, setup) == 2
        assert (root / "KeyTable").read_bytes() == before
        title = rk.setup_title(ver)
        wizard = s.run(setup, [])
        rk.click_through(s, title, [(r"License Agreement", rk.NEXT), (r"already installed", rk.NEXT),
                                    (r"Choose Components", rk.NEXT), (r"ctrl_tcp address", rk.NEXT)])
        rk.wait_for_page(s, title, r"does not answer", timeout=90)
        assert "Task Manager" in rk.wizard_text(s, title), rk.wizard_text(s, title)
        hung.kill()
        harness.wait_until(lambda: not rk.frame_running(s), timeout=30, what="the hung frame ended")
        rk.wizard_click(s, title, RETRY)
        rk.click_through(s, title, [(r"Completing", 1203), (r"Completing", rk.NEXT)])
        assert wizard.wait(30) == 0
        assert (root / "KeyTable").read_bytes() == before  # the user's, with nothing to add

        p = harness.start_tavelink(s, root, cwd=s.drive_c)
        p.wait_for_line("^FRAME: ProgramFolder=" + re.escape(folder) + "$")
        # Its files found there: the key table and the INI's USB ids.
        p.wait_for_line(r"^SendID vid=6408 pid=5001$")
        assert harness.exit_tavelink(s, s.out_dir, p) == 0
        assert emu.process.running() and sim.process.running()


if __name__ == "__main__":
    harness.main(test)
