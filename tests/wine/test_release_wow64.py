"""What only the shipped 32-bit release does on 64-bit Windows, in a 64-bit
prefix: the installer is a 32-bit program, yet its per-user install is not
redirected: the folder under %LOCALAPPDATA%\Programs and the uninstall
entry under HKCU are the same in the 32-bit and the 64-bit view, and
nothing lands in either Program Files folder or either view of HKLM; the
installed Tavelink.exe, Kelvaro.dll and Uninstall.exe are PE32 (i386)
files, and that 32-bit program starts from there and ends through Exit.
Needs 32-bit code, so a 64-bit run skips it (wine_arch)."""
import re
import struct

import harness
import release_kit as rk

KEY = rk.UNINSTALL_KEY
IMAGE_FILE_MACHINE_I386 = 0x14C


def pe_machine(path):
    data = path.read_bytes()
    offset, = struct.unpack_from("<I", data, 0x3C)
    assert data[offset:offset + 4] == b"PE\0\0", path
    return struct.unpack_from("<H", data, offset + 4)[0]


def view_has_entry(s, view):
    """Whether reg (told which view with /reg:32 or /reg:64) finds the
    uninstall entry."""
    rc, _ = s.wine_cmd("reg", "query", KEY, "/v", "DisplayVersion", f"/reg:{view}", check=False)
    return rc == 0


def program_files(s, view):
    """ProgramFilesDir as reg reads it in one view: shows that the views
    are told apart, so that an entry missing from one means something."""
    rc, out = s.wine_cmd("reg", "query", r"HKLM\Software\Microsoft\Windows\CurrentVersion", "/v",
                         "ProgramFilesDir", f"/reg:{view}", check=False)
    return out.split("REG_SZ", 1)[1].strip() if rc == 0 and "REG_SZ" in out else None


def test():
    dest, ver = rk.package()
    with harness.Session("release-wow64") as s:
        assert rk.run_setup(s, rk.setup_exe(dest, ver)) == 0
        windows_folder = rk.default_folder(s)
        folder = rk.unix_path(s, windows_folder)
        assert (folder / "Tavelink.exe").exists(), f"not installed into {windows_folder}"
        assert not any((s.drive_c / d / "Tavelink").exists() for d in ("Program Files", "Program Files (x86)"))
        for name in ("Tavelink.exe", "Kelvaro.dll", "Uninstall.exe"):
            assert pe_machine(folder / name) == IMAGE_FILE_MACHINE_I386, name
        # The views are told apart here, so an entry in both means it is not redirected.
        assert (program_files(s, 32), program_files(s, 64)) == (r"C:\Program Files (x86)", r"C:\Program Files")
        views = view_has_entry(s, 32), view_has_entry(s, 64)
        assert views == (True, True), f"the per-user entry in the 32-bit view, the 64-bit view: {views}"
        assert not rk.hklm_mentions_tavelink(s)
        assert s.reg_query(harness.PROGRAM_KEY, "TavelinkPath") == ("REG_SZ", windows_folder)

        p = harness.start_tavelink(s, folder, cwd=s.drive_c)
        p.wait_for_line("^FRAME: ProgramFolder=" + re.escape(windows_folder) + "$")
        assert harness.exit_tavelink(s, s.out_dir, p) == 0


if __name__ == "__main__":
    harness.main(test)
