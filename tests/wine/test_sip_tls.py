"""SIP over TLS and SRTP with the baresip.exe the SIP bridge ships, under
Wine, through the test registrar (Kamailio with its TLS module) on
127.0.0.1:

- the registrar's certificate comes from a test CA that the story makes
  trusted in its own Wine prefix's Windows root store (RootStore.exe); the
  shipped baresip reads that store, so registering over TLS succeeds;
- a certificate from an authority Windows does not trust, and one for
  another host, are each refused: no registration, and baresip says why
  ("tls: certificate refused: ...", the line the bridge turns into the
  account's state);
- a call with SRTP required, through the proxy, carries the tone each way,
  both sides reporting the stream secure;
- a far party without SRTP, called with SRTP required, is refused (488);
- a packet capture of the loopback (Debian's tcpdump) shows the tone in the
  clear in the RTP of a call without SRTP, and not in that of the SRTP call;
- neither the password nor the SRTP call's SDES keys are in any file the
  baresips wrote, nor in the Windows baresip's output (which the bridge
  keeps in its log).

The near agent is driven over its ctrl_tcp by the test; the bridge's side of
the same lines is tested natively. Fails, never skips, when tcpdump,
Kamailio or its TLS module is missing.
"""
import math
import os
import re
import pathlib
import shutil
import signal
import struct
import subprocess
import time

import baresip_agent
import harness
import registrar
import tls_certs
from test_baresip_windows_build import FAR_TONE, SOURCE_TONES, WinAgent, baresip_dir, check_tone, wav_seconds

NEAR_USER, FAR_USER = "alice", "bob"
WIN_TONE = SOURCE_TONES["ausine"]  # the Windows baresip's microphone
TCPDUMP = shutil.which("tcpdump") or ("/usr/bin/tcpdump" if os.path.exists("/usr/bin/tcpdump") else None)


def far_agent(folder, user=FAR_USER, tone=FAR_TONE):
    """Debian's baresip as `user` (bob) sending `tone`, with SRTP loaded;
    its account is added by the story (registered over UDP)."""
    a = baresip_agent.Agent(folder, user, tone, baresip_agent.free_sip_port(), harness.free_port(), [])
    a.dumps.mkdir(parents=True)
    (a.folder / "config").write_text(
        baresip_agent.CONFIG.format(sip=a.sip, tone=tone, ctrl=a.ctrl, dumps=a.dumps) + "module srtp.so\n")
    (a.folder / "accounts").write_text("")
    (a.folder / "contacts").write_text("")
    a.launch()
    return a


def near_account(reg, mediaenc, transport="tls"):
    return reg.account_line(NEAR_USER, transport=transport, regint=60,
                            extra=f";mediaenc={mediaenc}" if mediaenc else "")


