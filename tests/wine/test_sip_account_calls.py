"""Calls through a real registrar and proxy: Tavelink.exe, the handset
emulator and the SIP bridge under Wine; the user's baresip ("near", driven
by the bridge) and the far party's (user 5551234, driven by the test) both
registered at the test registrar (Kamailio, registrar.py), which is the
only way between them: the domain tavelink.test resolves nowhere, each
agent reaches the other through its outbound proxy alone. One story after
another on one running system:

- the far party calls the user's address, the handset rings with the
  contact's name, Send answers; each side receives the other's tone; the
  INVITE and the BYE crossed the proxy;
- a call placed by digits reaches the far party's registered agent through
  the proxy; tones both ways; ended on the handset;
- a contact whose user is not registered: the caller gets the registrar's
  480, the handset shows CALL FAILED until a key;
- a number the provider refuses (403): the call fails, and Tavelink sends
  no chat text after it (no `message` command reaches the bridge).

What the user sees is read off the emulator's LCD; what happened on the
network is what the far agent's ctrl_tcp and the registrar's log report."""
import shutil

import baresip_agent
import handset_emu as he
import harness
import registrar
import sip_stage
from registrar import DOMAIN, Registrar
from sip_stage import DEVICE_TONE, FAR_TONE, FAR_USER, IDLE, NEAR_TONE, check_tone

NEAR_USER = "alice"
ABSENT_USER = "carol"  # in the users table, never registered
REFUSED_NUMBER = registrar.FORBIDDEN_PREFIX + "1234"


class AccountStage(sip_stage.SipStage):
    """The SIP stage with both agents registered at the test registrar."""

    def start(self, mode401=False):
        baresip_agent.require()
        registrar.require()
        self.folder = self.s.install()
        if not (self.folder / "bridge" / sip_stage.BRIDGE).exists():
            harness.cannot_run("no SIP bridge in the build")
        ini = self.folder / "TavelinkCFG.ini"
        ini.write_text(ini.read_text()
                       + f"\r\n[Peer]\r\nProcessName={sip_stage.BRIDGE}\r\nPath=sipbridge\\{sip_stage.BRIDGE}\r\n")
        work = self.s.root / "sip"
        self.reg = Registrar(work / "registrar", mode401=mode401).start()
        self.far = registrar.agent(work / "far", FAR_USER, FAR_TONE)
        registrar.register(self.far, self.reg.account_line(FAR_USER, regint=60))
        self.far.command("presence_online")
        # The user's agent has its account in its own file: its presence
        # subscriptions, made as it starts, need it.
        self.near = registrar.agent(
            work / "near", NEAR_USER, NEAR_TONE,
            contacts=[f'"Far Party" <sip:{FAR_USER}@{DOMAIN}>;presence=p2p',
                      f'"Nobody Home" <sip:{ABSENT_USER}@{DOMAIN}>'],
            account=self.reg.account_line(NEAR_USER, regint=60))
        self.reg.wait_contact(NEAR_USER)
        self.near.sock.close()  # the test speaks to it only through the bridge
        self.emu = he.HandsetEmu.start(self.s, self.folder)
        self.start_bridge()
        self.program = harness.start_tavelink(self.s, self.folder, env=self.emu.library_env())
        self.wait_bridge_loaded()
        return self

    def start_bridge(self):
        folder = self.folder / "sipbridge"
        folder.mkdir(exist_ok=True)
        shutil.copyfile(self.folder / "bridge" / sip_stage.BRIDGE, folder / sip_stage.BRIDGE)
        (folder / "TavelinkSipBridge.ini").write_text(
            "[Baresip]\nAddress=127.0.0.1\nPort=%d\nVersion=1\n[Account]\nDomain=%s\n"
            "[Bridge]\nPresencePollMs=500\n[AudioIn]\nDefault=ausine,%d\n"
            % (self.near.ctrl, DOMAIN, DEVICE_TONE))
        self.bridge = self.s.run(folder / sip_stage.BRIDGE, name="bridge")
        self.bridge.wait_for_line(r"^READY", timeout=60)
        return self.bridge

    def close_agents(self):
        super().close_agents()
        if getattr(self, "reg", None) is not None:
            self.reg.stop()


def incoming_through_proxy(st):
    relays = len(st.reg.log_lines("relay INVITE to sip:"))
    near_dumps, far_dumps = list(st.near.dumps.glob("*.wav")), list(st.far.dumps.glob("*.wav"))
    since, far_events = st.mark(), st.far.mark()
    st.far.command("dial", f"sip:{NEAR_USER}@{DOMAIN}")
    st.wait_screen("Far Party")
    st.wait_screen("RINGING")
    st.press("send")
    st.wait_command(r"set call \d+ status inprogress", since=since)
    st.far.wait_event("CALL_ESTABLISHED", since=far_events)
    st.wait_screen("IN PROGRESS...")
    heard_near = st.wait_audio(st.near, near_dumps)
    heard_far = st.wait_audio(st.far, far_dumps)
    st.far_hangs_up(since)
    check_tone(heard_near, FAR_TONE, "the handset's side received")
    check_tone(heard_far, DEVICE_TONE, "the far party received")
    invites = st.reg.log_lines("relay INVITE to sip:")[relays:]
    assert any(f"sip:{NEAR_USER}-" in line for line in invites), f"the INVITE did not cross the proxy: {invites}"
    assert st.reg.log_lines("relay BYE to sip:"), "the BYE did not cross the proxy"


