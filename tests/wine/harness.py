"""Wine end-to-end harness: one fresh Wine prefix and one Xvfb display per test.

Every Wine test does

    import harness
    with harness.Session("name") as s:
        folder = s.install()                  # copies the Windows output folder
        p = s.run(folder / "Tavelink.exe")    # a Windows program, stdout captured
        p.wait_for_line(r"TRAY: added")
        ...

and everything the session started (its programs, its wineserver, its Xvfb)
is stopped when the block ends, whether it ends normally or with a failure.
Nothing is stopped by name: Xvfb by its pid, Wine with `wineserver -k` under
the session's own WINEPREFIX.

Which build runs is decided once per process by wine_arch.py: the 32-bit
one from TAVELINK_WIN32_DIR where this machine runs 32-bit x86 code, else the
64-bit test build from TAVELINK_WIN64_DIR under Wine's 64-bit loader. A test
that cannot run (no such folder, no Wine, no Xvfb, or a width this machine
lacks) fails and says why. The one skip there is (exit status 77) is a test
of wine_arch.ONLY_32BIT on a 64-bit run: it needs 32-bit code by its nature,
and the line it prints names it and the reason.

A booted prefix is slow to make (wineboot takes ~10 s), so the first session
of a build directory makes a template prefix under <build>/wine-template and
every session copies it. A lock file guards the template's creation.

Python 3 standard library only.
"""

import contextlib
import fcntl
import os
import pathlib
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import wine_arch

SKIP = 77
NOT_RUN = 1
TEMPLATE_VERSION = "4"  # bump when the template's settings change


def cannot_run(reason):
    """Ends the test as failed: something it needs is missing. A test that
    did not run is never a pass, nor a quiet skip."""
    print(f"FAILED: cannot run: {reason}", flush=True)
    sys.exit(NOT_RUN)


def width():
    """The wine_arch.Choice of this process; fails the test when there is
    none (a forced width this machine cannot run, a missing Wine half)."""
    try:
        return wine_arch.current()
    except wine_arch.ArchError as e:
        cannot_run(str(e))


def _skip_if_32bit_only():
    """Decides the width as the test starts (a width that cannot run fails
    it at once). A test of wine_arch.ONLY_32BIT, on a 64-bit run, ends here
    as skipped, with one line naming it and the reason."""
    choice = width()
    name = pathlib.Path(sys.argv[0]).stem
    reason = wine_arch.ONLY_32BIT.get(name)
    if reason and choice.arch != "x86":
        print(f"SKIPPED: {name} needs 32-bit code: {reason} ({choice.line})", flush=True)
        sys.exit(SKIP)


def windows_dir():
    """The output folder of the Windows build the width asks for."""
    variable = width().out_variable
    value = os.environ.get(variable, "")
    if not value:
        cannot_run(f"{variable} is not set ({width().line})")
    path = pathlib.Path(value)
    if not (path / "Tavelink.exe").exists() and not any(path.glob("*.exe")):
        cannot_run(f"no Windows build in {path} ({variable}; {width().line})")
    return path


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


_SHARED_FOLDERS = tuple(os.path.join("drive_c", "windows", d) + os.sep
                        for d in ("system32", "syswow64", "winsxs"))


def _wine_version():
    out = subprocess.run([width().loader, "--version"], capture_output=True, text=True).stdout.strip()
    return re.sub(r"[^A-Za-z0-9.]+", "_", out) or "unknown"


def _require_tools():
    for tool in (width().loader, "wineserver", "Xvfb"):
        if not shutil.which(tool):
            cannot_run(f"{tool} is not installed")


