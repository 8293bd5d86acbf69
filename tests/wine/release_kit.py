"""The release artifacts for the release tests: built once per build folder
with scripts/package.sh (a lock file keeps parallel tests from building at
the same time; a later call only checks that nothing changed), and the
installer's ways of being run under Wine.

    dest, version = release_kit.package()
    with harness.Session("name") as s:
        rc = release_kit.run_setup(s, dest / f"Tavelink-{version}-setup.exe", folder=r"C:\\Some where")

Python 3 standard library only.
"""
import fcntl
import getpass
import os
import pathlib
import re
import shutil
import struct
import subprocess
import zipfile

import harness
import label_fit

SOURCE = pathlib.Path(os.environ.get("TAVELINK_SOURCE_DIR") or pathlib.Path(__file__).resolve().parents[2])
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
# The release of the width the tests run: the shipped 32-bit one, or on a
# 64-bit run the 64-bit test installer of the 64-bit build (package.sh
# --win64). TREE is its Windows build's folder in the release folder.
WIDE = harness.width().arch == "x64"
TREE = "win64" if WIDE else "win32"
# The per-user install's entry, and 1.4.1's all-users one (a 32-bit setup's,
# in the 32-bit view of a 64-bit prefix).
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavelink"
ALL_USERS_KEY = r"HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Tavelink"
# 1.4.1's folder: a 32-bit installer in a 64-bit prefix, the x86 folder.
ALL_USERS_FOLDER = r"C:\Program Files (x86)\Tavelink"


def default_folder(s):
    """The per-user install's default folder (%LOCALAPPDATA%\\Programs;
    Wine names the user as the Unix user)."""
    return rf"C:\users\{getpass.getuser()}\AppData\Local\Programs\Tavelink"


def hklm_mentions_tavelink(s):
    """Whether anything under HKLM\\Software names Tavelink (an export)."""
    out = s.drive_c / "hklm-software.reg"
    s.wine_cmd("reg", "export", r"HKLM\Software", s.win_path(out), "/y")
    text = out.read_bytes().decode("utf-16-le", "replace")
    out.unlink()
    return [line for line in text.splitlines() if "tavelink" in line.lower()]


def execution_level(data):
    """requestedExecutionLevel of the manifest in a PE file's bytes."""
    found = re.search(rb'requestedExecutionLevel\s+level="(\w+)"', data)
    return found.group(1).decode() if found else None


def version():
    text = (SOURCE / "res" / "version.h").read_text()
    return re.search(r'#define TAVELINK_VERSION_TEXT "([^"]+)"', text).group(1)


# What the last package() call's package.sh printed.
last_output = ""


def package_base():
    return pathlib.Path(os.environ.get("TAVELINK_BINARY_DIR") or (SOURCE / "build" / "native"))


