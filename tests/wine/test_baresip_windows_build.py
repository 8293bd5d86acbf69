"""The baresip.exe the SIP bridge ships (scripts/build-baresip.sh), run under
Wine against Debian's native baresip on 127.0.0.1: calls placed each way,
plain and encrypted, with a tone sent each way (on the Windows side from
ausine, or from a WAV file through aufile) and the tone received measured
on both sides (the Windows side records with our aurec module, the native
side dumps with sndfile).

The folder tested is TAVELINK_BARESIP_WIN32 (32-bit runs) or
TAVELINK_BARESIP_WIN64 (64-bit runs), as the CMake tree passes it; without
it the test fails, it never skips. Besides the calls it checks what the
folder promises: one executable that needs no DLL but Windows' own, the
licence texts, a VERSIONS that names the pinned versions of
third_party/debian-sources.lock, and a start banner that names the OpenSSL
linked in."""
import array
import math
import os
import pathlib
import re
import shutil
import socket
import struct
import subprocess
import threading

import baresip_agent
import harness
from baresip_agent import CONFIG, Agent, dominant_frequency, free_sip_port

ROOT = pathlib.Path(__file__).resolve().parents[2]
FAR_TONE = 1200
# The Windows side's microphone: a tone made by ausine, or one read from a
# WAV file by aufile (48 kHz stereo, as the config's source wants).
SOURCE_TONES = {"ausine": 700, "aufile": 900}
FILE_SECONDS = 20
TOLERANCE = 20  # Hz; the scan's step is 10 Hz
SECONDS = 3.0   # of received audio before it is measured

# What a Windows executable may import: Windows' own DLLs, nothing of
# MinGW's (libgcc, libwinpthread) nor of OpenSSL's.
WINDOWS_DLLS = {"advapi32.dll", "crypt32.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "shell32.dll",
                "user32.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll", "bcrypt.dll", "gdi32.dll", "ole32.dll"}

# One row a call: who dials, the media encryption of the Windows side's
# account and of the native side's, the Windows side's microphone, and what
# must happen: "heard" (a tone
# each way; with encryption, both sides report the audio stream secure) or
# "refused" (a native side that requires SRTP turns away a plain offer,
# which shows that the encrypted rows could not pass unencrypted).
# The DTLS-SRTP rows put the Windows build on each side of the handshake
# (the caller is the DTLS server), against Debian's own dtls_srtp, which
# lacks our patches (third_party/patches/baresip/0003, 0004).
CALLS = [
    # (name,                              dialer, win mediaenc, far mediaenc, source,   outcome)
    ("Windows build calls",               "win",  None,         None,         "ausine", "heard"),
    ("native baresip calls",              "far",  None,         None,         "ausine", "heard"),
    ("SRTP, Windows build calls",         "win",  "srtp-mand",  "srtp-mand",  "ausine", "heard"),
    ("SRTP, native baresip calls",        "far",  "srtp-mand",  "srtp-mand",  "ausine", "heard"),
    ("DTLS-SRTP, Windows build calls",    "win",  "dtls_srtp",  "dtls_srtp",  "ausine", "heard"),
    ("DTLS-SRTP, native baresip calls",   "far",  "dtls_srtp",  "dtls_srtp",  "ausine", "heard"),
    ("a WAV file as microphone",          "win",  None,         None,         "aufile", "heard"),
    ("plain offer to an SRTP-only party", "win",  None,         "srtp-mand",  "ausine", "refused"),
]

WIN_CONFIG = """sip_listen 127.0.0.1:{sip}
net_interface 127.0.0.1
audio_source {source}
audio_player aurec,{rec}
audio_alert aurec,{alert}
ausrc_srate 48000
auplay_srate 48000
ausrc_channels 2
auplay_channels 2
module g711
module ausine
module aufile
module aurec
module srtp
module dtls_srtp
module_app account
module_app menu
module_app contact
module_app ctrl_tcp
ctrl_tcp_listen 127.0.0.1:{ctrl}
"""


def baresip_dir(arch):
    variable = "TAVELINK_BARESIP_WIN32" if arch == "x86" else "TAVELINK_BARESIP_WIN64"
    value = os.environ.get(variable, "")
    if not value:
        harness.cannot_run(f"{variable} is not set (scripts/build-baresip.sh --print-dir gives the folder)")
    folder = pathlib.Path(value)
    if not (folder / "baresip.exe").is_file():
        harness.cannot_run(f"no baresip.exe in {folder} ({variable})")
    return folder


def pins():
    """{package: version} of the lock file."""
    out = {}
    for line in (ROOT / "third_party" / "debian-sources.lock").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            package, version = line.split()[:2]
            out[package] = version
    return out