class WinProcess:
    """A Windows program running under the session's Wine.

    Its standard output (and standard error) is read line by line on a thread
    into `lines`; tests wait on it with wait_for_line."""

    def __init__(self, popen, name):
        self.popen = popen
        self.name = name
        self.lines = []
        self._cond = threading.Condition()
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in iter(self.popen.stdout.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if os.environ.get("TAVELINK_HARNESS_ECHO"):
                print(f"[{self.name}] {line}", flush=True)
            with self._cond:
                self.lines.append(line)
                self._cond.notify_all()
        with self._cond:
            self._closed = True
            self._cond.notify_all()

    @property
    def output(self):
        with self._cond:
            return "\n".join(self.lines)

    def find_lines(self, regex, start=0):
        """Every match of `regex` in the lines from index `start` on."""
        pattern = re.compile(regex)
        with self._cond:
            return [m for m in (pattern.search(l) for l in self.lines[start:]) if m]

    def _wait_index(self, regex, timeout, start):
        pattern = re.compile(regex)
        deadline = time.monotonic() + timeout
        index = start
        with self._cond:
            while True:
                while index < len(self.lines):
                    m = pattern.search(self.lines[index])
                    index += 1
                    if m:
                        return index - 1, m
                if self._closed:
                    raise AssertionError(f"{self.name} ended without a line matching {regex!r}; "
                                         f"output:\n{self.tail()}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no line matching {regex!r} from {self.name} within "
                                         f"{timeout} s; output:\n{self.tail()}")
                self._cond.wait(left)

    def wait_for_line(self, regex, timeout=30, start=0):
        """Waits until a line from index `start` on matches `regex`; returns the
        match. Fails (AssertionError) on timeout or when the program's output
        ends first."""
        return self._wait_index(regex, timeout, start)[1]

    def wait_for_mark(self, regex, timeout=30, start=0):
        """As wait_for_line, but returns the index just past the matching
        line: a mark for later waits and the end of an assert_no_line span."""
        return self._wait_index(regex, timeout, start)[0] + 1

    def wait_for_count(self, regex, count, timeout=30, start=0):
        """Waits until `count` lines from index `start` on match `regex`;
        returns all the matches found by then."""
        def enough():
            found = self.find_lines(regex, start)
            return found if len(found) >= count else None
        return wait_until(enough, timeout=timeout, interval=0.1,
                          what=f"{count} lines matching {regex!r} from {self.name}", detail=self.tail)

    def assert_no_line(self, regex, start=0, end=None, what=None):
        """Fails when a line from index `start` up to (not including) `end`
        matches `regex`."""
        pattern = re.compile(regex)
        with self._cond:
            span = self.lines[start:end]
        hits = [l for l in span if pattern.search(l)]
        if hits:
            raise AssertionError(f"{what or 'unexpected lines'} from {self.name} ({regex!r}): {hits}")

    def mark(self):
        """The index of the next line, for wait_for_line(start=...)."""
        with self._cond:
            return len(self.lines)

    def tail(self, n=40):
        return "\n".join(self.lines[-n:])

    def wait(self, timeout=30):
        """Waits for the program to end and returns its exit status."""
        try:
            rc = self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.name} still running after {timeout} s; output:\n{self.tail()}")
        self._reader.join(5)
        return rc

    def running(self):
        return self.popen.poll() is None

    def kill(self):
        if self.popen.poll() is None:
            self.popen.kill()
            try:
                self.popen.wait(10)
            except subprocess.TimeoutExpired:
                pass


