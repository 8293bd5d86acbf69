"""The installer's "SIP bridge" component under Wine, each step with what
the installed TavelinkCFG.ini says afterwards:

- installed through the wizard with the component ticked: its own page
  offers the defaults for a baresip on this computer (127.0.0.1, 4444, no
  domain) and says the password is not asked for; the domain typed there,
  a port that is no port refused first; the bridge and its settings file
  are in bridge\\, TavelinkCFG.ini's [Peer] names the bridge (process name
  and path), and the installed bridge reads the page's values;
- an upgrade that keeps the component (silent, nothing said): still ticked,
  the user's own line in the bridge's settings kept, [Peer] as before;
- unticked on an upgrade (/SIPBRIDGE=0), with the bridge running: it is
  ended, its folder gone, and TavelinkCFG.ini has no [Peer], so Skype is the
  peer again; Skype's registry key is never made;
- installed again silently (/SIPBRIDGE=1 with a domain), then uninstalled
  with the bridge running: it is ended and nothing is left, no
  TavelinkCFG.ini naming the bridge among it;
- a silent setup with a bad port installs nothing (status 2)."""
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


def test():
    dest, ver = rk.package()
    setup = rk.setup_exe(dest, ver)
    title = rk.setup_title(ver)
    staged = rk.staged_files(dest, ver)
    assert {"bridge/" + BRIDGE, "bridge/TavelinkSipBridge.ini"} <= set(staged), staged
    with harness.Session("release-sipbridge") as s:
        folder = rk.default_folder(s)
        root = rk.unix_path(s, folder)

        # Through the wizard, the component ticked (/SIPBRIDGE=1 ticks it
        # as a click in the components tree would), its page filled in.
        local = s.drive_c / "setup" / setup.name
        local.parent.mkdir(exist_ok=True)
        local.write_bytes(setup.read_bytes())
        wizard = s.run(local, ["/SIPBRIDGE=1"])
        rk.click_through(s, title, [(r"License Agreement", rk.NEXT), (r"Choose Install Location", rk.NEXT),
                                    (r"Choose Components", rk.NEXT)])
        rk.wait_for_page(s, title, r"ctrl_tcp address")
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
        bridge, line = start_bridge(s, root)
        assert line.startswith('SETTINGS: baresip 127.0.0.1:4444, domain "sip.example.org"'), line
        print(f"figure: installed: [Peer] {peer_of(root)}; the bridge says: {line}", flush=True)

        # An upgrade that says nothing keeps the component and the user's
        # own settings line; the running bridge is ended for it.
        with open(root / "bridge" / "TavelinkSipBridge.ini", "a", encoding="utf-8") as f:
            f.write("[AudioIn]\r\nHandset Microphone=winwave,Handset\r\n")
        assert rk.run_setup(s, setup) == 0
        assert bridge.wait(30) == 0
        assert peer_of(root) == PEER, peer_of(root)
        kept = ini_sections(root / "bridge" / "TavelinkSipBridge.ini")
        assert kept["AudioIn"] == {"Handset Microphone": "winwave,Handset"}, kept
        assert kept["Account"]["Domain"] == "sip.example.org", kept
        print(f"figure: upgraded, kept: [Peer] {peer_of(root)}", flush=True)

        # Unticked on an upgrade, with the bridge running: Skype again.
        bridge, _ = start_bridge(s, root)
        assert rk.run_setup(s, setup, ["/S", "/SIPBRIDGE=0"]) == 0
        assert bridge.wait(30) == 0
        assert not (root / "bridge").exists(), sorted(p.name for p in (root / "bridge").iterdir())
        assert peer_of(root) is None, (root / "TavelinkCFG.ini").read_text()
        assert (root / "Tavelink.exe").exists()
        print(f"figure: unticked on an upgrade: [Peer] {peer_of(root)}, sections "
              f"{sorted(ini_sections(root / 'TavelinkCFG.ini'))}", flush=True)

        # A bad value on the command line: nothing is done.
        assert rk.run_setup(s, setup, ["/S", "/SIPBRIDGE=1", "/BARESIPPORT=70000"]) == 2
        assert not (root / "bridge").exists() and peer_of(root) is None

        # Installed silently, then uninstalled with the bridge running.
        assert rk.run_setup(s, setup, ["/S", "/SIPBRIDGE=1", "/SIPDOMAIN=voip.example.net"]) == 0
        assert peer_of(root) == PEER
        assert ini_sections(root / "bridge" / "TavelinkSipBridge.ini")["Account"]["Domain"] == "voip.example.net"
        bridge, _ = start_bridge(s, root)
        rk.run_uninstall(s, folder)
        assert bridge.wait(30) == 0
        assert not root.exists(), sorted(str(p.relative_to(root)) for p in root.rglob("*"))
        print("figure: uninstalled: no folder, no TavelinkCFG.ini", flush=True)
        assert not s.reg_key_exists(SKYPE_KEY)


if __name__ == "__main__":
    harness.main(test)
