#!/usr/bin/env python3
"""Makes the release artifacts from a Windows build's output folder:

    make_release.py OUT_DIR ICON SOURCE_DIR DEST_DIR VERSION [BUILD [win32|win64]]

(BUILD: the fourth version number, 1.4.1.BUILD; 0 when not given)

  DEST_DIR/Tavelink-<version>-win32.zip     the portable folder
  DEST_DIR/Tavelink-<version>.<BUILD>-setup.exe  the installer (NSIS)

With "win64", from the 64-bit test build, for the Wine tests on machines
that cannot run 32-bit x86 code (never shipped): Tavelink-<version>-win64.zip
and Tavelink-<version>-win64-setup.exe, a 64-bit installer.

Both hold the same files, staged in DEST_DIR/stage/Tavelink-<version>/:
the program, the real-device build of Kelvaro.dll, the INI file with its
defaults, the key table, the logo and Ring folders, the user guide as one
HTML page with its pictures (guide_html.py), a one-screen ReadMe.txt, the
project's licence (LICENSE.txt, MIT), the SIP bridge with its settings file
in bridge/ (the installer's optional component "SIP bridge"; in the zip for
a portable user to switch to, ReadMe.txt says how) and the licence texts of the
MinGW-w64 runtime, winpthreads and GCC's runtime libraries, which are linked
into the binaries, and of NSIS, whose stub is the uninstaller. The emulator build,
the simulators and the test tools are never staged.

Reproducible: every staged file and every zip entry carries the time
SOURCE_DATE_EPOCH (the commit's time), the zip's entries are in name order
with fixed attributes, and the installer is made from the same staged files.

Debian's python3 with python3-markdown; makensis from Debian's nsis package.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time
import zipfile

import guide_html
import sign

# What the program folder holds, from the build output (relative paths).
PROGRAM_FILES = ["Tavelink.exe", "TavelinkCFG.ini", "KeyTable"]
PROGRAM_FOLDERS = ["logo", "Ring"]
# The SIP bridge, a component of its own: the installer puts it in place only
# when it is ticked. Its settings file is the user's once installed (the
# device table): an upgrade keeps it.
BRIDGE_FOLDER = "bridge"
BRIDGE_FILES = ["TavelinkSipBridge.exe", "TavelinkSipBridge.ini"]
# The shipped baresip (scripts/build-baresip.sh): baresip.exe, its licence
# texts and its sounds, in bridge/baresip/.
BARESIP_FOLDER = "bridge/baresip"
# The files the user may edit. Installed only where missing; an upgrade
# merges the release's new keys into them (MergeUserFiles, the user's values
# kept, the file before saved beside it as <name>.<date>.bak); the
# uninstaller leaves them unless asked to remove the settings.
USER_FILES = ["TavelinkCFG.ini", "KeyTable", "bridge/TavelinkSipBridge.ini"]
KEPT_ON_UPGRADE = set(USER_FILES)
# The libraries linked into the binaries and their licence texts (Debian's
# copyright files of the packages they come from).
LICENCES = {
    "licenses/MinGW-w64 runtime and winpthreads.txt": "/usr/share/doc/mingw-w64-common/copyright",
    "licenses/GCC runtime libraries (libgcc, libstdc++).txt": "/usr/share/doc/gcc-mingw-w64-base/copyright",
    # Uninstall.exe, which the installer puts in the folder, is NSIS's stub.
    "licenses/NSIS (the installer and Uninstall.exe).txt": "/usr/share/doc/nsis/copyright",
    # The SIP bridge reads baresip's JSON with it (header-only, built in).
    "licenses/nlohmann-json (the SIP bridge).txt": "/usr/share/doc/nlohmann-json3-dev/copyright",
}


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def stage(out_dir, source_dir, folder):
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    for name in PROGRAM_FILES:
        shutil.copyfile(out_dir / name, folder / name)
    # The real-device build, never the emulator build.
    shutil.copyfile(out_dir / "kelvaro" / "real" / "Kelvaro.dll", folder / "Kelvaro.dll")
    for name in PROGRAM_FOLDERS:
        shutil.copytree(out_dir / name, folder / name, copy_function=shutil.copyfile)
    (folder / BRIDGE_FOLDER).mkdir()
    for name in BRIDGE_FILES:
        data = (out_dir / BRIDGE_FOLDER / name).read_bytes()
        if name.endswith(".ini"):
            data = crlf(data.decode("utf-8")).encode("utf-8")
        (folder / BRIDGE_FOLDER / name).write_bytes(data)
    baresip = os.environ.get("TAVELINK_BARESIP_DIR", "")
    if baresip:
        stage_baresip(pathlib.Path(baresip), folder / BARESIP_FOLDER)
    # The project's own terms, at the top where a user looks first.
    (folder / "LICENSE.txt").write_bytes(crlf((source_dir / "LICENSE").read_text(encoding="utf-8")).encode("utf-8"))
    # The guide as a page with its pictures, and a one-screen ReadMe.
    guide_html.write(source_dir / "docs" / "user-guide.md", folder)
    readme = (source_dir / "installer" / "ReadMe.txt").read_text(encoding="utf-8")
    (folder / "ReadMe.txt").write_bytes(b"\xef\xbb\xbf" + crlf(readme).encode("utf-8"))
    for dest, src in LICENCES.items():
        target = folder / dest
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(crlf(pathlib.Path(src).read_text(encoding="utf-8")).encode("utf-8"))


# baresip's sounds (ring.wav, ringback.wav, busy.wav, the keypad's
# sound<key>.wav, ...), which its menu module plays from the folder the
# configuration's audio_path names: Debian's baresip-core of the version the
# shipped baresip.exe is built from holds them.
BARESIP_SOUNDS = pathlib.Path("/usr/share/baresip")


def debian_version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    return out.stdout.strip() if out.returncode == 0 else ""


def stage_baresip(source, target):
    """baresip.exe, its licence texts (licences/) and VERSIONS from
    build-baresip.sh's folder, and its sounds in share/."""
    target.mkdir(parents=True)
    shutil.copyfile(source / "baresip.exe", target / "baresip.exe")
    shutil.copytree(source / "licences", target / "licences", copy_function=shutil.copyfile)
    shutil.copyfile(source / "VERSIONS", target / "VERSIONS")
    built = re.search(r"(?m)^baresip (\S+)", (source / "VERSIONS").read_text(encoding="utf-8"))
    have = debian_version("baresip-core")
    # A binary rebuild (+bN) carries the same sounds.
    if not built or have.split("+b")[0] != built.group(1):
        sys.exit(f"make_release: baresip-core {have or '(not installed)'} does not match the shipped baresip "
                 f"{built.group(1) if built else '?'}; its sounds would not be that version's")
    (target / "share").mkdir()
    for wav in sorted(BARESIP_SOUNDS.glob("*.wav")):
        shutil.copyfile(wav, target / "share" / wav.name)


