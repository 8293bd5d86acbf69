"""A failed call's reason on the handset: Tavelink.exe, the handset emulator
and the SIP bridge under Wine, the shipped Windows baresip.exe started by the
bridge (Start=, Config=) with its srtp module, and the test registrar
(Kamailio, registrar.py) as the only way to the far party. The account in
the bridge's INI requires media encryption (MediaEncryption=required, its
password protected as the account page protects it); the far party (user
5551234) is Debian's baresip without SRTP, registered at the registrar.

- the handset dials the far party's number: baresip offers SRTP only, the
  far party turns the offer away with 488, the bridge tells Tavelink why
  (SIPCALL n REASON NOENCRYPTION 488) just before the call's STATUS FAILED,
  and the handset shows "CALL FAILED" with "NO ENCRYPTION" under it, read
  off the emulator's LCD; End takes it back to idle;
- the far party never had a call to answer: no CALL_ESTABLISHED anywhere;
- a call to a second far party that has SRTP (bob) is encrypted, and the
  tray's tooltip says so; Tavelink ended and started again during the call:
  on the new attach the bridge repeats the call's SIPCALL MEDIA ENCRYPTED
  line after its state lines, Tavelink learns the call afterwards, shows it
  on the handset and says again in the tooltip that it is encrypted; End
  ends it, and the tooltip drops the word.

The reason's mapping, the other reasons and the screen in every language
are tested natively (tests/native/bridge, tests/native/skype,
tests/native/handset)."""
import re

import baresip_agent
import handset_emu as he
import harness
import registrar
import sip_stage
from registrar import DOMAIN, Registrar
from sip_stage import FAR_TONE, FAR_USER, IDLE, NEAR_TONE
from test_bridge_state import baresip_exe

USER = "alice"
AOR = f"{USER}@{DOMAIN}"
SECURE_USER, SECURE_TONE = "bob", 1200
ENCRYPTED_TIP = r"^TRAY: state=connected icon=\d+ tip=.* - Call encrypted \(SRTP\)$"
BRIDGE = sip_stage.BRIDGE


class EncryptionRequiredStage(sip_stage.SipStage):
    """The bridge's account registered at the test registrar with media
    encryption required; the far party plain."""

    def start(self):
        baresip_agent.require()
        registrar.require()
        build = baresip_exe(harness.width().arch).parent
        self.folder = self.s.install()
        protect = self.folder / "testing" / "BridgeProtect.exe"
        for exe in (self.folder / "bridge" / BRIDGE, protect):
            if not exe.exists():
                harness.cannot_run(f"no {exe.name} in the build")
        cfg = self.folder / "TavelinkCFG.ini"
        cfg.write_text(cfg.read_text() + f"\r\n[Peer]\r\nProcessName={BRIDGE}\r\nPath=bridge\\{BRIDGE}\r\n")
        work = self.s.root / "sip"
        self.reg = Registrar(work / "registrar").start()
        self.far = registrar.agent(work / "far", FAR_USER, FAR_TONE)
        registrar.register(self.far, self.reg.account_line(FAR_USER, regint=600))

        self.bob = secure_agent(work / "bob", self.reg)

        # The user's baresip in the bridge's folder, as the installer puts it,
        # with SRTP loaded ahead of the account module.
        near_contacts = [f'"Far Party" <sip:{FAR_USER}@{DOMAIN}>', f'"Secure Party" <sip:{SECURE_USER}@{DOMAIN}>']
        self.contact_count = len(near_contacts)
        self.near = baresip_agent.WindowsAgent.prepare(build, self.folder / "bridge" / "baresip", "near",
                                                       NEAR_TONE, near_contacts, self.s.win_path)
        config = self.near.config / "config"
        text = config.read_text()
        assert "module_app account.so" in text, text
        config.write_text(text.replace("module_app account.so", "module srtp.so\nmodule_app account.so", 1))
        # Only the bridge's account: no peer-to-peer agent to dial with.
        (self.near.config / "accounts").write_text("")

        rc, out = self.s.run_sync(protect, [registrar.users()[USER]], timeout=60)
        assert rc == 0, out
        blob = out.strip().splitlines()[-1]
        assert re.fullmatch(r"[A-Za-z0-9+/=]{40,}", blob), out
        (self.folder / "bridge" / "TavelinkSipBridge.ini").write_text(
            "[Baresip]\r\nAddress=127.0.0.1\r\nPort=%d\r\nVersion=1\r\nStart=baresip\\baresip.exe\r\n"
            "Config=baresip\\config\r\n"
            "[Account]\r\nAddress=sip:%s\r\nPasswordDpapi=%s\r\nOutboundProxy=sip:%s\r\nTransport=udp\r\n"
            "MediaEncryption=required\r\nRegisterSeconds=60\r\n"
            "[Bridge]\r\nPresencePollMs=500\r\n"
            % (self.near.ctrl, AOR, blob, self.reg.host))
        self.emu = he.HandsetEmu.start(self.s, self.folder)
        self.bridge = self.s.run(self.folder / "bridge" / BRIDGE, name="bridge")
        self.bridge.wait_for_line(r"^READY", timeout=60)
        self.bridge.wait_for_line(r"^BARESIP-STARTED: pid \d+$", timeout=30)
        self.bridge.wait_for_line(r"^BARESIP> uanew .*;mediaenc=srtp-mand", timeout=60)
        self.bridge.wait_for_line(rf"^STATE: SIPSTATE REGISTERED {re.escape(AOR)}$", timeout=60)
        self.program = harness.start_tavelink(self.s, self.folder, env=self.emu.library_env())
        self.wait_bridge_loaded()
        return self

    def close_agents(self):
        super().close_agents()
        if getattr(self, "bob", None) is not None:
            self.bob.stop()
        if getattr(self, "reg", None) is not None:
            self.reg.stop()


