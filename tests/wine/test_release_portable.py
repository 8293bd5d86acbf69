"""The portable zip and the reproducible build:

- the zip holds exactly the release's files (the real-device Kelvaro.dll,
  whose version resource says so; no emulator build, simulator or test
  tool); unpacked into a folder with spaces and started there, with no
  TavelinkPath, the program finds its files there, shows the no-handset
  tray state and ends through Exit with status 0; started from another
  folder, it still finds them (its own folder, with a trace line);
- a second build of the same commit in another build folder gives
  byte-identical Tavelink.exe, Kelvaro.dll, zip and installer;
- the program's icon (first, every shell size up to 256 px, alpha) and the
  tray states' icons (ids 128, 133, 134; 16 and 20 px);
- the licence (LICENSE.txt, MIT) is in the zip and every version resource
  names it; every file version carries the commit's count as its fourth
  number."""
import html
import re
import struct
import subprocess
import zipfile

import harness
import release_kit as rk

EXPECTED = {"Tavelink.exe", "Kelvaro.dll", "TavelinkCFG.ini", "KeyTable", "Ring/ringtone.wav",
            "logo/skype_128.bmp", "User Guide.html", "ReadMe.txt", "LICENSE.txt",
            "licenses/MinGW-w64 runtime and winpthreads.txt",
            "licenses/GCC runtime libraries (libgcc, libstdc++).txt",
            "licenses/NSIS (the installer and Uninstall.exe).txt",
            # The SIP bridge for a portable user to switch to (ReadMe.txt),
            # and the licence of the JSON reader built into it.
            "bridge/TavelinkSipBridge.exe", "bridge/TavelinkSipBridge.ini",
            "licenses/nlohmann-json (the SIP bridge).txt",
            # The shipped baresip: the program, what it is built from, its
            # licences and the sounds it plays.
            "bridge/baresip/baresip.exe", "bridge/baresip/VERSIONS", "bridge/baresip/licences/baresip.txt",
            "bridge/baresip/share/ring.wav"}
# File names the shipped texts may give that are no file of the release: the
# release's own downloads, what the installer and the program make, and
# Skype's program.
MADE_NAMES = re.compile(r"(?i)^(Tavelink-1\.4\.1(\.N)?-(setup\.exe|win32\.zip)|Tavelink\.lnk|Uninstall\.exe|"
                        r"Tavelink(\.old)?\.log|TavelinkSipBridge\.log|[\w.]+\.\d{4}-\d\d-\d\d\.bak|Skype\.exe)$")
FILE_NAME = re.compile(r"[\w\-.]+\.(?:md|txt|ini|exe|dll|html?|lnk|png|wav|bmp|obj|log|nsi|py|sh|bak|reg|json|zip|cpp|h)\b",
                       re.I)


def icon_16_interior(data, group_id):
    """The colours (r, g, b, a) of the 16 x 16 image of icon group
    `group_id`, rows and columns 2 to 13."""
    resources = rk.pe_resources(data)
    group = resources[(14, group_id)][0]
    for k in range(struct.unpack_from("<H", group, 4)[0]):
        w, h, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * k)
        if (w, h, bits) == (16, 16, 32):
            dib = resources[(3, icon_id)][0]
            header = struct.unpack_from("<I", dib, 0)[0]
            colours = set()
            for y in range(2, 14):
                row = header + (15 - y) * 16 * 4  # bottom-up
                for x in range(2, 14):
                    b, g, r, a = dib[row + 4 * x:row + 4 * x + 4]
                    colours.add((r, g, b, a))
            return colours
    raise AssertionError(f"no 16 px 32-bit image in icon group {group_id}")


def unshipped_names(text, files):
    """The file names `text` gives that are neither a file of the release
    nor one MADE_NAMES allows (a name with spaces matches by its end)."""
    shipped = {f.rsplit("/", 1)[-1].lower() for f in files}
    return sorted({m.group(0) for m in FILE_NAME.finditer(text)
                   if not any(n.endswith(m.group(0).lower()) for n in shipped) and not MADE_NAMES.match(m.group(0))})
COPYRIGHT = "Copyright (c) The Tavelink authors. MIT License."


