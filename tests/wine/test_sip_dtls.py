"""DTLS-SRTP chosen on the SIP account page, through the whole product:
Tavelink, the handset emulator and the SIP bridge under Wine, the shipped
baresip.exe started by the bridge (srtp and dtls_srtp loaded before the
account module), the test registrar (Kamailio, registrar.py) as the only
way to the far parties: bob, Debian's baresip with DTLS-SRTP required
(mediaenc=dtls_srtp), and user 5551234, Debian's baresip without any
encryption. One story after another:

- "Required, DTLS-SRTP" chosen on the page and the password typed: the
  INI says MediaEncryption=dtls, the bridge gives baresip the account with
  ;mediaenc=dtls_srtp and it registers;
- a call from the handset's contact list to bob: both sides report the
  audio secure, the bridge tells Tavelink SIPCALL n MEDIA ENCRYPTED with
  the suite the handshake agreed, the tooltip says "Call encrypted" during
  the call, and each side receives the other's tone; the call is not cut
  by the bridge's wait for encryption (it is secure well within it);
- the handset dials the plain party: baresip's offer is DTLS-SRTP only
  (UDP/TLS/RTP/SAVPF), the far party turns it away with 488, and the call
  ends FAILED with SIPCALL n REASON NOENCRYPTION 488 just before, the
  handset showing CALL FAILED / NO ENCRYPTION; nothing was established;
- the plain party calls the account: baresip answers its plain offer with
  488 itself, nothing rings on the handset, the bridge's log says why.

What the user sees is read off the emulator's LCD and Tavelink's tray and
page trace lines; the network's side is the far agents' ctrl_tcp and the
registrar's log."""
import re
import shutil

import baresip_agent
import handset_emu as he
import harness
import registrar
import sip_stage
import test_sip_account_register as account
from registrar import DOMAIN, Registrar
from sip_stage import DEVICE_TONE, FAR_TONE, FAR_USER, IDLE, NEAR_TONE, check_tone
from test_sip_account_register import AOR, PASSWORD, PASSWORD_BOX, SAVE, USER, pcm_seconds

ENCRYPTION_BOX = 1216
DTLS_CHOICE = 3  # Off, When offered, Required, Required DTLS-SRTP
SECURE_USER, SECURE_TONE = "bob", sip_stage.SECOND_TONE
ENCRYPTED = "Call encrypted (SRTP)"
TIP_CHARS = 63

# The shipped baresip's configuration of the account stories, both media
# encryption modules loaded ahead of the account module.
WINDOWS_CONFIG = account.WINDOWS_CONFIG.replace(
    "module_app account.so", "module srtp.so\nmodule dtls_srtp.so\nmodule_app account.so")
assert "module dtls_srtp.so\nmodule_app account.so" in WINDOWS_CONFIG


def dtls_agent(folder, reg):
    """Debian's baresip as bob, DTLS-SRTP required, registered at `reg`."""
    a = baresip_agent.Agent(folder, SECURE_USER, SECURE_TONE, baresip_agent.free_sip_port(), harness.free_port(),
                            [])
    a.dumps.mkdir(parents=True)
    (a.folder / "config").write_text(
        baresip_agent.CONFIG.format(sip=a.sip, tone=SECURE_TONE, ctrl=a.ctrl, dumps=a.dumps)
        + "module srtp.so\nmodule dtls_srtp.so\n")
    (a.folder / "accounts").write_text("")
    (a.folder / "contacts").write_text("")
    a.launch()
    registrar.register(a, reg.account_line(SECURE_USER, regint=600, extra=";mediaenc=dtls_srtp"))
    return a