def outgoing_by_digits_through_proxy(st):
    far_dumps = list(st.far.dumps.glob("*.wav"))
    since, far_events = st.mark(), st.far.mark()
    st.press(*FAR_USER)
    st.wait_screen(FAR_USER)
    st.press("send")
    st.wait_command(f"call {FAR_USER}", since=since)
    st.bridge.wait_for_line(rf"^BARESIP> dial sip:{FAR_USER}@{DOMAIN.replace('.', '[.]')}$", start=since)
    incoming = st.far.wait_event("CALL_INCOMING", since=far_events)
    assert incoming["peeruri"] == f"sip:{NEAR_USER}@{DOMAIN}", incoming
    st.wait_screen("RINGING")
    st.far.command("accept")
    st.wait_screen("IN PROGRESS...")
    heard_far = st.wait_audio(st.far, far_dumps)
    st.press("end")
    st.wait_command(r"set call \d+ status finished", since=since)
    st.far.wait_event("CALL_CLOSED", since=far_events)
    st.wait_screen(IDLE)
    check_tone(heard_far, DEVICE_TONE, "the far party received")


def dismiss_call_failed(st):
    """A call that failed on the SIP side stays on the handset's error
    screen until a key; End takes it back to idle."""
    st.wait_screen("CALL FAILED", timeout=30)
    st.press("end")
    st.wait_screen(IDLE, timeout=30)


def unregistered_callee(st):
    """The contact's user has no registration: the registrar answers 480."""
    lines = len(st.reg.log_lines(f"request INVITE sip:{ABSENT_USER}@"))
    since = st.mark()
    st.press("ok")
    st.wait_screen("Far Party")
    st.press("down")
    st.wait_screen("Nobody Home")
    st.press("send")
    end = harness.wait_until(lambda: st.bridge.find_lines(r"^OUT: CALL \d+ STATUS (FAILED|REFUSED|BUSY)$",
                                                          start=since),
                             timeout=30, what="the call's end")
    print(f"figure: call to an unregistered user ends {end[0].group(1)}", flush=True)
    dismiss_call_failed(st)
    assert len(st.reg.log_lines(f"request INVITE sip:{ABSENT_USER}@")) > lines, "the INVITE never reached the proxy"
    st.bridge.assert_no_line(r"(?i)^BARESIP: .*CALL_ESTABLISHED", start=since)


def refused_by_provider_no_chat(st):
    """The provider refuses the number with 403; Tavelink sends no chat
    text after the call: the next thing it sends the bridge (for a later
    incoming call) comes with no `message` command before it."""
    since = st.mark()
    st.press(*REFUSED_NUMBER)
    st.wait_screen(REFUSED_NUMBER)
    st.press("send")
    st.wait_command(f"call {REFUSED_NUMBER}", since=since)
    end = harness.wait_until(lambda: st.bridge.find_lines(r"^OUT: CALL \d+ STATUS (FAILED|REFUSED|BUSY)$",
                                                          start=since),
                             timeout=30, what="the refused call's end")
    print(f"figure: call the provider refuses with 403 ends {end[0].group(1)}", flush=True)
    assert st.reg.log_lines(f"refused: sip:{NEAR_USER}@{DOMAIN} may not call {REFUSED_NUMBER}"), st.reg.tail()
    dismiss_call_failed(st)

    # The marker: the far party calls; Tavelink handles the bridge's lines
    # in order, so its commands for the new call come after any it sent for
    # the refused one.
    far_events = st.far.mark()
    harness.nothing_before_marker(
        st.bridge, r"(?i)^CMD: (chat)?message ", since,
        trigger=lambda: st.far.command("dial", f"sip:{NEAR_USER}@{DOMAIN}"),
        marker=r"^CMD: get call \d+ ", timeout=30, what="a chat text after the refused call")
    st.wait_screen("Far Party")
    st.far.command("hangup")
    st.far.wait_event("CALL_CLOSED", since=far_events)
    st.wait_screen(lambda t: IDLE in t or "Missed Call" in t, what="the idle screen")


def test():
    with harness.Session("sip-account-calls") as s:
        st = AccountStage(s)
        try:
            st.start()
            for one in (incoming_through_proxy, outgoing_by_digits_through_proxy, unregistered_callee,
                        refused_by_provider_no_chat):
                print(f"story: {one.__name__}", flush=True)
                one(st)
            assert st.program.running() and st.bridge.running()
            st.bridge.assert_no_line(r"^BARESIP-BROKEN|^OUT-FAILED")
        except AssertionError:
            if getattr(st, "bridge", None) is not None:
                print("--- the bridge's last lines:\n" + st.bridge.tail(60), flush=True)
            raise
        finally:
            st.close_agents()


if __name__ == "__main__":
    harness.main(test)