def test():
    dest, ver = rk.package()
    files = rk.staged_files(dest, ver)
    assert EXPECTED <= set(files), sorted(EXPECTED - set(files))
    others = [f for f in files if f not in EXPECTED and not re.match(
        r"^(logo/\w+\.obj|guide/[\w-]+\.png|bridge/baresip/licences/\w+\.txt|bridge/baresip/share/\w+\.wav)$", f)]
    assert not others, others
    library = rk.staged_bytes(dest, ver, "Kelvaro.dll")
    assert library == (dest / rk.TREE / "out" / "kelvaro" / "real" / "Kelvaro.dll").read_bytes()
    assert "USB HID handset".encode("utf-16-le") in library
    assert "EMULATOR".encode("utf-16-le") not in library
    program = rk.staged_bytes(dest, ver, "Tavelink.exe")
    assert f"{ver}".encode("utf-16-le") in program and b"asInvoker" in program
    # The manifest's identity carries the full version too.
    identity = re.search(rb'<assemblyIdentity [^>]*version="([\d.]+)"', program)
    assert identity and identity.group(1).decode() == rk.full_version(ver), identity
    # The guide a Windows user opens: a page whose pictures are beside it,
    # with no developer part and no link to the repository's documents.
    page = rk.staged_bytes(dest, ver, "User Guide.html").decode("utf-8")
    pictures = re.findall(r'<img[^>]* src="([^"]+)"', page)
    assert pictures and all(p in files for p in pictures), (pictures, files)
    assert not re.search(r'href="[^"]*\.md', page), re.findall(r'href="[^"]*"', page)
    for developer in ("scripts/run.sh", "developer-only", "kelvaro\\emulator", "Debian"):
        assert developer not in page, developer
    assert "<table>" in page and "Installing on Windows" in page
    # The quick start first, then the contents, whose links all land.
    words = re.sub(r"<[^>]+>", " ", page)
    headings = re.findall(r'<h2 id="([\w-]+)"', page)
    assert headings[:3] == ["quick-start", "contents", "installing-on-windows"], headings
    quick = page[page.index('id="quick-start"'):page.index('id="contents"')]
    assert len(re.sub(r"<[^>]+>", "", quick).strip().splitlines()) <= 25, quick  # one screen
    anchors = re.findall(r'<a href="#([\w-]+)"', page)
    assert len(anchors) >= 8 and all(f'id="{a}"' in page for a in anchors), anchors
    # The words, not only the links: no shipped text names a file that the
    # release does not hold.
    readme_text = rk.staged_bytes(dest, ver, "ReadMe.txt").decode("utf-8-sig")
    for name, text in (("User Guide.html", html.unescape(words)), ("ReadMe.txt", readme_text)):
        assert unshipped_names(text, files) == [], (name, unshipped_names(text, files))
    assert unshipped_names("see sip-bridge.md, or Tavelink-1.4.1.N-setup.exe and notes.txt", files) == [
        "notes.txt", "sip-bridge.md"]
    readme = rk.staged_bytes(dest, ver, "ReadMe.txt").decode("utf-8-sig")
    assert len(readme.splitlines()) <= 40 and "Tavelink.exe" in readme and "Kelvaro.dll" in readme, readme
    # How a portable user switches peers: the [Peer] lines, each on its own.
    for line in ("[Peer]", "ProcessName=TavelinkSipBridge.exe", r"Path=bridge\TavelinkSipBridge.exe"):
        assert any(row.strip() == line for row in readme.splitlines()), (line, readme)
    # The project's terms: the licence text, and every version resource.
    licence = rk.staged_bytes(dest, ver, "LICENSE.txt").decode("utf-8")
    assert licence.startswith("MIT License\r\n") and "Copyright (c) The Tavelink authors" in licence, licence[:200]
    # The fourth version number tells builds apart: the commit's count.
    count = int(subprocess.run(["git", "-C", str(rk.SOURCE), "rev-list", "--count", "HEAD"],
                               capture_output=True, text=True, check=True).stdout)
    bridge = rk.staged_bytes(dest, ver, "bridge/TavelinkSipBridge.exe")
    for name, data in (("Tavelink.exe", program), ("Kelvaro.dll", library), ("TavelinkSipBridge.exe", bridge),
                       ("setup", rk.setup_exe(dest, ver).read_bytes())):
        info = rk.version_info(data)
        assert info.get("LegalCopyright") == COPYRIGHT, (name, info)
        assert info["fixed"] == (*map(int, ver.split(".")), count), (name, info)
        assert info["FileVersion"] == f"{ver}.{count}", (name, info)
    # Icons in full colour with alpha: the program file's own first (what
    # Explorer shows), at every size the shell asks for; the frame's and the
    # tray states' ids as they were, at the tray's sizes (16, and 20 at
    # 125 %); the setup shows the program's mark.
    program_sizes = [(n, n, 32) for n in (16, 20, 24, 32, 48, 64, 256)]
    groups = rk.icon_groups(program)
    assert groups[0] == (1, program_sizes), groups
    tray = {rid: images for rid, images in groups[1:]}
    assert sorted(tray) == [128, 133, 134], groups
    for rid, images in tray.items():
        assert {(16, 16, 32), (20, 20, 32)} <= set(images), (rid, images)
    # The 16 px images are drawn for 16 px: inside the border nothing but
    # the face and the handset, no blur of a scaled-down mark.
    for data, rid in ((program, 1), (program, 133)):
        interior = icon_16_interior(data, rid)
        assert len(interior) == 2 and (255, 255, 255, 255) in interior, (rid, interior)
    # The bridge: the program's mark, its own name, never elevated.
    assert rk.icon_groups(bridge)[0] == (1, program_sizes), rk.icon_groups(bridge)
    assert rk.version_info(bridge)["FileDescription"] == "Tavelink SIP bridge"
    assert rk.execution_level(bridge) == "asInvoker"
    bridge_identity = re.search(rb'<assemblyIdentity [^>]*name="Tavelink.SipBridge" [^>]*version="([\d.]+)"', bridge)
    assert bridge_identity and bridge_identity.group(1).decode() == rk.full_version(ver), bridge_identity
    setup_icons = rk.icon_groups(rk.setup_exe(dest, ver).read_bytes())
    assert [images for _, images in setup_icons] == [program_sizes], setup_icons
    # Short descriptions: Task Manager shows the program's; the uninstaller
    # shares the setup's.
    assert rk.version_info(program)["FileDescription"] == "Tavelink"
    assert rk.version_info(rk.setup_exe(dest, ver).read_bytes())["FileDescription"] == "Tavelink setup and uninstaller"

    with harness.Session("release-portable") as s:
        # The build output's plain Kelvaro.dll, the one a user would copy, is
        # the real-device build too.
        assert (s.out_dir / "Kelvaro.dll").read_bytes() == (s.out_dir / "kelvaro" / "real" / "Kelvaro.dll").read_bytes()
        # The emulator build, never shipped, names the terms all the same.
        emulator = rk.version_info((s.out_dir / "kelvaro" / "emulator" / "Kelvaro.dll").read_bytes())
        assert emulator.get("LegalCopyright") == COPYRIGHT, emulator
        where = s.drive_c / "Users Stuff" / "unzipped here"
        where.mkdir(parents=True)
        with zipfile.ZipFile(rk.zip_file(dest, ver)) as z:
            z.extractall(where)
        folder = where / f"Tavelink-{ver}"
        p = harness.start_tavelink(s, folder)
        win = s.win_path(folder)
        p.wait_for_line("^FRAME: ProgramFolder=" + re.escape(win) + "$")
        p.wait_for_line(r"^SendID vid=6408 pid=5001$")
        p.wait_for_line(r"^TRAY: state=(start|no-handset) icon=133 ")
        assert harness.exit_tavelink(s, s.out_dir, p) == 0
        assert s.reg_query(harness.PROGRAM_KEY, "Contrast") is not None

        # Started from a command prompt in another folder (no TavelinkPath,
        # no INI there): its own folder, and a trace line that says so.
        elsewhere = s.drive_c / "Work folder"
        elsewhere.mkdir()
        p = harness.start_tavelink(s, folder, cwd=elsewhere)
        p.wait_for_line("^FRAME: no TavelinkCFG.ini in the current folder " + re.escape(s.win_path(elsewhere)))
        p.wait_for_line("^FRAME: ProgramFolder=" + re.escape(win) + "$")
        p.wait_for_line(r"^SendID vid=6408 pid=5001$")
        assert harness.exit_tavelink(s, s.out_dir, p) == 0
        assert s.reg_query(harness.PROGRAM_KEY, "TavelinkPath") is None

    # The second build: a clean one in its own build folder, the same commit.
    # Its baresip is built again too, from an empty cache.
    again, _ = rk.package("release-again", clean=True,
                          env={"XDG_CACHE_HOME": str(rk.package_base() / "release-again-cache")}, clean_cache=True)
    assert re.search(r"build-baresip: building baresip", rk.last_output), rk.last_output[-2000:]
    pairs = [(f"{rk.TREE}/out/Tavelink.exe",) * 2, (f"{rk.TREE}/out/kelvaro/real/Kelvaro.dll",) * 2,
             (f"{rk.TREE}/out/bridge/TavelinkSipBridge.exe",) * 2,
             ("stage/Tavelink-1.4.1/bridge/baresip/baresip.exe",) * 2,
             (rk.zip_file(dest, ver).name,) * 2, (rk.setup_exe(dest, ver).name,) * 2]
    for a, b in pairs:
        first, second = (dest / a).read_bytes(), (again / b).read_bytes()
        assert first == second, f"{a} differs between two builds of one commit"
        print(f"identical: {a} ({len(first)} bytes)")


if __name__ == "__main__":
    harness.main(test)