def baresip_has_srtp(folder):
    """Whether the staged baresip was built with OpenSSL (its VERSIONS file
    names it), so that its srtp module can be loaded."""
    versions = folder / BARESIP_FOLDER / "VERSIONS"
    return versions.exists() and "openssl" in versions.read_text(encoding="utf-8", errors="replace").lower()


def nsis_text(value):
    """A value inside an NSIS string in double quotes."""
    return value.replace("$", "$$").replace('"', '$\\"')


def merge_lines(folder, rel):
    """The merge of one user file: each of the release's INI keys, or each of
    the key table's lines by its key code, added where the user's file has
    none."""
    target = "$INSTDIR\\" + str(rel).replace("/", "\\")
    text = (folder / rel).read_text(encoding="utf-8-sig", errors="replace")
    lines = []
    if rel.suffix.lower() == ".ini":
        section = None
        for raw in text.splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1].strip()
            elif section and "=" in line and not line.startswith((";", "#")):
                key, value = (x.strip() for x in line.split("=", 1))
                lines.append(f'  !insertmacro MergeIniKey "{target}" "{nsis_text(section)}" "{nsis_text(key)}" '
                             f'"{nsis_text(value)}"')
    else:
        for raw in text.splitlines():
            line = raw.strip()
            if line and not line.startswith(";"):
                code = line.split()[0]
                lines.append(f'  !insertmacro MergeKeyLine "{target}" "{nsis_text(code)}" "{nsis_text(line)}"')
    return lines


def files_of(folder):
    """Every file under `folder`, relative, in one fixed order."""
    return sorted((p.relative_to(folder) for p in folder.rglob("*") if p.is_file()),
                  key=lambda p: p.as_posix())


