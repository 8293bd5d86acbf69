"""The installer as Windows users and administrators meet it, under Wine,
in a fresh prefix:

- a silent install (/S) puts every file of the release in place (the SIP
  bridge's among them, ticked on a fresh install), writes TavelinkPath, the
  uninstall entry (version in its name, icon, help link) and both
  shortcuts, the Start menu's in a Tavelink folder;
  Tavelink.lnk in the program folder names the installed Tavelink.exe and
  starting the program through it works; the installed program (real-device
  library, no handset) shows the no-handset tray state and ends through the
  tray's Exit with status 0;
- /AUTORUN=1 writes the same Run value the phone page writes;
- an upgrade over a running copy ends it through its Exit command ("Syn" and
  "Contrast" are stored), keeps the settings key and replaces the program's
  files; the user's files are kept: an edited value stays, a key or key
  line the user's copy lacks is added back (the file before kept as
  <name>.<date>.bak), a file the release adds nothing to stays byte for
  byte;
- the uninstaller ends a running copy the same way, leaves no program file,
  shortcut, Run value or uninstall entry, and keeps the settings key and the
  user's files byte for byte unless told to remove them (/REMOVESETTINGS=1);
- /START=1 starts the installed program after a silent install;
- installing into another folder removes the installation in the first
  (its own uninstaller, in place): one folder, one entry, one shortcut, and
  the Run value kept; the user's files moved with it."""
import re

import harness
import release_kit as rk
from harness import PROGRAM_KEY

# The blue badge: the start state, which stays while no handset is found.
NO_HANDSET = r"^TRAY: state=(start|no-handset) icon=133 "


def installed_files(root):
    return sorted(p.relative_to(root).as_posix() for p in root.rglob("*") if p.is_file())


def start_installed(s, folder_unix):
    """The installed program, started from elsewhere (as the Run key or a
    shortcut would): its folder comes from TavelinkPath."""
    p = harness.start_tavelink(s, folder_unix, cwd=s.drive_c)
    return p