def package(name="release", clean=False, env=None, clean_cache=False):
    """Runs scripts/package.sh into <native build>/<name> (emptied first when
    `clean`), with `env` added to the environment (signing; XDG_CACHE_HOME,
    emptied first when `clean_cache`); returns the folder and the version.
    Skips the test when makensis is missing."""
    global last_output
    if not shutil.which("makensis"):
        harness.cannot_run("makensis (Debian package nsis) is not installed")
    base = package_base()
    if WIDE:
        name += "-win64"
    dest = base / name
    with open(base / f"{name}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if clean:
            shutil.rmtree(dest, ignore_errors=True)
        if clean_cache and env and env.get("XDG_CACHE_HOME"):
            shutil.rmtree(env["XDG_CACHE_HOME"], ignore_errors=True)
        dest.mkdir(parents=True, exist_ok=True)
        # Two compile jobs: CTest counts a Wine test as two processors, and
        # more would starve the timing of the Wine tests running beside it.
        env = dict(os.environ, TAVELINK_JOBS=os.environ.get("TAVELINK_JOBS", "2"), **(env or {}))
        # An outer signing set-up does not reach the tests' unsigned builds.
        if not any(k.startswith("TAVELINK_SIGN_") for k in (env.keys() - os.environ.keys())):
            for k in [k for k in env if k.startswith("TAVELINK_SIGN_")]:
                del env[k]
        result = subprocess.run([str(SOURCE / "scripts" / "package.sh"), "--no-setup",
                                 *(["--win64"] if WIDE else []), str(dest)], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=2400)
        last_output = result.stdout.decode("utf-8", "replace")
        if result.returncode != 0:
            raise AssertionError("package.sh failed:\n" + last_output[-4000:])
    return dest, version()


def build_number():
    """The fourth version number package.sh gives this checkout (its commit count)."""
    out = subprocess.run(["git", "-C", str(SOURCE), "rev-list", "--count", "HEAD"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    return out.stdout.strip() if out.returncode == 0 else "0"


def full_version(ver):
    """1.4.1 -> 1.4.1.N, the version the setup carries in its name, title and entry."""
    return ver if ver.count(".") == 3 else f"{ver}.{build_number()}"


def setup_exe(dest, ver):
    full = full_version(ver)
    return dest / (f"Tavelink-{full}-win64-setup.exe" if WIDE else f"Tavelink-{full}-setup.exe")


def zip_file(dest, ver):
    return dest / f"Tavelink-{ver}-{TREE}.zip"


# The SIP bridge's folder: in the zip, and installed only with the
# installer's "SIP bridge" component.
BRIDGE_FOLDER = "bridge/"


def default_install_files(dest, ver):
    """The files a default install holds, relative: the SIP bridge's among
    them (ticked on a fresh install), and with the shipped baresip the
    configuration the bridge writes for it."""
    return sorted(staged_files(dest, ver) + written_at_install(dest, ver))


def program_files(dest, ver):
    """The files an install with the SIP bridge unticked holds, relative."""
    return [f for f in staged_files(dest, ver) if not f.startswith(BRIDGE_FOLDER)]


def baresip_shipped(dest, ver):
    return BARESIP_EXE in staged_files(dest, ver)


BARESIP_EXE = "bridge/baresip/baresip.exe"
BARESIP_CONFIG = "bridge/baresip-config/"


def written_at_install(dest, ver):
    """What the installer makes beside the staged files (baresip's
    configuration, when it ships baresip)."""
    if not baresip_shipped(dest, ver):
        return []
    return [BARESIP_CONFIG + n for n in ("accounts", "config", "contacts")]


# The files the user may edit (the installer keeps and merges them; the
# uninstaller leaves them unless told to remove the settings).
USER_FILES = ["TavelinkCFG.ini", "KeyTable", "bridge/TavelinkSipBridge.ini"]
# Those the installer writes values into ([Peer], the bridge's page, Start=, Config=).
INSTALLER_EDITED = {"TavelinkCFG.ini", "bridge/TavelinkSipBridge.ini"}


def user_files(root):
    """{relative path: bytes} of the user's files under `root` (baresip's
    configuration folder among them)."""
    found = {rel: (root / rel).read_bytes() for rel in USER_FILES if (root / rel).exists()}
    config = root / BARESIP_CONFIG
    if config.exists():
        for p in sorted(config.rglob("*")):
            if p.is_file():
                found[p.relative_to(root).as_posix()] = p.read_bytes()
    return found


def staged_files(dest, ver):
    """The files every install holds, relative, from the zip."""
    with zipfile.ZipFile(zip_file(dest, ver)) as z:
        top = f"Tavelink-{ver}/"
        return sorted(n[len(top):] for n in z.namelist() if not n.endswith("/"))


def run_setup(s, exe, args=("/S",), folder=None, timeout=180):
    """Runs the installer (copied into the prefix) to its end with `args`
    and, when given, /D=`folder` (last and unquoted, as NSIS wants it;
    through cmd, so that Wine passes the command line as it is)."""
    local = s.drive_c / "setup" / pathlib.Path(exe).name
    local.parent.mkdir(exist_ok=True)
    shutil.copy(exe, local)
    # No quotes: Wine would escape them for cmd, which does not read escapes.
    line = " ".join([s.win_path(local), *args] + ([f"/D={folder}"] if folder else []))
    rc, out = s.wine_cmd("cmd", "/c", line, timeout=timeout, check=False)
    return rc


def unix_path(s, win_path):
    """The Unix path of C:\\... in the session's prefix."""
    assert win_path[:3].upper() == "C:\\", win_path
    return s.drive_c.joinpath(*win_path[3:].split("\\"))


def run_uninstall(s, folder, args=("/S",), timeout=90):
    """Runs <folder>\\Uninstall.exe; it copies itself away and returns at
    once, so this waits until its own file is gone. Returns the status."""
    exe = unix_path(s, folder + r"\Uninstall.exe")
    assert exe.exists(), f"no uninstaller in {folder}"
    rc, _ = s.run_sync(exe, list(args), timeout=timeout)
    harness.wait_until(lambda: not exe.exists(), timeout=timeout, what="the uninstaller's end")
    # Its last steps (the registry) come after the files; the settings, when
    # it is told to remove them, come last of all.
    harness.wait_until(lambda: not s.reg_key_exists(UNINSTALL_KEY), timeout=30, what="the uninstall entry gone")
    if "/REMOVESETTINGS=1" in args:
        harness.wait_until(lambda: not s.reg_key_exists(harness.PROGRAM_KEY), timeout=30,
                           what="the settings key gone")
    return rc


def run_uninstall_in_place(s, folder, args=("/S",), timeout=90):
    """Runs <folder>\\Uninstall.exe to its end in place (_?=, as a setup runs
    an old uninstaller; a copy, so that a folder with spaces needs no
    quotes); returns its status."""
    local = s.drive_c / "setup" / "Uninstall.exe"
    local.parent.mkdir(exist_ok=True)
    shutil.copy(unix_path(s, folder + r"\Uninstall.exe"), local)
    rc, _ = s.wine_cmd("cmd", "/c", " ".join([s.win_path(local), *args, f"_?={folder}"]), timeout=timeout,
                       check=False)
    return rc


def setup_lock_held(s):
    """Whether a setup or uninstaller holds the one-at-a-time lock."""
    rc, _ = s.run_sync(s.out_dir / "testing" / "WindowTexts.exe", ["--mutex", r"Local\Tavelink.Setup"], timeout=30)
    return rc == 0


def start_menu_link(s, name="Tavelink/Tavelink.lnk"):
    """The Start-menu shortcut's Unix path (the current user's Programs; the
    install's own are in a Tavelink folder there, 1.4.1's at the top:
    name="Tavelink.lnk")."""
    users = s.drive_c / "users"
    found = list(users.glob(f"*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/{name}"))
    found += list(users.glob(f"*/Start Menu/Programs/{name}"))
    return found[0] if found else None


def link_strings(path):
    """What a shell link (.lnk) names: {"target": its LinkInfo's local base
    path (the Unicode one when there is one), "working_dir", "icon", ...}."""
    data = pathlib.Path(path).read_bytes()
    assert data[:4] == b"\x4c\x00\x00\x00", f"{path} is not a shell link"
    flags = struct.unpack_from("<I", data, 0x14)[0]
    found = {}
    pos = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    if flags & 0x2:  # HasLinkInfo
        info = pos
        size, header, _flags, _vol, base = struct.unpack_from("<5I", data, info)
        if header >= 0x24:
            base_u = info + struct.unpack_from("<I", data, info + 0x1C)[0]
            end = base_u
            while data[end:end + 2] != b"\0\0":
                end += 2
            found["target"] = data[base_u:end].decode("utf-16-le")
        else:
            end = data.index(b"\0", info + base)
            found["target"] = data[info + base:end].decode("latin-1")
        pos += size
    unicode = bool(flags & 0x80)
    # StringData: name, relative path, working folder, arguments, icon.
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "working_dir"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            pos += 2
            width = 2 if unicode else 1
            raw = data[pos:pos + count * width]
            found[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            pos += count * width
    return found


def link_target(path):
    return link_strings(path).get("target")


def frame_running(s):
    """Whether a Tavelink frame window exists (the helper finds it)."""
    helper = s.out_dir / "testing" / "PostMessage.exe"
    rc, _ = s.run_sync(helper, [harness.FRAME_CLASS, 0, 0, 0], timeout=60)  # WM_NULL
    return rc == 0


def staged_bytes(dest, ver, rel):
    with zipfile.ZipFile(zip_file(dest, ver)) as z:
        return z.read(f"Tavelink-{ver}/{rel}")


def version_info(data):
    """The version resource of a PE file's bytes: {"FileVersion": ...,
    "LegalCopyright": ..., ..., "fixed": (a, b, c, d)} (the binary file
    version). Read from the VS_VERSIONINFO block, which resource compilers
    and NSIS store uncompressed."""
    key = "VS_VERSION_INFO".encode("utf-16-le")
    at = data.find(key)
    assert at >= 6, "no version resource"
    start = at - 6

    def block(pos):
        length, value_length, kind = struct.unpack_from("<3H", data, pos)
        end = data.index(b"\0\0", pos + 6)
        while (end - pos - 6) % 2:
            end = data.index(b"\0\0", end + 1)
        name = data[pos + 6:end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        return length, value_length, kind, name, value_at

    found = {}
    length, value_length, _, _, value_at = block(start)
    ms, ls = struct.unpack_from("<2I", data, value_at + 8)
    found["fixed"] = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    def walk(pos, end):
        while pos < end:
            length, value_length, kind, name, value_at = block(pos)
            if length == 0:
                break
            if kind == 1 and value_length and name not in ("StringFileInfo", "VarFileInfo"):
                raw = data[value_at:value_at + 2 * value_length]
                found[name] = raw.decode("utf-16-le").rstrip("\0")
            elif not value_length:
                walk(value_at, pos + length)
            pos = (pos + length + 3) & ~3

    walk((value_at + value_length + 3) & ~3, start + length)
    return found


# The wizard's buttons (NSIS's dialog ids) and a message box's Yes.
NEXT, CANCEL, BACK, YES = 1, 2, 3, 6


def setup_title(ver):
    return f"Tavelink {full_version(ver)} Setup"


def wizard_controls(s, title):
    """[(window index, id, class, text)] of the visible controls of every
    visible window titled `title` (out/testing/WindowTexts.exe)."""
    rc, out = s.run_sync(s.out_dir / "testing" / "WindowTexts.exe", [title], timeout=30)
    rows = []
    for line in out.splitlines():
        parts = line.split(" ", 3)
        if len(parts) >= 3 and parts[0].isdigit():
            rows.append((int(parts[0]), int(parts[1]), parts[2], parts[3] if len(parts) > 3 else ""))
    return rows


def wizard_fit(s, title):
    """[(id, x, y, width, height, class, needed width, needed height,
    parent's width, parent's height, text)] of every visible control of the
    topmost window titled `title`, each in its parent's client area, with the
    room its text needs measured inside the wizard's process
    (WindowTexts.exe --fit, label_fit.py's rule)."""
    rc, out = s.run_sync(s.out_dir / "testing" / "WindowTexts.exe", ["--fit", title], timeout=60)
    assert rc == 0, f"no measures of {title!r} (status {rc}): {out}"
    rows = []
    for line in out.splitlines():
        m = re.match(r"^ctrl (-?\d+) (-?\d+) (-?\d+) (\d+) (\d+) (\S+) needs (\d+) (\d+) in (\d+) (\d+) ?(.*)$", line)
        if m:
            g = m.groups()
            rows.append(tuple(map(int, g[:5])) + (g[5],) + tuple(map(int, g[6:10])) + (g[10],))
    assert rows and out.rstrip().endswith("end"), out
    return rows


def check_fit(s, title, where):
    """The page shown in the window titled `title` holds to label_fit.py's
    rule; returns how many controls were measured."""
    rows = wizard_fit(s, title)
    # Measured, not merely listed: a page without one label is no page.
    assert any(r[6] and r[7] for r in rows), f"{where}: no text measured: {rows}"
    # The header's background and etched line (statics without text) run a
    # few pixels past the window's edge, which clips nothing.
    out = [r for r in rows if (r[10] or r[5] == "Edit") and label_fit.outside([r], r[8], r[9])]
    assert not out, f"{where}: controls outside their parent: {out}"
    cut = label_fit.cut(rows)
    assert not cut, f"{where}: texts that do not fit their controls: {cut}"
    return len(rows)


def wizard_text(s, title):
    return "\n".join(r[3] for r in wizard_controls(s, title))


def wait_for_page(s, title, regex, timeout=60):
    """Waits until a window titled `title` shows a control whose text matches."""
    pattern = re.compile(regex)
    return harness.wait_until(lambda: any(pattern.search(r[3]) for r in wizard_controls(s, title)),
                              timeout=timeout, what=f"the wizard showing {regex!r}",
                              detail=lambda: wizard_text(s, title))


def wizard_click(s, title, control):
    """Presses button `control` of the topmost window titled `title` that has it."""
    rc, _ = s.run_sync(s.out_dir / "testing" / "WindowTexts.exe", ["--click", title, control], timeout=30)
    assert rc == 0, f"no button {control} in {title!r}: {wizard_text(s, title)}"


def wizard_set_text(s, title, control, text):
    """Sets the text of field `control` of the topmost window titled `title`
    that has it (what typing into it leaves)."""
    rc, _ = s.run_sync(s.out_dir / "testing" / "WindowTexts.exe", ["--settext", title, control, text], timeout=30)
    assert rc == 0, f"no field {control} in {title!r}: {wizard_text(s, title)}"


def click_through(s, title, steps):
    """For each (regex, button): waits for a page showing the regex, then
    presses the button."""
    for regex, button in steps:
        wait_for_page(s, title, regex, timeout=180)
        wizard_click(s, title, button)


def wizard_shot(s, title, path):
    """A picture of the wizard's window alone (the display, cropped)."""
    window = s.wait_for_window(name=f"^{re.escape(title)}", timeout=30)[0]
    x, y, w, h = s.window_geometry(window)
    whole = s.screenshot(pathlib.Path(path).with_suffix(".full.png"))
    subprocess.run(["convert", str(whole), "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-strip", str(path)],
                   check=True, timeout=30)
    whole.unlink()
    return path


def pe_resources(data):
    """{(type, id): [bytes of each language's data]} of a PE file's
    resources (numeric types and ids only)."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = pe + 24 + optional_size
    for i in range(sections):
        _, vsize, va, rawsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if va <= rsrc_rva < va + max(vsize, rawsize):
            base = raw + (rsrc_rva - va)
            delta = va - raw
            break
    else:
        return {}

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        for k in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * k)
            yield name, target

    found = {}
    for rtype, t_off in entries(0):
        for rid, i_off in entries(t_off & 0x7FFFFFFF):
            for _lang, l_off in entries(i_off & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + l_off)
                found.setdefault((rtype, rid), []).append(data[rva - delta:rva - delta + size])
    return found


def icon_groups(data):
    """[(group id, [(width, height, bits)])] of a PE file's icon groups, in
    id order (the first is what Explorer shows)."""
    groups = []
    for (rtype, rid), blobs in sorted(pe_resources(data).items()):
        if rtype == 14 and not rid & 0x80000000:  # RT_GROUP_ICON
            blob = blobs[0]
            count = struct.unpack_from("<H", blob, 4)[0]
            images = []
            for k in range(count):
                w, h, _colours, _, _planes, bits = struct.unpack_from("<BBBBHH", blob, 6 + 14 * k)
                images.append((w or 256, h or 256, bits))
            groups.append((rid, images))
    return groups
