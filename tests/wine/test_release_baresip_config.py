"""The installer's step "--write-baresip-config" of the SIP bridge under
Wine, on the bridge of this build in a folder of its own (as the installer
runs it, with the bridge's INI beside it):

- with a handset plugged in (a PulseAudio daemon of the test's own, null
  sinks "USB_Audio_Handset" and "Speakers"): baresip's config plays,
  records and rings on winwave's "USB_Audio_Handset", ctrl_tcp listens on
  127.0.0.1 and the INI's port, the ring tones' folder is given; the
  bridge's INI maps the handset's name in [AudioOut] and [AudioIn], every
  other byte of it as it was; accounts and contacts files are made;
- run again after the user edited the config and the INI: both are kept
  byte for byte (the run says "kept");
- without any sound device: Windows' default device ("winwave"), the INI
  untouched;
- a folder that cannot be made: status 1 and a line that says so."""
import re
import shutil
import sys
import pathlib

import harness

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "settings" / "testhost"))
import sheet_driver as sd  # noqa: E402

BRIDGE = "TavelinkSipBridge.exe"


def config_values(text):
    """{key: [values]} of a baresip config text."""
    found = {}
    for line in text.splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            key, _, value = line.partition("\t")
            found.setdefault(key, []).append(value.strip())
    return found


def bridge_copy(s, name):
    """The build's bridge and its INI (port 5161) in a folder of the prefix."""
    folder = s.drive_c / name
    folder.mkdir()
    shutil.copy(s.out_dir / "bridge" / BRIDGE, folder / BRIDGE)
    # CRLF, as the release stages it.
    ini = (s.out_dir / "bridge" / "TavelinkSipBridge.ini").read_bytes().replace(b"\r\n", b"\n")
    ini = ini.replace(b"\n", b"\r\n").replace(b"Port=4444", b"Port=5161")
    (folder / "TavelinkSipBridge.ini").write_bytes(ini)
    return folder


def write_config(s, folder, target, env=None):
    rc, out = s.run_sync(folder / BRIDGE, ["--write-baresip-config", target, "--sounds", r"C:\sounds"], env=env,
                         timeout=60)
    return rc, out


def with_handset(s, pa):
    folder = bridge_copy(s, "with-handset")
    ini_before = (folder / "TavelinkSipBridge.ini").read_bytes()
    target = s.win_path(folder) + r"\baresip-config"
    rc, out = write_config(s, folder, target, env=pa.env)
    assert rc == 0, out
    assert re.search(r'(?m)^BARESIP-CONFIG: wrote .*config, player "USB_Audio_Handset"', out), out
    config = (folder / "baresip-config" / "config").read_text()
    values = config_values(config)
    for key in ("audio_player", "audio_source", "audio_alert"):
        assert values[key] == ["winwave,USB_Audio_Handset"], (key, config)
    assert values["ctrl_tcp_listen"] == ["127.0.0.1:5161"], config
    assert values["audio_path"] == [r"C:\sounds"], config
    assert "ctrl_tcp.so" in values["module_app"] and "winwave.so" in values["module"], config
    assert (folder / "baresip-config" / "accounts").exists() and (folder / "baresip-config" / "contacts").exists()
    ini = (folder / "TavelinkSipBridge.ini").read_bytes()
    added = b"[AudioIn]\r\nUSB_Audio_Handset=winwave,USB_Audio_Handset\r\n"
    assert added in ini and b"[AudioOut]\r\nUSB_Audio_Handset=winwave,USB_Audio_Handset\r\n" in ini, ini
    # Nothing else changed: without the two lines it is the file before.
    stripped = ini.replace(b"USB_Audio_Handset=winwave,USB_Audio_Handset\r\n", b"")
    assert stripped == ini_before, (stripped, ini_before)
    print(f"figure: with the handset: {values['audio_player']}, INI +{len(ini) - len(ini_before)} bytes", flush=True)

    # The user's edits of both: kept byte for byte.
    with open(folder / "baresip-config" / "config", "ab") as f:
        f.write(b"audio_player\t\twinwave,Speakers\r\n")
    (folder / "TavelinkSipBridge.ini").write_bytes(
        ini.replace(b"USB_Audio_Handset=winwave,USB_Audio_Handset", b"USB_Audio_Handset=winwave,Speakers"))
    config_edited = (folder / "baresip-config" / "config").read_bytes()
    ini_edited = (folder / "TavelinkSipBridge.ini").read_bytes()
    rc, out = write_config(s, folder, target, env=pa.env)
    assert rc == 0 and re.search(r"(?m)^BARESIP-CONFIG: kept ", out), out
    assert (folder / "baresip-config" / "config").read_bytes() == config_edited
    assert (folder / "TavelinkSipBridge.ini").read_bytes() == ini_edited


def without_devices(s):
    folder = bridge_copy(s, "no-devices")
    ini_before = (folder / "TavelinkSipBridge.ini").read_bytes()
    rc, out = write_config(s, folder, s.win_path(folder) + r"\deep\er\baresip-config")
    assert rc == 0, out
    values = config_values((folder / "deep" / "er" / "baresip-config" / "config").read_text())
    assert values["audio_player"] == ["winwave"] and values["audio_source"] == ["winwave"], values
    assert (folder / "TavelinkSipBridge.ini").read_bytes() == ini_before

    # A folder beneath a file cannot be made.
    (folder / "a-file").write_text("x")
    rc, out = write_config(s, folder, s.win_path(folder) + r"\a-file\baresip-config")
    assert rc == 1 and "BARESIP-CONFIG: cannot make the folder" in out, (rc, out)


def test():
    with harness.Session("release-baresip-config") as s:
        without_devices(s)
        with sd.PulseAudio([("handset", "USB_Audio_Handset"), ("speakers", "Speakers")]) as pa:
            if not pa.available:
                harness.cannot_run("PulseAudio is not available: the handset's device cannot be shown")
            with_handset(s, pa)


if __name__ == "__main__":
    harness.main(test)