def test():
    dest, ver = rk.package()
    setup = rk.setup_exe(dest, ver)
    # The SIP bridge too, ticked on a fresh install (test_release_sipbridge.py).
    expected = rk.default_install_files(dest, ver)
    assert "Tavelink.exe" in expected and "Kelvaro.dll" in expected, expected
    with harness.Session("release-install") as s:
        assert rk.run_setup(s, setup) == 0
        folder = rk.default_folder(s)
        root = rk.unix_path(s, folder)

        # Every file in place, nothing else but the uninstaller and the shortcut.
        assert installed_files(root) == sorted(expected + ["Tavelink.lnk", "Uninstall.exe"]), installed_files(root)
        for rel in expected:
            if rel not in rk.INSTALLER_EDITED and rel not in rk.written_at_install(dest, ver):
                assert (root / rel).read_bytes() == rk.staged_bytes(dest, ver, rel), rel
        uninstaller = rk.version_info((root / "Uninstall.exe").read_bytes())
        assert "MIT License" in uninstaller.get("LegalCopyright", ""), uninstaller
        # Per user, with no elevation: neither the setup nor its uninstaller
        # asks for it, and nothing lands under HKLM or in Program Files.
        assert rk.execution_level(setup.read_bytes()) == "asInvoker"
        assert rk.execution_level((root / "Uninstall.exe").read_bytes()) == "asInvoker"
        assert rk.hklm_mentions_tavelink(s) == []
        assert not any((s.drive_c / d / "Tavelink").exists() for d in ("Program Files", "Program Files (x86)"))
        assert s.reg_query(PROGRAM_KEY, "TavelinkPath") == ("REG_SZ", folder)
        full = rk.version_info(setup.read_bytes())["FileVersion"]
        assert full.startswith(ver + ".") and s.reg_query(rk.UNINSTALL_KEY, "DisplayVersion") == ("REG_SZ", full)
        assert s.reg_query(rk.UNINSTALL_KEY, "DisplayIcon") == ("REG_SZ", folder + r"\Tavelink.exe,0")
        assert s.reg_query(rk.UNINSTALL_KEY, "UninstallString") == ("REG_SZ", f'"{folder}\\Uninstall.exe"')
        # Every build its own name: in the setup's file name and the entry.
        assert setup.name == f"Tavelink-{full}-setup.exe" or setup.name == f"Tavelink-{full}-win64-setup.exe"
        assert s.reg_query(rk.UNINSTALL_KEY, "DisplayName") == ("REG_SZ", f"Tavelink {full}")
        assert s.reg_query(rk.UNINSTALL_KEY, "HelpLink") == ("REG_SZ", folder + r"\User Guide.html")
        commit = rk.version_info(setup.read_bytes()).get("Commit")
        assert commit and s.reg_query(rk.UNINSTALL_KEY, "Commit") == ("REG_SZ", commit), commit
        # No Run value unless asked for.
        assert s.reg_query(rk.RUN_KEY, "Tavelink") is None
        assert rk.link_target(root / "Tavelink.lnk").lower() == (folder + r"\Tavelink.exe").lower()
        menu_link = rk.start_menu_link(s)
        assert menu_link is not None, "no Start-menu shortcut"
        assert rk.link_target(menu_link).lower() == (folder + r"\Tavelink.exe").lower()
        guide_link = menu_link.with_name("Tavelink User Guide.lnk")
        assert rk.link_target(guide_link).lower() == (folder + r"\User Guide.html").lower()

        # Started through Tavelink.lnk (what the Run value starts).
        s.wine_cmd("start", folder + r"\Tavelink.lnk", check=False, timeout=60)
        harness.wait_until(lambda: rk.frame_running(s), timeout=60, what="Tavelink started through its shortcut")
        s.reg_delete(PROGRAM_KEY, "Syn")
        s.reg_delete(PROGRAM_KEY, "Contrast")
        assert harness.post_to_frame(s, s.out_dir, harness.WM_COMMAND, harness.ID_EXIT) == 0
        harness.wait_until(lambda: s.reg_query(PROGRAM_KEY, "Contrast") is not None, timeout=30,
                           what="Contrast stored by Exit")
        harness.wait_until(lambda: not rk.frame_running(s), timeout=30, what="the shortcut's program ended")

        # The installed program: the real-device library finds no handset.
        p = start_installed(s, root)
        p.wait_for_line("^FRAME: ProgramFolder=" + re.escape(folder) + "$")
        p.wait_for_line(NO_HANDSET)
        # The first search for the handset has ended (its reason is traced
        # once); the later ones find the same nothing.
        p.wait_for_line(r"^HID: no handset interface ")
        assert not p.find_lines(r"^TRAY: state=(connected|no-skype)"), p.output
        assert not p.find_lines(r"KELVARO|emulator"), p.output
        assert harness.exit_tavelink(s, s.out_dir, p) == 0

        # Upgrade (AutoRun asked for) over a running copy, with settings.
        s.reg_add(PROGRAM_KEY, "Language", 1, "REG_DWORD")
        s.reg_add(PROGRAM_KEY, "MusicPath", r"C:\ring.wav")
        p = start_installed(s, root)
        p.wait_for_line(NO_HANDSET)
        s.reg_delete(PROGRAM_KEY, "Syn")
        s.reg_delete(PROGRAM_KEY, "Contrast")
        # The user's files: a value changed and a key taken out of the INI, a
        # key line changed and one taken out of the key table, a line added
        # to the bridge's settings.
        cfg = (root / "TavelinkCFG.ini").read_bytes()
        nl = b"\r\n" if b"\r\n" in cfg else b"\n"
        assert b"contrastlow=32" + nl in cfg and b"ringer=Windows Default Device" + nl in cfg
        cfg = cfg.replace(b"contrastlow=32", b"contrastlow=40").replace(b"ringer=Windows Default Device" + nl, b"")
        (root / "TavelinkCFG.ini").write_bytes(cfg)
        keys = (root / "KeyTable").read_bytes()
        key_nl = b"\r\n" if b"\r\n" in keys else b"\n"
        assert b"0x31 0x07 ;1" + key_nl in keys and b"0x2B 0x1A ;+" + key_nl in keys
        keys = keys.replace(b"0x31 0x07 ;1", b"0x31 0x08 ;1 my way").replace(b"0x2B 0x1A ;+" + key_nl, b"")
        (root / "KeyTable").write_bytes(keys)
        with open(root / "bridge" / "TavelinkSipBridge.ini", "ab") as f:
            f.write(b"[AudioOut]\r\nMy Speakers=winwave,My Speakers\r\n")
        bridge_ini = (root / "bridge" / "TavelinkSipBridge.ini").read_bytes()
        assert rk.run_setup(s, setup, ["/S", "/AUTORUN=1"]) == 0
        assert p.wait(30) == 0, "the running copy did not end with status 0"
        assert s.reg_query(PROGRAM_KEY, "Syn") == ("REG_DWORD", 0)
        assert s.reg_query(PROGRAM_KEY, "Contrast") is not None
        assert s.reg_query(PROGRAM_KEY, "Language") == ("REG_DWORD", 1)
        assert s.reg_query(PROGRAM_KEY, "MusicPath") == ("REG_SZ", r"C:\ring.wav")
        merged = (root / "TavelinkCFG.ini").read_text()
        assert "contrastlow=40" in merged and re.search(r"(?m)^ringer=Windows Default Device", merged), merged
        merged_keys = (root / "KeyTable").read_bytes()
        assert merged_keys.startswith(keys) and merged_keys[len(keys):] == b"0x2B 0x1A ;+" + key_nl, merged_keys[-80:]
        backups = sorted(p.name for p in root.glob("*.bak"))
        assert len(backups) == 2 and all(re.fullmatch(r"(TavelinkCFG\.ini|KeyTable)\.\d{4}-\d\d-\d\d\.bak", b)
                                         for b in backups), backups
        assert (root / backups[0]).read_bytes() == keys and (root / backups[1]).read_bytes() == cfg, backups
        assert (root / "bridge" / "TavelinkSipBridge.ini").read_bytes() == bridge_ini
        print(f"figure: merged on upgrade: {backups}", flush=True)
        run = s.reg_query(rk.RUN_KEY, "Tavelink")
        assert run == ("REG_SZ", f'"{folder}\\Tavelink.lnk"'), run
        assert rk.unix_path(s, run[1].strip('"')).exists()
        assert s.reg_query(PROGRAM_KEY, "Autorun") == ("REG_DWORD", 1)
        # An upgrade without the option keeps the choice, and rewrites an
        # unquoted value (what 1.4.1 wrote) quoted.
        s.reg_add(rk.RUN_KEY, "Tavelink", folder + r"\Tavelink.lnk")
        assert rk.run_setup(s, setup) == 0
        assert s.reg_query(rk.RUN_KEY, "Tavelink") == run

        # Uninstall with the program running: it ends through Exit; the
        # settings key stays.
        p = start_installed(s, root)
        p.wait_for_line(NO_HANDSET)
        s.reg_delete(PROGRAM_KEY, "Contrast")
        users = rk.user_files(root)
        kept = sorted(list(users) + [p.relative_to(root).as_posix() for p in root.glob("*.bak")])
        rk.run_uninstall(s, folder)
        assert p.wait(30) == 0
        assert s.reg_query(PROGRAM_KEY, "Contrast") is not None
        assert installed_files(root) == kept, installed_files(root)
        assert rk.user_files(root) == users
        assert rk.start_menu_link(s) is None and not guide_link.exists()
        assert s.reg_query(rk.RUN_KEY, "Tavelink") is None
        assert s.reg_query(PROGRAM_KEY, "Language") == ("REG_DWORD", 1)
        assert s.reg_query(PROGRAM_KEY, "TavelinkPath") is None

        # Installed again, started by the setup (/START=1), and removed with
        # the settings while it runs.
        assert rk.run_setup(s, setup, ["/S", "/AUTORUN=1", "/START=1"]) == 0
        assert s.reg_query(PROGRAM_KEY, "Language") == ("REG_DWORD", 1)
        assert rk.user_files(root) == users, "the files the uninstall left are not the ones taken up again"
        harness.wait_until(lambda: rk.frame_running(s), timeout=60, what="Tavelink started by the setup")
        rk.run_uninstall(s, folder, ["/S", "/REMOVESETTINGS=1"])
        assert not rk.frame_running(s)
        assert not root.exists()
        assert not s.reg_key_exists(PROGRAM_KEY)
        assert s.reg_query(rk.RUN_KEY, "Tavelink") is None

        # Installed, then installed into another folder: the first folder's
        # installation is removed; one folder, one entry, one shortcut.
        assert rk.run_setup(s, setup, ["/S", "/AUTORUN=1"]) == 0
        (root / "KeyTable").write_bytes(merged_keys)  # the user's edit, nothing to merge
        users = rk.user_files(root)
        elsewhere = r"C:\Elsewhere\Tavelink"
        assert rk.run_setup(s, setup, ["/S"], folder=elsewhere) == 0
        assert not root.exists(), installed_files(root)
        moved = rk.unix_path(s, elsewhere)
        assert installed_files(moved) == sorted(expected + ["Tavelink.lnk", "Uninstall.exe"]), installed_files(moved)
        moved_users = rk.user_files(moved)
        for rel, data in users.items():
            # Start= and Config= follow the shipped baresip to its new folder.
            if not (rk.baresip_shipped(dest, ver) and rel in rk.INSTALLER_EDITED):
                assert moved_users.get(rel) == data, rel
        assert s.reg_query(rk.UNINSTALL_KEY, "InstallLocation") == ("REG_SZ", elsewhere)
        assert s.reg_query(PROGRAM_KEY, "TavelinkPath") == ("REG_SZ", elsewhere)
        assert rk.link_target(rk.start_menu_link(s)).lower() == (elsewhere + r"\Tavelink.exe").lower()
        assert s.reg_query(rk.RUN_KEY, "Tavelink") == ("REG_SZ", f'"{elsewhere}\\Tavelink.lnk"')
        moved_users = rk.user_files(moved)
        rk.run_uninstall(s, elsewhere)
        assert installed_files(moved) == sorted(moved_users), installed_files(moved)
        assert rk.user_files(moved) == moved_users


if __name__ == "__main__":
    harness.main(test)