class DtlsStage(account.AccountStage):
    def start(self):
        self.faults = []
        baresip_agent.require()
        registrar.require()
        build = account.baresip_build()
        self.folder = self.s.install()
        if not (self.folder / "bridge" / sip_stage.BRIDGE).exists():
            harness.cannot_run("no SIP bridge in the build")
        cfg = self.folder / "TavelinkCFG.ini"
        cfg.write_text(cfg.read_text() + f"\r\n[Peer]\r\nProcessName={sip_stage.BRIDGE}\r\n"
                       f"Path=bridge\\{sip_stage.BRIDGE}\r\n")
        work = self.s.root / "sip"
        self.reg = Registrar(work / "registrar").start()
        # The plain far party: no encryption module, no mediaenc.
        self.far = registrar.agent(work / "far", FAR_USER, FAR_TONE)
        registrar.register(self.far, self.reg.account_line(FAR_USER, regint=600))
        self.bob = dtls_agent(work / "bob", self.reg)

        self.near_sip, self.near_ctrl = baresip_agent.free_sip_port(), harness.free_port()
        self.baresip = self.folder / "bridge" / "baresip"
        config = self.baresip / "config"
        self.heard = config / "heard.wav"
        config.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build / "baresip.exe", self.baresip / "baresip.exe")
        (config / "config").write_text(WINDOWS_CONFIG.format(
            sip=self.near_sip, tone=NEAR_TONE, ctrl=self.near_ctrl, heard=self.s.win_path(self.heard),
            alert=self.s.win_path(config / "alert.wav")))
        (config / "accounts").write_text("")
        contacts = [f'"Plain Party" <sip:{FAR_USER}@{DOMAIN}>', f'"Secure Party" <sip:{SECURE_USER}@{DOMAIN}>']
        assert len(contacts) == account.CONTACTS, "AccountStage.wait_contacts waits for that many"
        (config / "contacts").write_text("".join(c + "\n" for c in contacts))
        self.ini = self.folder / "bridge" / "TavelinkSipBridge.ini"
        # No MediaEncryption yet: the page chooses it.
        self.ini.write_text(
            "[Baresip]\r\nAddress=127.0.0.1\r\nPort=%d\r\nVersion=1\r\nStart=%s\r\nConfig=%s\r\n"
            "[Account]\r\nAddress=sip:%s\r\nOutboundProxy=sip:%s\r\nTransport=udp\r\nRegisterSeconds=60\r\n"
            "[Bridge]\r\nPresencePollMs=500\r\n[AudioIn]\r\nDefault=ausine,%d\r\n"
            % (self.near_ctrl, self.s.win_path(self.baresip / "baresip.exe"), self.s.win_path(config),
               AOR, self.reg.host, DEVICE_TONE))
        self.layout, self.host_where = self.record_page_layout()
        self.emu = he.HandsetEmu.start(self.s, self.folder)
        self.start_programs()
        return self

    def account_keys(self):
        keys, inside = {}, False
        for line in self.ini.read_text().splitlines():
            if line.startswith("["):
                inside = line.strip().lower() == "[account]"
            elif inside and "=" in line:
                k, v = line.split("=", 1)
                keys[k.strip()] = v.strip()
        return keys

    def tooltip(self):
        return self.tray()[2]

    def close_agents(self):
        if getattr(self, "bob", None) is not None:
            self.bob.stop()
        super().close_agents()


# ------------------------------------------------------------------ stories
def dtls_chosen_on_the_page(st):
    d = st.open_page()
    since, program = st.bridge.mark(), st.program.mark()
    d.choose(ENCRYPTION_BOX, DTLS_CHOICE)
    d.click(PASSWORD_BOX)
    st.s.key("End")
    st.s.key("shift+Home")
    st.s.key("BackSpace")
    st.s.xdotool("type", "--delay", "20", PASSWORD)
    d.click(SAVE)
    saved = st.program.wait_for_line(rf"^ACCOUNT: saved .*address=sip:{re.escape(AOR)} transport=(\d) "
                                     rf"encryption=(\d)$", start=program, timeout=20)
    assert (saved.group(1), saved.group(2)) == ("0", str(DTLS_CHOICE)), saved.group(0)
    keys = st.account_keys()
    assert keys.get("MediaEncryption") == "dtls" and keys.get("PasswordDpapi"), keys
    st.bridge.wait_for_line(r"^ACCOUNT: changed", start=since, timeout=20)
    st.wait_sip_state(rf"REGISTERED {re.escape(AOR)}", since=since, timeout=60)
    st.wait_shown(f"Registered as {AOR}", f"Registered as {AOR}", None, timeout=20)
    line = st.bridge.find_lines(r"^BARESIP> uanew .*$", start=since)[-1].group(0)
    print(f"figure: account line: {line.replace(PASSWORD, '<password>')}", flush=True)
    assert ";mediaenc=dtls_srtp;" in line and "srtp-mand" not in line and PASSWORD not in line, line
    st.reg.wait_contact(USER)
    st.wait_contacts()
    st.wait_screen(lambda t: IDLE in t or "Missed Call" in t, what="the idle screen")