def secure_agent(folder, reg):
    """Debian's baresip as bob, with SRTP loaded and offered (mediaenc=srtp),
    registered at the registrar."""
    a = baresip_agent.Agent(folder, SECURE_USER, SECURE_TONE, baresip_agent.free_sip_port(), harness.free_port(),
                            [])
    a.dumps.mkdir(parents=True)
    (a.folder / "config").write_text(
        baresip_agent.CONFIG.format(sip=a.sip, tone=SECURE_TONE, ctrl=a.ctrl, dumps=a.dumps) + "module srtp.so\n")
    (a.folder / "accounts").write_text("")
    (a.folder / "contacts").write_text("")
    a.launch()
    registrar.register(a, reg.account_line(SECURE_USER, regint=600, extra=";mediaenc=srtp"))
    return a


def call_without_encryption_fails_with_its_reason(st):
    far_events = st.far.mark()
    invites = len(st.reg.log_lines(f"request INVITE sip:{FAR_USER}@"))
    since = st.mark()
    st.press(*FAR_USER)
    st.wait_screen(FAR_USER)
    st.press("send")
    st.wait_command(f"call {FAR_USER}", since=since)
    closed = st.bridge.wait_for_line(r"^BARESIP< CALL_CLOSED \S+ (.*)$", timeout=30, start=since)
    print(f"figure: CALL_CLOSED reason {closed.group(1)!r}", flush=True)
    reason = st.bridge.wait_for_line(r"^OUT: (SIPCALL (\d+) REASON (\S+)(?: (\d+))?)$", start=since)
    call, word, code = reason.group(2), reason.group(3), reason.group(4)
    print(f"figure: the bridge's reason: {word} {code}", flush=True)
    assert (word, code) == ("NOENCRYPTION", "488"), reason.group(1)
    st.bridge.wait_for_line(rf"^call {call} failed: far party offers no encryption$", start=since, timeout=10)
    # The reason comes just before the end, which is FAILED (both leave in
    # one go: nothing comes between).
    st.wait_out(rf"CALL {call} STATUS FAILED", since=since)
    lines = [m.group(1) for m in st.bridge.find_lines(rf"^OUT: ((?:SIPCALL|CALL) {call} .*)$", start=since)]
    at = lines.index(f"SIPCALL {call} REASON NOENCRYPTION 488")
    assert lines[at + 1:at + 2] == [f"CALL {call} STATUS FAILED"], lines
    # What the user sees: the failed screen with the reason under it (it
    # stays 5 s; the lines are read off the picture that showed it).
    picture = st.wait_screen(lambda t: "CALL FAILED" in t and "NO ENCRYPTION" in t, timeout=30,
                             what="CALL FAILED with NO ENCRYPTION")
    screen = st.reader.lines(picture)
    print(f"figure: the handset shows {screen[1:3]!r}", flush=True)
    assert screen[1].strip() == "CALL FAILED" and screen[2].strip() == "NO ENCRYPTION", screen
    st.press("end")
    st.wait_screen(IDLE, timeout=30)
    # The offer crossed the proxy to the far party, who had nothing to answer.
    assert len(st.reg.log_lines(f"request INVITE sip:{FAR_USER}@")) > invites, st.reg.tail()
    assert not [e for e in st.far.events[far_events:] if e.get("type") == "CALL_ESTABLISHED"]
    st.bridge.assert_no_line(r"^BARESIP< CALL_ESTABLISHED", start=since)