# ---------------------------------------------------------------- capture
class Capture:
    """tcpdump on the loopback for UDP, into a pcap file of the test's."""

    def __init__(self, path):
        self.path = pathlib.Path(path)
        self.proc = subprocess.Popen([TCPDUMP, "-i", "lo", "-U", "-n", "-w", str(self.path), "udp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        # tcpdump says "listening on lo" once the capture runs.
        harness.wait_until(lambda: self._listening(), timeout=20, interval=0.1, what="tcpdump listening")

    def _listening(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"tcpdump ended: {self.proc.stderr.read().decode(errors='replace')}")
        return self.path.exists() and self.path.stat().st_size >= 24

    def stop(self):
        os.killpg(self.proc.pid, signal.SIGINT)
        self.proc.wait(15)


def rtp_payloads(pcap, source_port):
    """The PCMU payloads (RTP version 2, payload type 0) of the UDP packets
    sent from `source_port`, in capture order. pcap with the loopback's
    link type (DLT_EN10MB from Linux's lo)."""
    raw = pathlib.Path(pcap).read_bytes()
    magic, = struct.unpack_from("<I", raw, 0)
    assert magic == 0xA1B2C3D4, "not a little-endian pcap file"
    linktype, = struct.unpack_from("<I", raw, 20)
    link = {1: 14, 113: 16, 0: 4}[linktype]
    out, pos = [], 24
    while pos + 16 <= len(raw):
        _, _, incl, _ = struct.unpack_from("<IIII", raw, pos)
        frame = raw[pos + 16:pos + 16 + incl]
        pos += 16 + incl
        ip = frame[link:]
        if len(ip) < 28 or ip[0] >> 4 != 4 or ip[9] != 17:
            continue
        udp = ip[(ip[0] & 15) * 4:]
        sport, = struct.unpack_from(">H", udp, 0)
        rtp = udp[8:]
        if sport == source_port and len(rtp) > 12 and rtp[0] >> 6 == 2 and rtp[1] & 0x7F == 0:
            out.append(rtp[12 + 4 * (rtp[0] & 15):])
    return out


def ulaw(byte):
    b = ~byte & 0xFF
    t = ((b & 0x0F) << 3) + 0x84
    t <<= (b & 0x70) >> 4
    return (0x84 - t) if b & 0x80 else (t - 0x84)


def tone_share(payloads, freq, rate=8000):
    """How much of the signal's power lies at `freq` (Goertzel over 0.5 s
    from the middle, against the total): near 1 for a clear tone, near 0
    for noise such as encrypted bytes."""
    samples = [ulaw(b) for p in payloads for b in p]
    n = rate // 2
    assert len(samples) >= n, f"only {len(samples)} samples captured"
    start = (len(samples) - n) // 2
    x = samples[start:start + n]
    w = 2 * math.pi * freq / rate
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + c * s1 - s2, s1
    power = (s1 * s1 + s2 * s2 - c * s1 * s2) * 2 / n
    total = sum(v * v for v in x) or 1
    return power / total


def media_port(agent):
    """The local RTP port of the agent's current call (its audio_debug
    answer: " local: 127.0.0.1:PORT, remote: ...")."""
    r = agent.command("audio_debug")
    m = re.search(r" local: [0-9.]+:(\d+), remote:", r.get("data", ""))
    assert m, f"no local media address in audio_debug: {r}"
    return int(m.group(1))


# ---------------------------------------------------------------- stories
def add_account(agent, line):
    """The account `line` (re)added to `agent` over ctrl_tcp, as the bridge
    does: the agent of the same address deleted first, then, once the new
    one has registered, chosen with uafind. `dial` and `accept` act on the
    current agent, and Debian's baresip 1.0 keeps a deleted agent as its
    current one when it was the only one (the shipped one is patched):
    without the uafind they fail with "unknown error" or do nothing.
    Returns the first registration outcome."""
    aor = line[1:line.index(";")]
    agent.command("uadel", aor)
    e = registrar.register(agent, line)
    r = agent.command("uafind", aor)
    assert r.get("ok"), f"uafind {aor}: {r}"
    return e


def register_near(near, reg, mediaenc=None):
    return add_account(near, near_account(reg, mediaenc))


def refused_certificate(s, near, folder, pair, why):
    """A registrar presenting `pair` is refused, and baresip says why."""
    with registrar.Registrar(folder, tls=pair) as reg:
        mark = near.win.mark()
        near.command("uadel", reg.aor(NEAR_USER))
        since = near.mark()
        r = near.command("uanew", near_account(reg, None))
        assert r.get("ok"), r
        line = near.win.wait_for_line(r"tls: certificate refused: .*", start=mark, timeout=30).group(0)
        e = near.wait_event("REGISTER_FAIL", since=since, timeout=30)
        print(f"figure: {why}: {line.strip()!r}, REGISTER_FAIL {e.get('param')!r}", flush=True)
        assert why in line, f"want '{why}', got {line!r}"
        assert not reg.contacts(NEAR_USER), "registered through a refused certificate"
        near.command("uadel", reg.aor(NEAR_USER))


def reg_uri(reg):
    """bob at the registrar's own address: routed by the registrar from its
    location table like bob@tavelink.test, without a DNS look-up of the
    test domain, which Wine's resolver cannot answer."""
    return f"sip:{FAR_USER}@{reg.host}"


def sdes_keys(*agents):
    """The SDES master keys (crypto attributes: "... inline:KEY") of each
    agent's current call, local and remote, from its callstat answer."""
    keys = set()
    for agent in agents:
        r = agent.command("callstat")
        keys.update(re.findall(r"crypto[=:]\S+ \S+ inline:([A-Za-z0-9+/=]+)", r.get("data", "")))
    return keys


def call(near, far, far_uri, capture_dir, name, encrypted):
    """near calls far through the proxy; the tone measured each way and in
    the capture of near's RTP; returns the tone's share of that RTP and the
    SDES keys the call's SDP carried."""
    near.rec.unlink(missing_ok=True)
    far_before = list(far.dumps.glob("*.wav"))
    cap = Capture(capture_dir / f"{name}.pcap")
    try:
        ns, fs = near.mark(), far.mark()
        r = near.command("dial", far_uri)
        assert r.get("ok"), f"dial {far_uri}: {r}\n{near.win.tail(25)}"
        far.wait_event("CALL_INCOMING", since=fs)
        far.command("accept")
        near.wait_event("CALL_ESTABLISHED", since=ns)
        port = media_port(near)
        keys = sdes_keys(near, far)
        assert bool(keys) == encrypted, f"{name}: SDES keys in the SDP: {len(keys)}"
        if encrypted:
            for agent, since in ((near, ns), (far, fs)):
                e = agent.wait_event("CALL_MENC", since=since, param="0,audio")
                print(f"figure: {name}: {agent.user} secure: {e.get('param')}", flush=True)
        harness.wait_until(lambda: wav_seconds(near.rec) >= 2.0, timeout=30, interval=0.2,
                           what=f"2 s of audio at the Windows baresip ({name})")

        def far_heard():
            found = [p for p in far.dumps_since(far_before) if p.name.endswith("-dec.wav")]
            return found and found[-1].stat().st_size > 44 + 4 * 48000 * 2 and found[-1]
        dump = harness.wait_until(far_heard, timeout=30, interval=0.2, what=f"2 s of audio at bob ({name})")
        check_tone(near.rec, FAR_TONE, f"{name}: alice received")
        check_tone(dump, WIN_TONE, f"{name}: bob received")
        near.command("hangup")
        near.wait_event("CALL_CLOSED", since=ns)
        far.wait_event("CALL_CLOSED", since=fs)
    finally:
        cap.stop()
    share = tone_share(rtp_payloads(cap.path, port), WIN_TONE)
    print(f"figure: {name}: {WIN_TONE} Hz share of alice's RTP on the wire: {share:.3f}", flush=True)
    return share, keys


def files_holding(root, secrets, skip):
    """Files under `root` that hold any of `secrets` (as UTF-8 bytes), except
    those `skip(path)` names."""
    found = []
    wanted = [x.encode() for x in secrets]
    for path in pathlib.Path(root).rglob("*"):
        if path.is_file() and not path.is_symlink() and not skip(path):
            data = path.read_bytes()
            found += [f"{path}: {x[:6]!r}..." for x in wanted if x in data]
    return found


def test():
    if TCPDUMP is None:
        harness.cannot_run("no tcpdump (scripts/setup.sh installs it)")
    registrar.require()
    registrar.require_tls()
    if baresip_agent.BARESIP is None:
        harness.cannot_run("no baresip (scripts/setup.sh installs baresip-core)")
    with harness.Session("sip-tls", display=True) as s:
        folder = baresip_dir(s.width.arch)
        certs = tls_certs.make(s.root / "certs")
        tls_certs.trust(s, certs.ca)
        installed = s.drive_c / "bridge" / "baresip"
        shutil.copytree(folder, installed)
        near = WinAgent(s, installed / "baresip.exe", s.drive_c / "alice", NEAR_USER, None, "ausine")
        (near.folder / "accounts").write_text("")
        far = None
        try:
            near.launch()
            # Refusals first, each against a registrar of its own.
            refused_certificate(s, near, s.root / "reg-rogue", certs.rogue, "unable to get local issuer certificate")
            refused_certificate(s, near, s.root / "reg-wrong-host", certs.wrong_host, "IP address mismatch")

            with registrar.Registrar(s.root / "reg", tls=certs.server) as reg:
                register_near(near, reg, "srtp-mand")
                assert reg.log_lines("proto tls") or reg.log_lines(":" + str(reg.tls_port)), \
                    "the registration did not come over TLS"
                print(f"figure: registered over TLS: {reg.contacts(NEAR_USER)}", flush=True)
                far = far_agent(s.root / "bob")
                add_account(far, reg.account_line(FAR_USER, extra=";mediaenc=srtp"))
                secret, keys = call(near, far, reg_uri(reg), s.root, "SRTP required", encrypted=True)

                # bob without SRTP: a required call is refused.
                add_account(far, reg.account_line(FAR_USER))
                ns = near.mark()
                near.command("dial", reg_uri(reg))
                closed = near.wait_event("CALL_CLOSED", since=ns, timeout=30)
                print(f"figure: required, far party plain: {closed.get('param')!r}", flush=True)
                assert closed.get("param", "").startswith("488"), closed
                assert not [e for e in near.events[ns:] if e.get("type") == "CALL_ESTABLISHED"]

                # SRTP off on both sides: the tone is on the wire.
                register_near(near, reg, None)
                clear, _ = call(near, far, reg_uri(reg), s.root, "SRTP off", encrypted=False)
            assert clear > 0.5, f"the plain call's RTP does not carry the tone ({clear:.3f})"
            assert secret < 0.05, f"the SRTP call's RTP carries the tone ({secret:.3f})"

            # Neither the password nor a media key in what the baresips wrote
            # (their folders, bob's log, the Wine prefix's registry) nor in
            # the Windows baresip's output, which the bridge keeps in its
            # log. Not searched: the test's own captures (the proxy sends the
            # SDP on to bob over UDP, in the clear) and the registrar's users
            # table, which holds the passwords.
            secrets = [registrar.users()[NEAR_USER], *keys]
            windows = s.drive_c / "windows"
            leaks = files_holding(s.root, secrets, lambda p: p.suffix == ".pcap" or p.parent.name == "db"
                                  or windows in p.parents)
            leaks += [f"baresip.exe's output: {x[:6]!r}..." for x in secrets if x in near.win.output]
            print(f"figure: searched for the password and {len(keys)} SDES keys: {len(leaks)} found", flush=True)
            assert not leaks, leaks
        except BaseException:
            # What each baresip said last: the story fails with its cause.
            if near.win:
                print("--- the Windows baresip's output:\n" + near.win.tail(60), flush=True)
            if far:
                print("--- bob's log:\n" + (far.folder / "baresip.log").read_text(errors="replace")[-3000:],
                      flush=True)
            raise
        finally:
            if far:
                far.stop()
            if near.win:
                near.win.kill()


if __name__ == "__main__":
    harness.main(test)