def fix_times(folder, epoch):
    for p in sorted(folder.rglob("*"), reverse=True):
        os.utime(p, (epoch, epoch))
    os.utime(folder, (epoch, epoch))


def write_zip(folder, top, path, epoch):
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
    tmp = path.with_suffix(".tmp")
    with zipfile.ZipFile(tmp, "w") as z:
        dirs = sorted({p.parent for p in files_of(folder)} | {pathlib.Path(".")}, key=lambda p: p.as_posix())
        for d in dirs:
            name = top + "/" if str(d) == "." else f"{top}/{d.as_posix()}/"
            info = zipfile.ZipInfo(name, stamp)
            info.external_attr = (0o40755 << 16) | 0x10
            info.create_system = 0
            z.writestr(info, b"")
        for rel in files_of(folder):
            info = zipfile.ZipInfo(f"{top}/{rel.as_posix()}", stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            info.create_system = 0
            z.writestr(info, (folder / rel).read_bytes(), compresslevel=9)
    tmp.replace(path)


def nsis_macros(folder, files, install, remove, keep_user_files=False):
    """An install and a remove macro over `files` (relative to `folder`); the
    remove macro leaves the user's files when `keep_user_files`."""
    lines = [f"!macro {install}"]
    current = None
    for rel in files:
        parent = str(rel.parent).replace("/", "\\")
        if parent != current:
            lines.append(f'  SetOutPath "$INSTDIR{"" if parent == "." else chr(92) + parent}"')
            current = parent
        kept = rel.as_posix() in KEPT_ON_UPGRADE
        if kept:
            lines.append("  SetOverwrite off")
        lines.append(f'  File "/oname={rel.name}" "{folder / rel}"')
        if kept:
            lines.append("  SetOverwrite on")
    lines += ['  SetOutPath "$INSTDIR"', "!macroend", "", f"!macro {remove}"]
    dirs = set()
    for rel in files:
        if keep_user_files and rel.as_posix() in USER_FILES:
            continue
        lines.append(f'  Delete "$INSTDIR\\{str(rel).replace("/", chr(92))}"')
        for parent in rel.parents:
            if str(parent) != ".":
                dirs.add(parent)
    for d in sorted(dirs, key=lambda p: (-len(p.parts), p.as_posix())):
        lines.append(f'  RMDir "$INSTDIR\\{str(d).replace("/", chr(92))}"')
    lines += ["!macroend", ""]
    return lines


def nsis_files(folder, path):
    """files.nsh: the InstallFiles and RemoveFiles macros over the staged
    program files, InstallBridgeFiles and RemoveBridgeFiles over the SIP
    bridge's."""
    files = files_of(folder)
    bridge = [rel for rel in files if rel.parts[0] == BRIDGE_FOLDER]
    program = [rel for rel in files if rel.parts[0] != BRIDGE_FOLDER]
    lines = ["; Generated by make_release.py: the staged program files."]
    lines += nsis_macros(folder, program, "InstallFiles", "RemoveFiles")
    lines += nsis_macros(folder, bridge, "InstallBridgeFiles", "RemoveBridgeFiles")
    # What this release's uninstaller removes: all but the user's files
    # (RemoveFiles is every file, as earlier releases' uninstallers did).
    for chosen, name in ((program, "RemoveProgramFiles"), (bridge, "RemoveBridgeProgramFiles")):
        made = nsis_macros(folder, chosen, "Unused", name, keep_user_files=True)
        lines += made[made.index(f"!macro {name}"):]
    users = [pathlib.Path(rel) for rel in USER_FILES if (folder / rel).exists()]
    for name, chosen in (("Program", [r for r in users if r.parts[0] != BRIDGE_FOLDER]),
                         ("Bridge", [r for r in users if r.parts[0] == BRIDGE_FOLDER])):
        lines.append(f"!macro Merge{name}UserFiles")
        for rel in chosen:
            lines += merge_lines(folder, rel)
        lines += ["!macroend", "", f"!macro Carry{name}UserFiles FROM"]
        for rel in chosen:
            lines.append(f'  !insertmacro CarryUserFile "${{FROM}}" "{str(rel).replace("/", chr(92))}"')
        lines += ["!macroend", "", f"!macro Remove{name}UserFiles ROOT"]
        for rel in chosen:
            win = str(rel).replace("/", chr(92))
            lines += [f'  Delete "${{ROOT}}\\{win}"', f'  Delete "${{ROOT}}\\{win}.*.bak"']
        lines += ["!macroend", ""]
    lines.append(f"!define BARESIP_SRTP {1 if baresip_has_srtp(folder) else 0}")
    lines.append(f"!define BARESIP_SHIPPED {1 if (folder / BARESIP_FOLDER / 'baresip.exe').exists() else 0}")
    path.write_text("\n".join(lines), encoding="utf-8-sig")


def copyright_line(source_dir):
    text = (source_dir / "res" / "version.h").read_text(encoding="utf-8")
    return re.search(r'#define TAVELINK_COPYRIGHT "([^"]+)"', text).group(1)


def main():
    out_dir, icon, source_dir, dest, version = sys.argv[1:6]
    build = sys.argv[6] if len(sys.argv) > 6 else "0"
    # "win64": the 64-bit test build's artifacts, never shipped.
    flavour = sys.argv[7] if len(sys.argv) > 7 else "win32"
    out_dir, source_dir, dest = pathlib.Path(out_dir), pathlib.Path(source_dir), pathlib.Path(dest)
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0") or 0)
    top = f"Tavelink-{version}"
    folder = dest / "stage" / top
    stage(out_dir, source_dir, folder)
    # Signed in the stage, so that the zip and the installer carry the same
    # signed files; the build output stays as built.
    if sign.enabled():
        for name in ("Tavelink.exe", "Kelvaro.dll", f"{BRIDGE_FOLDER}/TavelinkSipBridge.exe"):
            sign.sign(folder / name)
    fix_times(folder, epoch)

    zip_path = dest / f"{top}-{flavour}.zip"
    write_zip(folder, top, zip_path, epoch)

    files_nsh = dest / "stage" / "files.nsh"
    nsis_files(folder, files_nsh)
    # The setup's name carries the full version: every build its own name.
    full = f"Tavelink-{version}.{build}"
    setup = dest / (f"{full}-setup.exe" if flavour == "win32" else f"{full}-{flavour}-setup.exe")
    # An older build's setup in the folder would look like this one's.
    for old in dest.glob("Tavelink-*-setup.exe"):
        if old != setup:
            old.unlink()
    # Written beside and renamed into place, as the zip is: whoever copies or
    # runs the previous installer meanwhile keeps reading a whole file.
    partial = setup.with_name(setup.name + ".partial")
    # The licence page wraps the text itself: paragraphs on one line each.
    licence_page = dest / "stage" / "licence-page.txt"
    paragraphs = (source_dir / "LICENSE").read_text(encoding="utf-8").strip().split("\n\n")
    licence_page.write_text("\r\n\r\n".join(" ".join(p.split()) for p in paragraphs) + "\r\n", encoding="utf-8-sig")
    # The welcome and finish pages' picture: Tavelink's own mark.
    finish = dest / "stage" / "finish.bmp"
    subprocess.run([sys.executable, str(source_dir / "installer" / "finish_picture.py"),
                    str(source_dir / "res" / "icons" / "tavelink.svg"), str(finish)], check=True)
    # The installer keeps its time (SetDateSave): the commit's, not now.
    os.utime(finish, (epoch, epoch))
    signer = source_dir / "installer" / "sign.py"
    signing = [f'-DSIGN_COMMAND="{sys.executable}" "{signer}"'] if sign.enabled() else []
    subprocess.run(["makensis", "-V2", "-INPUTCHARSET", "UTF8", *signing,
                    f"-DVERSION={version}", f"-DBUILD={build}", f"-DSTAGE={folder}", f"-DFILES={files_nsh}",
                    f"-DICON={icon}", f"-DOUTFILE={partial}", f"-DLICENCE={licence_page}",
                    f"-DCOPYRIGHT={copyright_line(source_dir)}", f"-DFINISH_BITMAP={finish}",
                    *([f"-DCOMMIT={os.environ['TAVELINK_COMMIT']}"] if os.environ.get("TAVELINK_COMMIT") else []),
                    *([f"-DPROJECT_URL={os.environ['TAVELINK_PROJECT_URL']}"]
                      if os.environ.get("TAVELINK_PROJECT_URL") else []),
                    *(["-DTARGET_AMD64"] if flavour == "win64" else []),
                    str(source_dir / "installer" / "tavelink.nsi")], check=True)
    partial.replace(setup)
    print(zip_path)
    print(setup)


if __name__ == "__main__":
    main()