def dtls_call_from_the_handset(st):
    bob_dumps = list(st.bob.dumps.glob("*.wav"))
    st.heard.unlink(missing_ok=True)
    since, bob_events = st.mark(), st.bob.mark()
    st.press("ok")
    st.wait_screen("Plain Party")
    st.press("down")
    st.wait_screen("Secure Party")
    st.press("send")
    st.bridge.wait_for_line(rf"^BARESIP> dial sip:{SECURE_USER}@{re.escape(DOMAIN)}$", start=since)
    incoming = st.bob.wait_event("CALL_INCOMING", since=bob_events)
    assert incoming["peeruri"] == f"sip:{USER}@{DOMAIN}", incoming
    st.bob.command("accept")
    st.wait_screen("IN PROGRESS...")
    secure = st.bob.wait_event("CALL_MENC", since=bob_events, param="0,audio")
    told = st.bridge.wait_for_line(r"^OUT: SIPCALL (\d+) MEDIA ENCRYPTED (\S+)$", start=since)
    call, suite = told.group(1), told.group(2)
    print(f"figure: bob secure: {secure.get('param')!r}; bridge: call {call} encrypted {suite}", flush=True)
    # A suite of the DTLS handshake, named by the shipped baresip.
    assert re.fullmatch(r"(AES|AEAD)_\w+", suite), suite
    st.bridge.wait_for_line(rf"^call {call} media encrypted \({re.escape(suite)}\)$", start=since, timeout=10)
    harness.wait_for_value(st.tooltip, lambda t: t.endswith(" - " + ENCRYPTED) and len(t) <= TIP_CHARS,
                           timeout=20, what=f"the tooltip ending {ENCRYPTED!r} during the call")
    print(f"figure: tooltip during the call: {st.tooltip()!r}", flush=True)
    heard_bob = st.wait_audio(st.bob, bob_dumps)
    harness.wait_until(lambda: pcm_seconds(st.heard) >= 2.0, timeout=30, what="2 s of audio at the handset's side")
    assert st.tooltip().endswith(" - " + ENCRYPTED), st.tooltip()
    st.press("end")
    st.bob.wait_event("CALL_CLOSED", since=bob_events)
    st.wait_out(rf"CALL {call} STATUS FINISHED", since=since)
    st.wait_screen(IDLE)
    harness.wait_for_value(st.tooltip, lambda t: ENCRYPTED not in t and t.endswith(f"Registered as {AOR}"),
                           timeout=20, what="the tooltip without the call's privacy after it")
    check_tone(st.heard, SECURE_TONE, "the handset's side received (DTLS-SRTP)")
    check_tone(heard_bob, DEVICE_TONE, "bob received (DTLS-SRTP)")
    # Answered before its handshake: waiting for it, never in the clear,
    # and secure well before the bridge would hang up.
    st.bridge.wait_for_line(rf"^call {call} media waiting for the DTLS-SRTP handshake$", start=since, timeout=10)
    st.bridge.assert_no_line(r"media in the clear|not encrypted \d+ s after the answer", start=since)
    st.bridge.assert_no_line(rf"^OUT: SIPCALL {call} REASON", start=since)


