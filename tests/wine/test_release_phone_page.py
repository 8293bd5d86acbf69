"""The installed program's settings, as a user meets them after a silent
install (the manifest in place: the program's own sheet, not the test
host's):

- ticking AutoRun on the phone page writes the Run value "Tavelink" with
  the install folder's Tavelink.lnk, a file that exists (the installer made
  it); unticking removes it;
- screenshots of the four pages and of the tray menu go to <build>/shots/
  release/ (docs/settings/installed-*.png are copies).

Control positions come from SettingsHost.exe, which shows the same sheet
and prints where its controls are; they are moved by the distance between
the two sheets' windows."""
import copy
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "settings" / "testhost"))
import gui_wait as gw  # noqa: E402
import harness  # noqa: E402
import release_kit as rk  # noqa: E402
import sheet_driver as sd  # noqa: E402
from test_shell_tray import Tray  # noqa: E402

ID_SETTING = 32771
AUTORUN_BOX = 1115
PAGES = ["audio", "phone", "ringing", "version"]
PHONE = 1


def shots_dir():
    base = pathlib.Path(os.environ.get("TAVELINK_BINARY_DIR") or "/tmp")
    return base / "shots" / "release"


def sheet_window(s):
    windows = s.wait_for_window(name=f"^{sd.SHEET_TITLE}$", timeout=30)
    return s.window_geometry(windows[0])[:2]


def host_layouts(s, tools):
    """The host sheet's layout of every page and its window's position."""
    host = sd.Host(s, tools)
    gw.show_sheet(s, host)
    d = gw.Sheet(s, host.layout, host)
    d.refresh()
    where = sheet_window(s)
    layouts = []
    for index in range(len(PAGES)):
        layouts.append(d.tab(index))
    assert host.exit() == 0
    return layouts, where


def test():
    dest, ver = rk.package()
    with harness.Session("release-phone-page") as s:
        tools = s.install("Tools")
        layouts, host_at = host_layouts(s, tools)
        assert rk.run_setup(s, rk.setup_exe(dest, ver)) == 0
        folder = rk.default_folder(s)
        root = rk.unix_path(s, folder)
        assert s.reg_query(rk.RUN_KEY, "Tavelink") is None

        p = harness.start_tavelink(s, root, cwd=s.drive_c)
        harness.post_to_frame(s, tools, harness.WM_COMMAND, ID_SETTING)
        at = sheet_window(s)
        moved = []
        for layout in layouts:
            layout = copy.deepcopy(layout)
            x, y, w, h = layout["sheet"]
            layout["sheet"] = (x + at[0] - host_at[0], y + at[1] - host_at[1], w, h)
            moved.append(layout)
        state = {"page": 0}
        d = sd.SheetDriver(s, lambda: moved[state["page"]])
        d.refresh()
        shots = shots_dir()
        for index, name in enumerate(PAGES):
            state["page"] = index
            d.tab(index)
            d.screenshot(shots / f"installed-{name}-en.png")

        state["page"] = PHONE
        d.tab(PHONE)
        d.click(AUTORUN_BOX, fx=0.1)
        run = harness.wait_until(lambda: s.reg_query(rk.RUN_KEY, "Tavelink"), timeout=10,
                                 what="the Run value from AutoRun")
        assert run == ("REG_SZ", f'"{folder}\\Tavelink.lnk"'), run
        assert rk.unix_path(s, run[1].strip('"')).exists(), f"{run[1]} does not exist"
        assert rk.link_target(rk.unix_path(s, run[1].strip('"'))).lower() == (folder + r"\Tavelink.exe").lower()
        assert s.reg_query(harness.PROGRAM_KEY, "Autorun") == ("REG_DWORD", 1)
        d.click(AUTORUN_BOX, fx=0.1)
        harness.wait_until(lambda: s.reg_query(rk.RUN_KEY, "Tavelink") is None, timeout=10,
                           what="the Run value removed")

        # The tray menu, opened with the mouse.
        s.key("Escape")
        tray = Tray(s, p)
        x, y, w, h = tray.open_menu()
        full = s.screenshot(shots / "full.png")
        tx, ty = tray.icon_position()
        left, top = min(x, tx - 16) - 4, min(y, ty - 16) - 4
        right, bottom = max(x + w, tx + 16) + 4, max(y + h, ty + 16) + 4
        subprocess.run(["convert", str(full), "-crop", f"{right - left}x{bottom - top}+{max(left, 0)}+{max(top, 0)}",
                        "+repage", str(shots / "installed-tray-menu-en.png")], check=True, timeout=30)
        full.unlink()
        s.key("Escape")
        assert harness.exit_tavelink(s, tools, p) == 0
        for name in PAGES:
            assert (shots / f"installed-{name}-en.png").stat().st_size > 1000


if __name__ == "__main__":
    harness.main(test)
