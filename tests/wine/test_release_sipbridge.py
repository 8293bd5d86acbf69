"""The installer's "SIP bridge" component under Wine, each step with what
the installed TavelinkCFG.ini says afterwards:

- a fresh install through the wizard: the components page says why Skype
  alone no longer works, and the component is ticked (its page follows,
  whose button says "Install"); the page offers the defaults for the
  baresip installed with it (127.0.0.1, 4444, no domain) and says the
  account is not asked for; the domain typed there, a port that is no port
  refused first; the bridge and its settings file are in bridge\\,
  TavelinkCFG.ini's [Peer] names the bridge (process name and path), and
  the installed bridge reads the page's values; with the shipped baresip,
  baresip.exe and its licences are there, the bridge's Start= and Config=
  name them, and baresip's configuration listens on 127.0.0.1 only;
- an upgrade that keeps the component (silent, nothing said): still ticked,
  the user's own line in the bridge's settings and their edit of baresip's
  configuration kept byte for byte, [Peer] as before;
- unticked on an upgrade (/SIPBRIDGE=0), with the bridge running: it is
  ended, its program files gone, the user's settings of it kept byte for
  byte, and TavelinkCFG.ini has no [Peer], so Skype is the peer again;
  Skype's registry key is never made; the next upgrade keeps it unticked;
- a silent setup with a bad port installs nothing (status 2);
- installed again silently (/SIPBRIDGE=1 with a domain), then uninstalled
  with the bridge running: it is ended, the program files are gone and the
  user's files stay; uninstalled once more with "remove my settings":
  nothing is left."""
import os
import pathlib
import re

import harness
import release_kit as rk

BRIDGE = "TavelinkSipBridge.exe"
PEER = {"ProcessName": BRIDGE, "Path": "bridge\\" + BRIDGE}
SKYPE_KEY = r"HKCU\software\Skype"
OK = 1  # a message box's OK
RUN_BOX = 1203  # the finish page's "Start Tavelink now"
NEXT_TEXT = re.compile(r"^&Next")


def button_text(s, title, control):
    return next(r[3] for r in rk.wizard_controls(s, title) if r[1] == control)


def ini_sections(path):
    """{section: {key: value}} of an INI file as Windows reads it (keys as
    written, no comments)."""
    found, section = {}, None
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = found.setdefault(line[1:-1], {})
        elif section is not None and "=" in line and not line.startswith(";"):
            key, value = line.split("=", 1)
            section[key.strip()] = value.strip()
    return found


def peer_of(root):
    """What the installed TavelinkCFG.ini names as Tavelink's peer (None:
    no [Peer], Skype)."""
    return ini_sections(root / "TavelinkCFG.ini").get("Peer")


def start_bridge(s, root):
    """The installed bridge, started as Tavelink's launcher would; returns
    the process and its settings line."""
    bridge = s.run(root / "bridge" / BRIDGE, name="bridge")
    bridge.wait_for_line(r"^READY", timeout=60)
    return bridge, bridge.find_lines(r"^SETTINGS: baresip .*$")[0].group(0)


def user_files(root):
    """{relative path: bytes} of the bridge's files that are the user's."""
    found = {}
    for rel in ("bridge/TavelinkSipBridge.ini", "bridge/baresip-config/config", "bridge/baresip-config/accounts",
                "bridge/baresip-config/contacts", "TavelinkCFG.ini", "KeyTable"):
        if (root / rel).exists():
            found[rel] = (root / rel).read_bytes()
    return found