class Session:
    """A Wine prefix and an X display of the test's own; use as a context
    manager (teardown runs on any failure)."""

    def __init__(self, name="test", display=True, screen="1024x768x24", dpi=None):
        _require_tools()
        self.name = name
        # The system DPI of the session (Wine's LogPixels); None: Wine's 96.
        self.dpi = dpi
        self.width = width()
        self.wine = self.width.loader
        self.out_dir = windows_dir()
        self.want_display = display
        self.screen = screen
        self.root = None
        self.prefix = None
        self.env = None
        self.xvfb = None
        self.display = None
        self.processes = []

    # ------------------------------------------------------------ lifetime
    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix=f"tavelink-{self.name}-"))
        self.prefix = self.root / "prefix"
        env = dict(os.environ)
        env.update({
            "WINEPREFIX": str(self.prefix),
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            # No Mono/Gecko installer dialogs while booting.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "HOME": str(self.root),
            "XDG_RUNTIME_DIR": str(self.root / "xdg"),
            "LC_ALL": "C.UTF-8",
        })
        env.pop("DISPLAY", None)
        (self.root / "xdg").mkdir(mode=0o700)
        self.env = env
        if self.want_display:
            self._start_xvfb()
        self._make_prefix()
        # A persistent wineserver keeps Wine's own services running between
        # the session's programs, so each later `wine` starts in a fraction
        # of the time. `wineserver -k` in close() ends it.
        # Its output (an object dump when it is told to end) is Wine's own
        # business, not the test's.
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=30, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Wine's own services start with the first program and stay; they
        # inherit that program's standard handles, so the first program is a
        # silent one whose output goes nowhere (a test's pipe would otherwise
        # stay open for as long as the services run).
        subprocess.run([self.wine, "cmd", "/c", "exit"], env=self.env, timeout=120, check=False,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.dpi is not None:
            self._set_dpi(self.dpi)

    def _set_dpi(self, dpi):
        """Sets the system DPI. Every Wine process reads it when it starts,
        Wine's own services included, so the wineserver that runs them is
        started again."""
        self.wine_cmd("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                      str(dpi), "/f")
        for args in (["-k"], ["-w"], ["-p"]):
            subprocess.run(["wineserver", *args], env=self.env, timeout=60, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([self.wine, "cmd", "/c", "exit"], env=self.env, timeout=120, check=False,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen, "-nolisten", "tcp",
             "-auth", "/dev/null"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        with os.fdopen(read_fd, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = pipe.read(16)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            raise RuntimeError("Xvfb did not report a display number")
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display

    def _template_dir(self):
        base = os.environ.get("TAVELINK_BINARY_DIR")
        if base:
            return pathlib.Path(base) / "wine-template"
        return self.out_dir.parent / "wine-template"

    def _make_prefix(self):
        template = self._template_dir()
        template.mkdir(parents=True, exist_ok=True)
        ready = template / f"prefix-v{TEMPLATE_VERSION}-{self.width.arch}-{_wine_version()}"
        with open(template / "lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not (ready / ".ready").exists():
                self._boot_template(ready)
        # Symlinks (dosdevices) are copied as links; they are relative or
        # point at / and stay valid. The system folders (over 1 GB of DLLs
        # that Wine only rewrites when its version changes, and the template's
        # name carries that version) are hard-linked; everything else, the
        # registry above all, is copied.
        def link_or_copy(src, dst):
            rel = os.path.relpath(src, ready)
            if rel.startswith(_SHARED_FOLDERS):
                try:
                    os.link(src, dst)
                    return dst
                except OSError:
                    pass
            return shutil.copy2(src, dst)

        shutil.copytree(ready, self.prefix, symlinks=True, copy_function=link_or_copy)

    def _boot_template(self, ready):
        work = ready.with_name(ready.name + ".tmp")
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(ready, ignore_errors=True)
        env = dict(self.env, WINEPREFIX=str(work))
        # `wineboot` is a script that starts `wine`, which tries the 32-bit
        # loader first; the width's own loader boots the prefix.
        subprocess.run([self.wine, "wineboot.exe", "-i"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=180, check=False)
        settings = [
            # The LCD font: Unifont stands in for SimSun.
            ["HKCU\\Software\\Wine\\Fonts\\Replacements", "/v", "simsun", "/d", "Unifont"],
            # A crashing program ends; no crash dialog waits for a click.
            ["HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDebugger", "/t", "REG_DWORD", "/d", "0"],
        ]
        for args in settings:
            # Right after wineboot a heavily loaded machine sometimes answers
            # the first registry write with a failure; it goes through when
            # asked again.
            for attempt in range(5):
                done = subprocess.run([self.wine, "reg", "add", *args, "/f"], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, timeout=120, check=False)
                if done.returncode == 0:
                    break
                time.sleep(1 + attempt)
            else:
                raise RuntimeError(f"wine reg add {args[0]} failed in the template prefix")
        subprocess.run(["wineserver", "-w"], env=env, timeout=120, check=False)
        # The user's folders (Desktop, Documents ...) are links to the HOME of
        # the booting session, which is gone by the time a copy is used; the
        # shell, and every file chooser with it, needs them as real folders.
        for link in (work / "drive_c" / "users").glob("*/*"):
            if link.is_symlink():
                link.unlink()
                link.mkdir()
        (work / ".ready").write_text("booted\n")
        work.rename(ready)

    def close(self):
        for p in self.processes:
            p.kill()
        if self.env is not None and self.prefix is not None and self.prefix.exists():
            with contextlib.suppress(Exception):
                subprocess.run(["wineserver", "-k"], env=self.env, timeout=30,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with contextlib.suppress(Exception):
                subprocess.run(["wineserver", "-w"], env=self.env, timeout=30,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait(10)
        self.xvfb = None
        if self.root is not None and not os.environ.get("TAVELINK_KEEP_PREFIX"):
            shutil.rmtree(self.root, ignore_errors=True)

    # ----------------------------------------------------------- file system
    @property
    def drive_c(self):
        return self.prefix / "drive_c"

    def install(self, folder="Tavelink", source=None, kelvaro="emulator"):
        """Copies the Windows output folder (or `source`) to C:\\<folder>;
        returns the Unix path of the copy.

        The output folder's own Kelvaro.dll is the real-device build; the copy
        gets the build named by `kelvaro` beside the program: "emulator" (the
        default: the tests drive the handset emulator) or "real". With a
        `source` folder and no `kelvaro` of its own, the copy is left as it
        is."""
        dest = self.drive_c / folder
        shutil.copytree(source or self.out_dir, dest, dirs_exist_ok=True)
        if source is None and kelvaro:
            library = self.out_dir / "kelvaro" / kelvaro / "Kelvaro.dll"
            if not library.exists():
                raise AssertionError(f"no {kelvaro} build of Kelvaro.dll in {self.out_dir}")
            shutil.copy(library, dest / "Kelvaro.dll")
        return dest

    def win_path(self, unix_path):
        """C:\\... for a path under drive_c, else Z:\\..."""
        p = pathlib.Path(unix_path).resolve()
        try:
            rel = p.relative_to(self.drive_c.resolve())
            return "C:\\" + str(rel).replace("/", "\\") if str(rel) != "." else "C:\\"
        except ValueError:
            return "Z:" + str(p).replace("/", "\\")

    # -------------------------------------------------------------- programs
    def run(self, exe, args=(), cwd=None, env=None, name=None):
        """Starts a Windows program (Unix path of the .exe, or a Windows path)
        under this session's Wine; returns a WinProcess. The working directory
        is `cwd` (Unix path) or the program's folder."""
        exe = str(exe)
        if cwd is None and not re.match(r"^[A-Za-z]:\\", exe):
            cwd = pathlib.Path(exe).parent
        full_env = dict(self.env)
        if env:
            full_env.update(env)
        popen = subprocess.Popen([self.wine, exe, *map(str, args)], env=full_env, cwd=cwd,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        process = WinProcess(popen, name or pathlib.PureWindowsPath(exe).name)
        self.processes.append(process)
        return process

    def run_sync(self, exe, args=(), cwd=None, env=None, timeout=60):
        """Runs a program to its end; returns (exit status, output)."""
        p = self.run(exe, args, cwd=cwd, env=env)
        rc = p.wait(timeout)
        return rc, p.output

    def wine_cmd(self, *args, timeout=120, check=True):
        """Runs `wine <args>` (a built-in program such as reg) to its end,
        with the width's own loader: a 64-bit run's reg sees the 64-bit
        registry view, as the 64-bit program does."""
        # Output through a file, not a pipe: a process the command leaves
        # behind cannot keep the reader waiting.
        with tempfile.TemporaryFile() as out_file:
            result = subprocess.run([self.wine, *args], env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=out_file, stderr=subprocess.STDOUT, timeout=timeout)
            out_file.seek(0)
            out = out_file.read().decode("utf-8", "replace")
        if check and result.returncode != 0:
            raise AssertionError(f"wine {' '.join(args)} failed ({result.returncode}): {out}")
        return result.returncode, out

    # -------------------------------------------------------------- registry
    def reg_add(self, key, name, data, kind="REG_SZ"):
        """reg add KEY /v NAME /t KIND /d DATA /f (DWORDs as numbers)."""
        self.wine_cmd("reg", "add", key, "/v", name, "/t", kind, "/d", str(data), "/f")

    def reg_add_key(self, key):
        self.wine_cmd("reg", "add", key, "/f")

    def reg_query(self, key, name):
        """(type, value) of a value, or None when it (or the key) is absent.
        DWORDs come back as int, strings as str."""
        rc, out = self.wine_cmd("reg", "query", key, "/v", name, check=False)
        if rc != 0:
            return None
        for line in out.splitlines():
            parts = re.split(r" {4}", line.strip(), maxsplit=2)
            if len(parts) >= 2 and parts[0].lower() == name.lower() and parts[1].startswith("REG_"):
                value = parts[2] if len(parts) > 2 else ""
                if parts[1] == "REG_DWORD":
                    return parts[1], int(value, 16)
                return parts[1], value
        return None

    def reg_key_exists(self, key):
        rc, _ = self.wine_cmd("reg", "query", key, check=False)
        return rc == 0

    def reg_delete(self, key, name=None):
        args = ["reg", "delete", key] + (["/v", name] if name else []) + ["/f"]
        self.wine_cmd(*args, check=False)

    # ---------------------------------------------------------------- display
    def xdotool(self, *args, check=True, timeout=20):
        if not shutil.which("xdotool"):
            cannot_run("xdotool is not installed")
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(map(str, args))} failed: "
                                 f"{result.stderr.decode('utf-8', 'replace')}")
        return result.stdout.decode("utf-8", "replace")

    def find_windows(self, name=None, cls=None, only_visible=False):
        """X window ids whose title (or class) matches the regex."""
        args = ["search"]
        if only_visible:
            args.append("--onlyvisible")
        if name is not None:
            args += ["--name", name]
        elif cls is not None:
            args += ["--class", cls]
        out = self.xdotool(*args, check=False)
        return [int(w) for w in out.split()]

    def wait_reg(self, key, name, want, timeout=30):
        """Waits until reg_query(key, name) gives `want` ((type, value), None
        for absent, or a predicate); returns what it gave."""
        return wait_for_value(lambda: self.reg_query(key, name), want, timeout=timeout, interval=0.3,
                              what=f"registry value {key}\\{name}")

    def wait_no_window(self, name=None, cls=None, timeout=30, only_visible=True, what=None):
        """Waits until no window matches (a closed dialog, a removed icon)."""
        wait_until(lambda: not self.find_windows(name=name, cls=cls, only_visible=only_visible),
                   timeout=timeout, what=what or f"window {name!r} / class {cls!r} gone")

    def wait_for_window(self, name=None, cls=None, timeout=30, only_visible=True):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.find_windows(name=name, cls=cls, only_visible=only_visible)
            if found:
                return found
            time.sleep(0.2)
        raise AssertionError(f"no window named {name!r} / class {cls!r} within {timeout} s")

    def window_geometry(self, window):
        """(x, y, width, height) of an X window."""
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def move_to(self, x, y, window=None):
        """Moves the pointer to screen (x, y), or to (x, y) inside `window`,
        ready for a button press there."""
        self.xdotool("mousemove", *(("--window", window) if window is not None else ()), x, y)
        # Kept: the motion and the press are two separate X clients' input,
        # and Wine turns X events into window messages only when the
        # window's thread next reads its X queue. A press should meet a
        # window that has seen the pointer arrive (its hover state, the
        # mouse activation of an inactive sheet, a trackbar's thumb hit
        # test), and nothing Wine reports tells when the motion has been
        # read; so a short fixed pause, the one left in these helpers. It is
        # a guard for a loaded machine: no miss without it has been seen.
        time.sleep(0.1)

    def click(self, window, x, y, button=1):
        """Clicks at window-relative (x, y)."""
        self.move_to(x, y, window)
        self.xdotool("click", button)

    def click_at(self, x, y, button=1):
        """Clicks at screen (x, y)."""
        self.move_to(x, y)
        self.xdotool("click", button)

    def key(self, *keys):
        self.xdotool("key", *keys)

    def screenshot(self, path):
        """The whole virtual display as a PNG (ImageMagick's import)."""
        if not shutil.which("import"):
            cannot_run("ImageMagick is not installed")
        path = pathlib.Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path


def wait_until(predicate, timeout=30, interval=0.2, what="condition", detail=None):
    """Polls `predicate` until it returns a true value; returns that value.
    On time-out the failure names `what` and, when given, the text that
    `detail()` returns (a program's last lines, a log)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            extra = f"; {detail()}" if detail else ""
            raise AssertionError(f"{what} not reached within {timeout} s{extra}")
        time.sleep(interval)


def wait_for_value(read, want, timeout=30, interval=0.2, what="value"):
    """Polls `read()` until it returns `want` (or, when `want` is callable,
    a value for which want(value) is true); returns that value. The failure
    names the last value read."""
    last = {}

    def check():
        last["v"] = read()
        ok = want(last["v"]) if callable(want) else last["v"] == want
        return (True, last["v"]) if ok else None

    return wait_until(check, timeout=timeout, interval=interval, what=what,
                      detail=lambda: f"last: {last.get('v')!r}")[1]


def wait_for_file(path, want=None, timeout=30, what=None):
    """Waits until the file at `path` exists and, with `want` (a predicate
    on its bytes), until its content satisfies it; returns the bytes."""
    path = pathlib.Path(path)

    def check():
        try:
            data = path.read_bytes()
        except OSError:
            return None
        return (True, data) if want is None or want(data) else None

    return wait_until(check, timeout=timeout, what=what or f"file {path}")[1]


def nothing_before_marker(process, regex, start, trigger, marker, timeout=30, what=None):
    """The way to show that nothing (more) happened: `trigger()` causes
    something whose trace line `marker` (a regex) `process` can only write
    after it has handled everything that came before; once that line is in,
    no line from `start` up to it (the marker line itself not counted) may
    match `regex`. Returns the index past the marker line."""
    before = process.mark()
    trigger()
    end = process.wait_for_mark(marker, timeout=timeout, start=before)
    process.assert_no_line(regex, start=start, end=end - 1, what=what)
    return end


def main(test):
    """Runs `test()` as a script: exit 0 on success, 1 with the failure printed."""
    try:
        test()
    except AssertionError as e:
        import traceback
        traceback.print_exc()
        print(f"FAILED: {e}", flush=True)
        sys.exit(1)
    print("PASSED", flush=True)


# ------------------------------------------------------ the tray program
FRAME_CLASS = "TavelinkTrayFrame"  # the hidden frame's window class
WM_COMMAND = 0x0111
WM_PHONE_EVENT = 0x0400 + 102
WM_TRAY_NOTIFY = 0x0400 + 103
ID_EXIT = 32774
PROGRAM_KEY = r"HKCU\software\Tavelink"


def start_tavelink(session, folder, cwd=None, env=None, wait_tray=True, timeout=60, first_run=False):
    """Starts Tavelink.exe from `folder` (the installed copy) and, unless told
    otherwise, waits until its tray icon has been added. Unless `first_run`,
    the first start's balloon is marked as shown before, so that no balloon
    lies over the tray or its menu in a test about something else."""
    if not first_run:
        session.reg_add(PROGRAM_KEY, "FirstRunShown", 1, kind="REG_DWORD")
    p = session.run(pathlib.Path(folder) / "Tavelink.exe", cwd=cwd or folder, env=env, name="Tavelink")
    if wait_tray:
        p.wait_for_line(r"^TRAY: added 1", timeout=timeout)
    return p


def post_to_frame(session, folder, message, wparam, lparam=0):
    """Posts a message to the running program's hidden frame with the
    PostMessage.exe helper; returns the helper's exit status."""
    helper = pathlib.Path(folder) / "testing" / "PostMessage.exe"
    rc, out = session.run_sync(helper, [FRAME_CLASS, message, wparam, lparam], timeout=60)
    return rc


MARKER_EVENT = 99  # a handset event code the frame traces and otherwise ignores


def frame_marker(session, folder, p, timeout=30):
    """Posts handset event MARKER_EVENT to the running program's frame; the
    frame handles its posted messages in order, so once it has traced
    "FRAME: event 99" everything posted to it before (handset events, tray
    and menu messages) has been handled. Returns the index past that line in
    `p`'s output."""
    before = p.mark()
    assert post_to_frame(session, folder, WM_PHONE_EVENT, 0, MARKER_EVENT) == 0, "the frame window was not found"
    return p.wait_for_mark(rf"^FRAME: event {MARKER_EVENT}$", timeout=timeout, start=before)


def exit_tavelink(session, folder, p, timeout=30):
    """The tray menu's Exit command; returns the program's exit status."""
    rc = post_to_frame(session, folder, WM_COMMAND, ID_EXIT)
    assert rc == 0, "the frame window was not found"
    return p.wait(timeout)


_skip_if_32bit_only()
