"""What only the shipped 32-bit release does on 64-bit Windows, in a 64-bit
prefix: the installer is a 32-bit program, so $PROGRAMFILES is the x86
folder and its uninstall entry lands in the 32-bit view of HKLM
(WOW6432Node), not the 64-bit one; the per-user settings are not
redirected; the installed Tavelink.exe and Kelvaro.dll are PE32 (i386)
files, and that 32-bit program starts from the x86 folder and ends
through Exit. Needs 32-bit code, so a 64-bit run skips it (wine_arch)."""
import struct

import harness
import release_kit as rk

KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavelink"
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
        x86_folder = rk.unix_path(s, r"C:\Program Files (x86)\Tavelink")
        assert (x86_folder / "Tavelink.exe").exists(), "not installed into Program Files (x86)"
        assert not rk.unix_path(s, r"C:\Program Files\Tavelink").exists(), "installed into the 64-bit folder"
        for name in ("Tavelink.exe", "Kelvaro.dll", "Uninstall.exe"):
            assert pe_machine(x86_folder / name) == IMAGE_FILE_MACHINE_I386, name
        assert (program_files(s, 32), program_files(s, 64)) == (r"C:\Program Files (x86)", r"C:\Program Files")
        views = view_has_entry(s, 32), view_has_entry(s, 64)
        assert views == (True, False), f"uninstall entry in the 32-bit view, the 64-bit view: {views}"
        assert s.reg_query(harness.PROGRAM_KEY, "TavelinkPath") == ("REG_SZ", r"C:\Program Files (x86)\Tavelink")

        p = harness.start_tavelink(s, x86_folder, cwd=s.drive_c)
        p.wait_for_line(r"^FRAME: ProgramFolder=C:\\Program Files \(x86\)\\Tavelink$")
        assert harness.exit_tavelink(s, s.out_dir, p) == 0


if __name__ == "__main__":
    harness.main(test)
