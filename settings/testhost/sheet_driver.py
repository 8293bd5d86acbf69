"""Driving the settings sheet under Wine as a user would, for the Wine tests.

SheetDriver works on a running program that shows the sheet (SettingsHost.exe
or Tavelink.exe): it finds the sheet's X window, clicks tabs and controls at
positions taken from a layout (pixels from the sheet window's top left
corner, as SettingsHost prints them), drags sliders, picks list entries and
types into the file chooser. Also: a PulseAudio daemon with null sinks, which
gives Wine real mixer devices.

Python 3 standard library only.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "wine"))
import harness  # noqa: E402

HOST_CLASS = "TavelinkSettingsHost"
WM_APP_REQUEST = 0x8001
SHEET_TITLE = "Tavelink Console"

# Host requests (see settings_host_win.cpp).
(SHOW, VOLUME_UP, VOLUME_DOWN, CONTRAST, MUTE, LANGUAGE, DEVICE_UP, DEVICE_DOWN, FIRMWARE, STATE, EXIT, LAYOUT,
 WATCH_VOLUME, PAGE, SIP_STATE, UNPROTECT) = range(1, 17)

OK, CANCEL, APPLY, HELP = 1, 2, 0x3021, 9


def repair_user_folders(session):
    """Replaces the prefix's user folders that are links to a folder which no
    longer exists (a copied prefix keeps links to the HOME of the session that
    booted it) by real folders: the shell's desktop folder, and with it every
    file chooser, needs them."""
    for link in (session.drive_c / "users").glob("*/*"):
        if link.is_symlink() and not link.exists():
            link.unlink()
            link.mkdir()


def install_host(session, folder):
    """Copies SettingsHost.exe beside Kelvaro.dll in the installed folder."""
    host = pathlib.Path(folder) / "SettingsHost.exe"
    shutil.copy(pathlib.Path(folder) / "testing" / "SettingsHost.exe", host)
    return host


class Host:
    """A running SettingsHost.exe and its requests."""

    def __init__(self, session, folder, env=None):
        self.session = session
        self.folder = pathlib.Path(folder)
        repair_user_folders(session)
        self.process = session.run(install_host(session, folder), cwd=folder, env=env, name="SettingsHost")
        self.process.wait_for_line(r"^HOST: ready", timeout=90)

    def request(self, code, arg=0, timeout=30):
        mark = self.process.mark()
        helper = self.folder / "testing" / "PostMessage.exe"
        rc, _ = self.session.run_sync(helper, [HOST_CLASS, WM_APP_REQUEST, code, arg], timeout=60)
        assert rc == 0, f"request {code} could not be posted"
        self.process.wait_for_line(rf"^HOST: done {code}$", start=mark, timeout=timeout)
        return mark

    def state(self):
        mark = self.request(STATE)
        line = self.process.find_lines(r"^STATE: (.*)$", start=mark)[-1].group(1)
        values = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line))
        return {k: v.strip('"') for k, v in values.items()}

    def layout(self):
        mark = self.request(LAYOUT)
        return parse_layout(self.process.lines[mark:])

    def page(self, index):
        """Selects page `index`; returns its client size (width, height) and
        its visible controls [(id, x, y, width, height, class, needed width,
        needed height)], in pixels from the client area's top left corner;
        the needs are the room the control's label takes (0 0 for a control
        without one)."""
        mark = self.request(PAGE, index)
        size, ctrls = None, []
        for line in self.process.lines[mark:]:
            m = re.match(r"^PAGE: \d+ client (\d+) (\d+)$", line)
            if m:
                size = (int(m.group(1)), int(m.group(2)))
            m = re.match(r"^PAGE: ctrl (-?\d+) (-?\d+) (-?\d+) (\d+) (\d+) (\S+) needs (\d+) (\d+)$", line)
            if m:
                ctrls.append(tuple(map(int, m.groups()[:5])) + (m.group(6), int(m.group(7)), int(m.group(8))))
            if line.startswith("PAGE: end"):
                break
        return size, ctrls

    def exit(self):
        helper = self.folder / "testing" / "PostMessage.exe"
        self.session.run_sync(helper, [HOST_CLASS, WM_APP_REQUEST, EXIT, 0], timeout=60)
        return self.process.wait(30)


def parse_layout(lines):
    layout = {"tabs": [], "ctrls": {}}
    for line in lines:
        m = re.match(r"^LAYOUT: sheet (-?\d+) (-?\d+) (\d+) (\d+) client (\d+) (\d+)", line)
        if m:
            layout["sheet"] = tuple(map(int, m.groups()[:4]))
            layout["client"] = tuple(map(int, m.groups()[4:]))
        m = re.match(r'^LAYOUT: tab (\d+) (-?\d+) (-?\d+) (\d+) (\d+) "(.*)"$', line)
        if m:
            layout["tabs"].append(tuple(map(int, m.groups()[1:5])))
            layout.setdefault("titles", []).append(m.group(6))
        m = re.match(r'^LAYOUT: ctrl (-?\d+) (-?\d+) (-?\d+) (\d+) (\d+) (\S+) "(.*)" "(.*)"$', line)
        if m:
            cid = int(m.group(1))
            layout["ctrls"].setdefault(cid, tuple(map(int, m.groups()[1:5])) + (m.group(6),))
            layout.setdefault("values", {}).setdefault(cid, m.group(7))
            layout.setdefault("texts", {}).setdefault(cid, m.group(8))
        if line.startswith("LAYOUT: end"):
            break
    return layout


class SheetDriver:
    """Mouse and keyboard on the sheet, at positions of a layout."""

    def __init__(self, session, layout_source):
        self.session = session
        self.layout_source = layout_source  # callable -> layout of the visible page
        self.layout = None
        self.page = None  # the page the last tab() selected

    def refresh(self):
        self.layout = self.layout_source()
        return self.layout

    def visible(self):
        return bool(self.session.find_windows(name=f"^{SHEET_TITLE}$", only_visible=True))

    def point(self, cid, fx=0.5, fy=0.5):
        x, y, w, h, _ = self.layout["ctrls"][cid]
        sx, sy = self.layout["sheet"][:2]
        return sx + x + int(w * fx), sy + y + int(h * fy)

    # click, press_release and drag return once the input is made, not once
    # the program has handled it: input is handled in the order it is made,
    # so the caller waits for the effect it checks (a registry value, the
    # host's state, a trace line, a window), and input that follows needs no
    # wait. tab, choose and type_into_chooser wait for what they show.

    def click(self, cid, fx=0.5, fy=0.5):
        x, y = self.point(cid, fx, fy)
        self.session.click_at(x, y)

    def press_release(self, cid, fx=0.5, fy=0.5):
        """Mouse down and up on a control as two separate steps."""
        x, y = self.point(cid, fx, fy)
        self.session.move_to(x, y)
        self.session.xdotool("mousedown", 1)
        self.session.xdotool("mouseup", 1)

    def tab(self, index):
        """Selects page `index` and returns its layout once the sheet shows
        it. There is no host to ask here (gui_wait.Sheet asks one), so the
        screen tells: the sheet's picture changes (when another page is
        selected) and then stays."""
        x, y, w, h = self.layout["tabs"][index]
        sx, sy = self.layout["sheet"][:2]
        before = self.picture() if self.page not in (None, index) else None
        self.session.click_at(sx + x + w // 2, sy + y + h // 2)
        self.wait_drawn(before)
        self.page = index
        return self.refresh()

    def picture(self):
        """The sheet window's pixels as the X server has them."""
        window = self.session.wait_for_window(name=f"^{SHEET_TITLE}$", timeout=20)[0]
        return subprocess.run(["import", "-window", str(window), "rgb:-"], env=self.session.env,
                              capture_output=True, check=True, timeout=30).stdout

    def wait_drawn(self, before=None, timeout=20):
        """Waits until the sheet's picture differs from `before` (when given)
        and two reads in a row agree."""
        last = [before]

        def settled():
            now = self.picture()
            done = now == last[0] and (before is None or now != before)
            last[0] = now
            return done
        harness.wait_until(settled, timeout=timeout, interval=0.15, what="the sheet drawn")

    def slider(self, cid):
        """(position, thumb centre x, thumb centre y) of a trackbar; the
        centre relative to the control."""
        return tuple(int(v) for v in self.layout["values"][cid].split(":"))

    def drag(self, cid, to_f, vertical=False):
        """Drags a trackbar's thumb to a fraction of the control's length."""
        _, tx, ty = self.slider(cid)
        x, y, w, h, _ = self.layout["ctrls"][cid]
        sx, sy = self.layout["sheet"][:2]
        x0, y0 = sx + x + tx, sy + y + ty
        x1, y1 = (x0, sy + y + int(h * to_f)) if vertical else (sx + x + int(w * to_f), y0)
        self.session.move_to(x0, y0)
        self.session.xdotool("mousedown", 1)
        # The trackbar has captured the mouse with the press; the motions
        # after it reach the thumb in order (Wine may merge queued ones).
        steps = 8
        for i in range(1, steps + 1):
            self.session.xdotool("mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        self.session.xdotool("mouseup", 1)

    def combo(self, cid):
        """(entry count, entry height, selected text) of a drop-down list."""
        count, height, text = self.layout["values"][cid].split(":", 2)
        return int(count), int(height), text

    def choose(self, cid, index):
        """Opens a drop-down list with a click and clicks its entry `index`
        (0 = first); the list drops below the box. The open list is a
        top-level window of its own: the entry is clicked once it is on the
        screen, and the choice is made once it has gone."""
        x, y, w, h, _ = self.layout["ctrls"][cid]
        _, step, _ = self.combo(cid)
        sx, sy = self.layout["sheet"][:2]
        before = set(self.session.find_windows(name="", only_visible=True))
        self.session.click_at(sx + x + w // 2, sy + y + h // 2)
        dropped = harness.wait_until(lambda: set(self.session.find_windows(name="", only_visible=True)) - before,
                                     timeout=20, interval=0.1, what="the drop-down list open")
        self.session.click_at(sx + x + w // 3, sy + y + h + 1 + step // 2 + index * step)
        harness.wait_until(lambda: not dropped & set(self.session.find_windows(name="", only_visible=True)),
                           timeout=20, interval=0.1, what="the drop-down list closed")

    def type_into_chooser(self, path, title="Open"):
        """Types a full path into the file chooser's name box, presses Enter
        and waits until the chooser has closed."""
        windows = self.session.wait_for_window(name=f"^{title}$", timeout=20)
        self.session.xdotool("windowfocus", "--sync", windows[0], check=False)
        self.session.xdotool("key", "--clearmodifiers", "alt+n", check=False)
        self.session.xdotool("type", "--delay", "20", path)
        self.session.xdotool("key", "Return")
        self.session.wait_no_window(name=f"^{title}$", timeout=20, what="the file chooser closed")

    def screenshot(self, path):
        """The sheet's area of the screen."""
        full = pathlib.Path(tempfile.mkdtemp()) / "full.png"
        self.session.screenshot(full)
        x, y, w, h = self.layout["sheet"]
        cx, cy = self.layout["client"]  # without the caption Wine leaves undrawn
        x, y, w, h = x + cx, y + cy, w - 2 * cx, h - cy - cx
        path = pathlib.Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["convert", str(full), "-crop", f"{w}x{h}+{max(x,0)}+{max(y,0)}", "+repage", str(path)],
                       check=True, timeout=30)
        shutil.rmtree(full.parent, ignore_errors=True)
        return path


class PulseAudio:
    """A PulseAudio daemon of the test's own with null sinks; stopped by pid."""

    def __init__(self, sinks):
        if not shutil.which("pulseaudio"):
            self.available = False
            return
        self.available = True
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="tl-pulse-"))
        os.chmod(self.dir, 0o700)
        self.env = {"XDG_RUNTIME_DIR": str(self.dir), "PULSE_SERVER": f"unix:{self.dir}/pulse/native",
                    "HOME": str(self.dir)}
        args = ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disable-shm=yes",
                "--load=module-native-protocol-unix"]
        for name, description in sinks:
            args.append(f"--load=module-null-sink sink_name={name} "
                        f"sink_properties=device.description={description}")
        env = dict(os.environ)
        env.update(self.env)
        self.popen = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and not (self.dir / "pulse" / "native").exists():
            time.sleep(0.1)
        self.available = (self.dir / "pulse" / "native").exists()

    def close(self):
        if getattr(self, "popen", None) and self.popen.poll() is None:
            self.popen.terminate()
            try:
                self.popen.wait(10)
            except subprocess.TimeoutExpired:
                self.popen.kill()
        if getattr(self, "dir", None):
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