def check_folder(folder, arch):
    licences = sorted(p.name for p in (folder / "licences").iterdir())
    assert licences == ["baresip.txt", "libre.txt", "librem.txt", "openssl.txt"], licences
    for name in licences:
        text = (folder / "licences" / name).read_text(errors="replace")
        assert "Redistribution" in text or "Apache License" in text, f"{name} holds no licence text"
    versions = (folder / "VERSIONS").read_text()
    for package, version in pins().items():
        assert re.search(rf"\b{re.escape(version)}\b", versions), f"VERSIONS does not name {package} {version}:\n{versions}"
    objdump = ("i686" if arch == "x86" else "x86_64") + "-w64-mingw32-objdump"
    out = subprocess.run([objdump, "-p", str(folder / "baresip.exe")], capture_output=True, text=True,
                         check=True).stdout
    dlls = {m.lower() for m in re.findall(r"DLL Name: (\S+)", out)}
    assert dlls and dlls <= WINDOWS_DLLS, f"baresip.exe imports more than Windows' own: {sorted(dlls - WINDOWS_DLLS)}"
    want_format = "pei-i386" if arch == "x86" else "pei-x86-64"
    assert f"file format {want_format}" in out, f"baresip.exe is not {want_format}"
    print(f"figure: baresip.exe {(folder / 'baresip.exe').stat().st_size} bytes, imports {sorted(dlls)}", flush=True)


class WinAgent(Agent):
    """The Windows baresip under the session's Wine, driven over ctrl_tcp as
    the native agents are."""

    def __init__(self, session, exe, folder, user, mediaenc, source):
        super().__init__(folder, user, SOURCE_TONES[source], free_sip_port(), harness.free_port(), [])
        self.session, self.exe, self.rec = session, exe, self.folder / "heard.wav"
        self.win = None
        self.folder.mkdir(parents=True)
        if source == "aufile":
            tone_file = self.folder / "tone.wav"
            write_tone(tone_file, self.tone, FILE_SECONDS)
            source_line = "aufile," + session.win_path(tone_file)
        else:
            source_line = f"ausine,{self.tone}"
        (self.folder / "config").write_text(WIN_CONFIG.format(
            sip=self.sip, ctrl=self.ctrl, source=source_line, rec=session.win_path(self.rec),
            alert=session.win_path(self.folder / "alert.wav")))
        (self.folder / "accounts").write_text(account_line(self.uri, mediaenc))
        (self.folder / "contacts").write_text("")

    def launch(self, timeout=60):
        self.win = self.session.run(self.exe, ["-f", self.session.win_path(self.folder)], name="baresip.exe")
        self.win.wait_for_line(r"baresip is ready", timeout=timeout)
        self.sock = harness.wait_until(lambda: _connect(self.ctrl), timeout=timeout, interval=0.2,
                                       what="the Windows baresip's ctrl_tcp port")
        self.sock.settimeout(None)
        threading.Thread(target=self._read, args=(self.sock,), daemon=True).start()


def _connect(port):
    try:
        return socket.create_connection(("127.0.0.1", port), timeout=1)
    except OSError:
        return None


def account_line(uri, mediaenc):
    return f"<{uri};transport=udp>;regint=0" + (f";mediaenc={mediaenc}" if mediaenc else "") + "\n"


def far_agent(folder, mediaenc):
    """Debian's baresip, with the media encryption modules beside the usual
    ones and the account's mediaenc."""
    agent = Agent(folder, "far", FAR_TONE, free_sip_port(), harness.free_port(), [])
    agent.dumps.mkdir(parents=True)
    (agent.folder / "config").write_text(
        CONFIG.format(sip=agent.sip, tone=FAR_TONE, ctrl=agent.ctrl, dumps=agent.dumps)
        + "module srtp.so\nmodule dtls_srtp.so\n")
    (agent.folder / "accounts").write_text(account_line(agent.uri, mediaenc))
    (agent.folder / "contacts").write_text("")
    agent.launch()
    return agent


def write_tone(path, freq, seconds, rate=48000):
    """A 16-bit stereo PCM WAV file of a sine tone at half scale."""
    frames = int(rate * seconds)
    one = [int(16000 * math.sin(2 * math.pi * freq * i / rate)) for i in range(rate)]
    pcm = array.array("h")
    for i in range(frames):
        pcm.append(one[i % rate])
        pcm.append(one[i % rate])
    data = pcm.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16) + b"data" + struct.pack("<I", len(data))
    path.write_bytes(header + data)


def wav_seconds(path):
    """Seconds of 16-bit audio in a WAV file (at the rate and channel count
    its header gives; the data's length from the file, as a dump still being
    written has no sizes yet), 0 if there is none yet."""
    try:
        with open(path, "rb") as f:
            header = f.read(44)
            size = os.fstat(f.fileno()).st_size
    except FileNotFoundError:
        return 0
    if len(header) < 44:
        return 0
    channels, rate = struct.unpack_from("<HI", header, 22)
    return max(0, size - 44) / (rate * channels * 2) if rate and channels else 0