def test():
    dest, ver = rk.package()
    setup = rk.setup_exe(dest, ver)
    title = rk.setup_title(ver)
    staged = rk.staged_files(dest, ver)
    assert {"bridge/" + BRIDGE, "bridge/TavelinkSipBridge.ini"} <= set(staged), staged
    with harness.Session("release-sipbridge") as s:
        folder = rk.default_folder(s)
        root = rk.unix_path(s, folder)

        # Through the wizard, nothing asked on the command line: the
        # component is ticked, so its page follows the components page.
        local = s.drive_c / "setup" / setup.name
        local.parent.mkdir(exist_ok=True)
        local.write_bytes(setup.read_bytes())
        wizard = s.run(local, [])
        rk.click_through(s, title, [(r"License Agreement", rk.NEXT), (r"Choose Install Location", rk.NEXT)])
        rk.wait_for_page(s, title, r"Choose Components")
        components = rk.wizard_text(s, title)
        assert "Skype alone no longer works" in components and "5 May 2025" in components, components
        assert NEXT_TEXT.search(button_text(s, title, rk.NEXT)), button_text(s, title, rk.NEXT)
        rk.wizard_click(s, title, rk.NEXT)
        rk.wait_for_page(s, title, r"ctrl_tcp address")
        assert button_text(s, title, rk.NEXT) == "&Install", button_text(s, title, rk.NEXT)
        page = rk.wizard_controls(s, title)
        texts = [r[3] for r in page]
        edits = [r for r in page if r[2].lower() == "edit"]
        # Three fields, the defaults for a baresip on this computer; none
        # for a password, which the page says stays in baresip's file.
        assert [r[3] for r in edits] == ["127.0.0.1", "4444", ""], page
        assert any("not asked for here" in t for t in texts), texts
        shots = pathlib.Path(os.environ.get("TAVELINK_BINARY_DIR") or "/tmp") / "shots" / "installer"
        shots.mkdir(parents=True, exist_ok=True)
        rk.wizard_shot(s, title, shots / "sip-bridge-en.png")
        address, port, domain = (r[1] for r in edits)
        # A port that is no port: said, and the page stays.
        rk.wizard_set_text(s, title, port, "99999")
        rk.wizard_click(s, title, rk.NEXT)
        rk.wait_for_page(s, title, r"from 1 to 65535")
        rk.wizard_click(s, title, OK)
        rk.wait_for_page(s, title, r"ctrl_tcp address")
        rk.wizard_set_text(s, title, port, "4444")
        rk.wizard_set_text(s, title, domain, "sip.example.org")
        rk.wizard_click(s, title, rk.NEXT)
        harness.wait_until(lambda: any(r[1] == RUN_BOX for r in rk.wizard_controls(s, title)), timeout=120,
                           what="the finish page")
        rk.wizard_click(s, title, RUN_BOX)  # "Start Tavelink now": not this time
        rk.wizard_click(s, title, rk.NEXT)
        assert wizard.wait(60) == 0
        assert peer_of(root) == PEER, peer_of(root)
        settings = ini_sections(root / "bridge" / "TavelinkSipBridge.ini")
        assert settings["Baresip"]["Address"] == "127.0.0.1" and settings["Baresip"]["Port"] == "4444"
        assert settings["Account"]["Domain"] == "sip.example.org"
        assert not re.search(r"(?im)^\s*(auth_)?pass", (root / "bridge" / "TavelinkSipBridge.ini").read_text())
        shipped = "bridge/baresip/baresip.exe" in staged
        if shipped:
            assert (root / "bridge" / "baresip" / "baresip.exe").exists()
            assert any(p.is_file() for p in (root / "bridge" / "baresip" / "licences").rglob("*"))
            assert settings["Baresip"]["Start"] == folder + r"\bridge\baresip\baresip.exe", settings
            assert settings["Baresip"]["Config"] == folder + r"\bridge\baresip-config", settings
            config = (root / "bridge" / "baresip-config" / "config").read_text()
            listen = re.findall(r"(?m)^ctrl_tcp_listen\s+(\S+)", config)
            assert listen == ["127.0.0.1:4444"], config
            assert re.search(r"(?m)^audio_player\s+winwave", config), config
        else:
            print("figure: this release holds no baresip (scripts/build-baresip.sh missing)", flush=True)
            assert settings["Baresip"]["Start"] == "", settings
        bridge, line = start_bridge(s, root)
        assert line.startswith('SETTINGS: baresip 127.0.0.1:4444, domain "sip.example.org"'), line
        print(f"figure: installed: [Peer] {peer_of(root)}; the bridge says: {line}", flush=True)
        if shipped:
            # The bridge starts the shipped baresip with the written
            # configuration, and reaches its ctrl_tcp.
            bridge.wait_for_line(r"^BARESIP-STARTED: pid \d+", timeout=60)
            bridge.wait_for_line(r"^BARESIP: connected", timeout=90)
            print("figure: the bridge started the shipped baresip and reached its ctrl_tcp", flush=True)

        # An upgrade that says nothing keeps the component and the user's
        # own settings line; the running bridge is ended for it.
        with open(root / "bridge" / "TavelinkSipBridge.ini", "a", encoding="utf-8") as f:
            f.write("[AudioIn]\r\nHandset Microphone=winwave,Handset\r\n")
        if shipped:
            with open(root / "bridge" / "baresip-config" / "config", "a", encoding="utf-8") as f:
                f.write("# my own line\r\ncall_max_calls\t\t2\r\n")
        before = user_files(root)
        assert rk.run_setup(s, setup) == 0
        assert bridge.wait(30) == 0
        assert peer_of(root) == PEER, peer_of(root)
        kept = ini_sections(root / "bridge" / "TavelinkSipBridge.ini")
        assert kept["AudioIn"] == {"Handset Microphone": "winwave,Handset"}, kept
        assert kept["Account"]["Domain"] == "sip.example.org", kept
        assert user_files(root) == before, sorted(k for k in before if user_files(root).get(k) != before[k])
        assert not list(root.rglob("*.bak")), list(root.rglob("*.bak"))
        print(f"figure: upgraded, kept byte for byte: {sorted(before)}", flush=True)

        # Unticked on an upgrade, with the bridge running: Skype again.
        bridge, _ = start_bridge(s, root)
        assert rk.run_setup(s, setup, ["/S", "/SIPBRIDGE=0"]) == 0
        assert bridge.wait(30) == 0
        assert not (root / "bridge" / BRIDGE).exists() and not (root / "bridge" / "baresip").exists()
        assert peer_of(root) is None, (root / "TavelinkCFG.ini").read_text()
        assert (root / "Tavelink.exe").exists()
        after = user_files(root)
        for rel, data in before.items():
            if rel != "TavelinkCFG.ini":  # its [Peer] is the installer's
                assert after.get(rel) == data, rel
        print(f"figure: unticked on an upgrade: [Peer] {peer_of(root)}, sections "
              f"{sorted(ini_sections(root / 'TavelinkCFG.ini'))}, kept {sorted(after)}", flush=True)
        # The next upgrade keeps the choice.
        assert rk.run_setup(s, setup) == 0
        assert not (root / "bridge" / BRIDGE).exists() and peer_of(root) is None

        # The wizard with the bridge unticked: the components page is the
        # last before the installation, and its button says so.
        wizard = s.run(local, ["/SIPBRIDGE=0"])
        rk.click_through(s, title, [(r"License Agreement", rk.NEXT), (r"already installed", rk.NEXT)])
        rk.wait_for_page(s, title, r"Choose Components")
        assert button_text(s, title, rk.NEXT) == "&Install", button_text(s, title, rk.NEXT)
        rk.wizard_click(s, title, rk.CANCEL)
        rk.wait_for_page(s, title, r"Are you sure you want to quit")
        rk.wizard_click(s, title, 6)  # Yes
        wizard.wait(30)

        # A bad value on the command line: nothing is done.
        assert rk.run_setup(s, setup, ["/S", "/SIPBRIDGE=1", "/BARESIPPORT=70000"]) == 2
        assert not (root / "bridge" / BRIDGE).exists() and peer_of(root) is None

        # Installed silently, then uninstalled with the bridge running.
        assert rk.run_setup(s, setup, ["/S", "/SIPBRIDGE=1", "/SIPDOMAIN=voip.example.net"]) == 0
        assert peer_of(root) == PEER
        assert ini_sections(root / "bridge" / "TavelinkSipBridge.ini")["Account"]["Domain"] == "voip.example.net"
        assert ini_sections(root / "bridge" / "TavelinkSipBridge.ini")["AudioIn"] == {
            "Handset Microphone": "winwave,Handset"}
        before = user_files(root)
        bridge, _ = start_bridge(s, root)
        rk.run_uninstall(s, folder)
        assert bridge.wait(30) == 0
        left = sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file())
        assert user_files(root) == before, left
        assert set(left) == set(before), left
        print(f"figure: uninstalled, the user's files left: {left}", flush=True)
        # Once more, removing the settings: nothing is left.
        assert rk.run_setup(s, setup, ["/S"]) == 0
        assert (root / "bridge" / BRIDGE).exists()
        rk.run_uninstall(s, folder, ("/S", "/REMOVESETTINGS=1"))
        assert not root.exists(), sorted(str(p.relative_to(root)) for p in root.rglob("*"))
        assert not s.reg_key_exists(SKYPE_KEY)


if __name__ == "__main__":
    harness.main(test)