def plain_party_called(st):
    far_events = st.far.mark()
    invites = len(st.reg.log_lines(f"request INVITE sip:{FAR_USER}@"))
    since = st.mark()
    st.press(*FAR_USER)
    st.wait_screen(FAR_USER)
    st.press("send")
    st.wait_command(f"call {FAR_USER}", since=since)
    closed = st.bridge.wait_for_line(r"^BARESIP< CALL_CLOSED \S+ (.*)$", timeout=30, start=since)
    print(f"figure: we call the plain party: CALL_CLOSED {closed.group(1)!r}", flush=True)
    reason = st.bridge.wait_for_line(r"^OUT: (SIPCALL (\d+) REASON (\S+)(?: (\d+))?)$", start=since)
    call, word, code = reason.group(2), reason.group(3), reason.group(4)
    assert (word, code) == ("NOENCRYPTION", "488"), reason.group(1)
    st.bridge.wait_for_line(rf"^call {call} failed: far party offers no encryption$", start=since, timeout=10)
    st.wait_out(rf"CALL {call} STATUS FAILED", since=since)
    lines = [m.group(1) for m in st.bridge.find_lines(rf"^OUT: ((?:SIPCALL|CALL) {call} .*)$", start=since)]
    at = lines.index(f"SIPCALL {call} REASON NOENCRYPTION 488")
    assert lines[at + 1:at + 2] == [f"CALL {call} STATUS FAILED"], lines
    picture = st.wait_screen(lambda t: "CALL FAILED" in t and "NO ENCRYPTION" in t, timeout=30,
                             what="CALL FAILED with NO ENCRYPTION")
    screen = st.reader.lines(picture)
    print(f"figure: the handset shows {screen[1:3]!r}", flush=True)
    assert screen[1].strip() == "CALL FAILED" and screen[2].strip() == "NO ENCRYPTION", screen
    st.press("end")
    st.wait_screen(IDLE, timeout=30)
    # The offer reached the far party, who turned it away: nothing answered.
    assert len(st.reg.log_lines(f"request INVITE sip:{FAR_USER}@")) > invites, st.reg.tail()
    assert not [e for e in st.far.events[far_events:] if e.get("type") == "CALL_ESTABLISHED"]
    st.bridge.assert_no_line(r"^BARESIP< CALL_ESTABLISHED|^OUT: SIPCALL \d+ MEDIA ENCRYPTED", start=since)


def plain_party_calls(st):
    far_events, since, program = st.far.mark(), st.mark(), st.program.mark()
    st.far.command("dial", f"sip:{USER}@{DOMAIN}")
    closed = st.far.wait_event("CALL_CLOSED", since=far_events, timeout=30)
    print(f"figure: the plain party calls us: its CALL_CLOSED {closed.get('param')!r}", flush=True)
    assert str(closed.get("param", "")).startswith("488"), closed
    assert not [e for e in st.far.events[far_events:] if e.get("type") == "CALL_ESTABLISHED"]
    st.bridge.wait_for_line(rf"^incoming call from sip:{FAR_USER}@\S+ turned away by baresip \(.*\): "
                            r"the account requires encryption$", start=since, timeout=20)
    # Nothing reached Tavelink or the handset: no call line, still idle.
    st.bridge.assert_no_line(r"^OUT: (CALL \d+ STATUS|SIPCALL )", start=since)
    st.program.assert_no_line(r"^RECEIVE: \tCALL \d+ STATUS", start=program)
    st.wait_screen(IDLE)


def test():
    with harness.Session("sip-dtls") as s:
        st = DtlsStage(s)
        try:
            st.start()
            for one in (dtls_chosen_on_the_page, dtls_call_from_the_handset, plain_party_called,
                        plain_party_calls):
                print(f"story: {one.__name__}", flush=True)
                one(st)
            assert st.program.running() and st.bridge.running()
            st.bridge.assert_no_line(r"^BARESIP-BROKEN|^OUT-FAILED")
        except AssertionError:
            noise = re.compile(r"(CMD: get (connstatus|userstatus)|OUT: (CONNSTATUS|USERSTATUS) \w+|ALSA .*)$")
            for p in ("bridge", "program"):
                if getattr(st, p, None) is not None:
                    lines = [x for x in getattr(st, p).lines if not noise.match(x)]
                    print(f"--- {p}'s last lines:\n" + "\n".join(lines[-80:]), flush=True)
            raise
        finally:
            st.close_agents()


if __name__ == "__main__":
    harness.main(test)