def check_tone(path, want, what):
    f = dominant_frequency(path)
    print(f"figure: {what}: dominant {f} Hz (sent {want} Hz)", flush=True)
    assert abs(f - want) <= TOLERANCE, f"{what}: {f} Hz, want {want} Hz"


def one_call(name, dialer, win, far, encrypted, outcome):
    """Places a call; "heard": answers it, measures the tone each side
    received, hangs up on the dialling side; "refused": the call ends
    unanswered. Both sides must see it end."""
    far_before = list(far.dumps.glob("*.wav"))
    # aurec truncates its file when a call's player opens it; gone before
    # the call, a file there is this call's.
    win.rec.unlink(missing_ok=True)
    win_events, far_events = win.mark(), far.mark()
    caller, callee = (win, far) if dialer == "win" else (far, win)
    caller_events = win_events if caller is win else far_events
    callee_events = far_events if callee is far else win_events
    caller.command("dial", callee.uri)
    if outcome == "refused":
        caller.wait_event("CALL_CLOSED", since=caller_events)
        established = [e for e in caller.events[caller_events:] if e.get("type") == "CALL_ESTABLISHED"]
        assert not established, f"{name}: the call was established: {established}"
        print(f"figure: {name}: refused ({caller.events[-1].get('param')})", flush=True)
        return
    incoming = callee.wait_event("CALL_INCOMING", since=callee_events)
    assert caller.user in incoming.get("peeruri", ""), incoming
    callee.command("accept")
    win.wait_event("CALL_ESTABLISHED", since=win_events)
    far.wait_event("CALL_ESTABLISHED", since=far_events)
    if encrypted:
        # baresip's media encryption event: "0" (secure) and the stream.
        for agent, since in ((win, win_events), (far, far_events)):
            event = agent.wait_event("CALL_MENC", since=since, param="0,audio")
            print(f"figure: {name}: {agent.user} secure: {event.get('param')}", flush=True)
            # The bridge reports the suite the Windows build's event names,
            # with SDES and (patched) DTLS-SRTP alike.
            if agent is win:
                assert re.fullmatch(r"0,audio,(AES|AEAD)_\w+", event.get("param", "")), \
                    f"{name}: the Windows build's secure event names no suite: {event}"
    harness.wait_until(lambda: wav_seconds(win.rec) >= SECONDS, timeout=30, interval=0.2,
                       what=f"{SECONDS} s of audio recorded by the Windows baresip ({name})")

    def far_heard():
        found = [p for p in far.dumps_since(far_before) if p.name.endswith("-dec.wav")]
        return found and wav_seconds(found[-1]) >= SECONDS and found[-1]
    far_dump = harness.wait_until(far_heard, timeout=30, interval=0.2,
                                  what=f"{SECONDS} s of audio at the native baresip ({name})")
    check_tone(win.rec, FAR_TONE, f"{name}: the Windows build received")
    check_tone(far_dump, win.tone, f"{name}: the native baresip received")
    caller.command("hangup")
    win.wait_event("CALL_CLOSED", since=win_events)
    far.wait_event("CALL_CLOSED", since=far_events)


def test():
    if baresip_agent.BARESIP is None:
        harness.cannot_run("no native baresip (scripts/setup.sh installs baresip-core)")
    arch = harness.width().arch
    folder = baresip_dir(arch)
    check_folder(folder, arch)
    with harness.Session("baresip-build", display=True) as s:
        installed = s.drive_c / "bridge" / "baresip"
        shutil.copytree(folder, installed)
        exe = installed / "baresip.exe"

        # The banner names the OpenSSL of the pin (its upstream version).
        rc, out = s.run_sync(exe, ["-h"])
        upstream = pins()["openssl"].split("-")[0]
        assert f"OpenSSL {upstream}" in out, f"the banner does not name OpenSSL {upstream}:\n{out}"

        pairs = {}
        try:
            for name, dialer, win_enc, far_enc, source, outcome in CALLS:
                key = (win_enc, far_enc, source)
                if key not in pairs:
                    n = len(pairs)
                    far = far_agent(s.root / f"far{n}", far_enc)
                    win = WinAgent(s, exe, s.drive_c / f"agent{n}", "win", win_enc, source)
                    pairs[key] = (win, far)
                    win.launch()
                win, far = pairs[key]
                try:
                    one_call(name, dialer, win, far, bool(win_enc and far_enc), outcome)
                except AssertionError:
                    print(f"--- the Windows baresip's output (recording: {wav_seconds(win.rec):.2f} s):\n"
                          + win.win.tail(60), flush=True)
                    raise
                print(f"call ok: {name}", flush=True)
        finally:
            for win, far in pairs.values():
                far.stop()
                if win.win:
                    win.win.kill()


if __name__ == "__main__":
    harness.main(test)