def restarted_mid_call_shows_the_privacy(st):
    since, bob_events = st.mark(), st.bob.mark()
    st.press("ok")
    st.wait_screen("Far Party")
    st.press("down")
    st.wait_screen("Secure Party")
    st.press("send")
    st.bob.wait_event("CALL_INCOMING", since=bob_events)
    st.bob.command("accept")
    st.bob.wait_event("CALL_ESTABLISHED", since=bob_events)
    st.wait_screen("IN PROGRESS...")
    told = st.bridge.wait_for_line(r"^OUT: SIPCALL (\d+) MEDIA ENCRYPTED (\S+)$", start=since)
    call, suite = told.group(1), told.group(2)
    print(f"figure: call {call} encrypted ({suite})", flush=True)
    tip = st.program.wait_for_line(ENCRYPTED_TIP, timeout=30)
    print(f"figure: {tip.group(0)}", flush=True)

    # Tavelink ended and started again while the call goes on.
    assert harness.exit_tavelink(st.s, st.folder, st.program) == 0
    attach = st.mark()
    st.program = harness.start_tavelink(st.s, st.folder, env=st.emu.library_env())
    st.program.wait_for_line(rf"^TOTAL NO OF NAME = {st.contact_count} $", timeout=120)
    st.wait_screen("IN PROGRESS...", timeout=60)
    # The bridge's lines on the new attach: the state, then the call's privacy.
    state = st.bridge.wait_for_mark(rf"^OUT: SIPSTATE REGISTERED {re.escape(AOR)}$", start=attach)
    st.bridge.wait_for_line(rf"^OUT: SIPCALL {call} MEDIA ENCRYPTED {suite}$", start=state, timeout=10)
    st.wait_taken(rf"SIPCALL {call} MEDIA ENCRYPTED {suite}")
    # The call itself is learnt afterwards, by asking for it.
    st.wait_command(rf"get call {call} status", since=attach, timeout=60)
    tip = st.program.wait_for_line(ENCRYPTED_TIP, timeout=30)
    print(f"figure: after the restart: {tip.group(0)}", flush=True)
    assert st.bob.count_events("CALL_CLOSED", since=bob_events) == 0, "the call ended with Tavelink"

    ended = st.program.mark()
    st.press("end")
    st.wait_command(rf"set call {call} status finished", since=attach)
    st.bob.wait_event("CALL_CLOSED", since=bob_events)
    st.wait_screen(IDLE, timeout=30)
    st.program.wait_for_line(r"^TRAY: state=connected icon=\d+ tip=(?!.*Call ).*$", start=ended, timeout=30)


def test():
    with harness.Session("sip-call-reason") as s:
        st = EncryptionRequiredStage(s)
        try:
            st.start()
            call_without_encryption_fails_with_its_reason(st)
            st.bridge.assert_no_line(r"^OUT-FAILED")
            restarted_mid_call_shows_the_privacy(st)
            assert st.program.running() and st.bridge.running()
            st.bridge.assert_no_line(r"^BARESIP-BROKEN")
        except AssertionError:
            if getattr(st, "bridge", None) is not None:
                print("--- the bridge's last lines:\n" + st.bridge.tail(60), flush=True)
            raise
        finally:
            st.close_agents()


if __name__ == "__main__":
    harness.main(test)
