"""The stage for the SIP bridge's stories: Tavelink.exe with the emulator
build of Kelvaro.dll and the handset emulator under Wine, the SIP bridge in
place of Skype, and two native baresip user agents on 127.0.0.1 talking real
SIP and RTP to each other without a registrar:

- "near", driven by the bridge over its ctrl_tcp, is configured with a
  440 Hz tone; the bridge's device table maps the device Tavelink sets
  ("set audio_in" with the default, empty name) to a 880 Hz tone, so what
  the far party hears shows that the table reached baresip;
- "far" (user 5551234), the far party, driven by the test, sends 1000 Hz;
- with `second_far`, "far2" (user 5552345, "Second Party" in the near
  agent's contacts), a second far party for two calls at once, sends 1500 Hz.

The bridge runs under its own name from a folder of its own, named as the
peer in TavelinkCFG.ini's [Peer]: Tavelink's watcher, attach check and key
check take the peer's process by that image name.

    with harness.Session("bridge-x") as s:
        st = sip_stage.SipStage(s).start()
        st.far.command("dial", st.near.uri)
        st.wait_screen("Far Party")

Python 3 standard library only.
"""
import shutil

import baresip_agent
import harness
import handset_emu as he
import story

NEAR_TONE = 440    # in the near agent's own configuration
DEVICE_TONE = 880  # the [AudioIn] entry the bridge switches it to
FAR_TONE = 1000
FAR_USER = "5551234"
CONTACTS = 2  # Far Party and Nobody Home in the near agent's contacts
SECOND_TONE = 1500
SECOND_USER = "5552345"
IDLE = "Skype Phone"
BRIDGE = "TavelinkSipBridge.exe"
BRIDGE_WINDOW_CLASS = "tTavelinkSipBridgeAPI"  # WM_CLOSE to it ends the bridge
TOLERANCE = 20  # Hz: the dominant-frequency scan's step is 10 Hz


def check_tone(path, want, what):
    """The dominant frequency of a received-audio dump, printed as a figure
    and required within TOLERANCE of the tone sent; returns it."""
    f = baresip_agent.dominant_frequency(path)
    print(f"figure: {what}: dominant {f} Hz (sent {want} Hz) in {path.name}", flush=True)
    assert abs(f - want) <= TOLERANCE, f"{what}: {f} Hz, want {want}"
    return f


class SipStage(story.Stage):
    def start(self, registry=None, program_env=None, far_answermode="manual", near="native", near_sound=None,
              devices=None, env=None, second_far=False):
        """`registry`: {name: (kind, data)} stored in Tavelink's key before it
        starts; `program_env`: more environment for Tavelink (and its
        Kelvaro.dll); `far_answermode`: the far agent's ("auto" for timing);
        `near`: the user's agent, "native" (a baresip on this machine that
        the test starts) or "windows" (the Windows baresip.exe, started by
        the bridge through Start= and Config= as an installed bridge does;
        the test fails when the build has none); `near_sound`: the Windows
        agent's (source, player) instead of its tone and recorder;
        `devices`: the bridge's [AudioIn] and [AudioOut] tables ({section:
        {name: module,device}}) instead of the 880 Hz tone for every input;
        `env`: more environment for the bridge (and so baresip.exe) and
        Tavelink (a PulseAudio server of the test's); `second_far`: a second
        far agent as well (self.far2), the near agent's third contact."""
        self.devices = devices or {"AudioIn": {"Default": f"ausine,{DEVICE_TONE}"}}
        self.env = dict(env or {})
        baresip_agent.require()
        self.near_mode = near
        build = None
        if near == "windows":
            build = windows_baresip()
            if build is None:
                harness.cannot_run("no Windows baresip.exe (TAVELINK_BARESIP_WIN32 / TAVELINK_BARESIP_WIN64, "
                                   "scripts/build-baresip.sh --print-dir)")
        self.folder = self.s.install()
        for name, (kind, data) in (registry or {}).items():
            self.s.reg_add(harness.PROGRAM_KEY, name, data, kind)
        if not (self.folder / "bridge" / "TavelinkSipBridge.exe").exists():
            harness.cannot_run("no SIP bridge in the build")
        ini = self.folder / "TavelinkCFG.ini"
        ini.write_text(ini.read_text() + f"\r\n[Peer]\r\nProcessName={BRIDGE}\r\nPath=sipbridge\\{BRIDGE}\r\n")
        work = self.s.root / "sip"
        near_sip = baresip_agent.free_sip_port()
        self.dead_port = harness.free_port()  # nothing listens here: the unreachable contact
        self.far = baresip_agent.Agent.start(
            work / "far", FAR_USER, FAR_TONE,
            contacts=[f'"Near End" <sip:near@127.0.0.1:{near_sip}>;presence=p2p'], answermode=far_answermode)
        near_contacts = [f'"Far Party" <{self.far.uri}>;presence=p2p',
                         f'"Nobody Home" <sip:nobody@127.0.0.1:{self.dead_port};transport=tcp>']
        self.far2 = None
        if second_far:
            self.far2 = baresip_agent.Agent.start(
                work / "far2", SECOND_USER, SECOND_TONE,
                contacts=[f'"Near End" <sip:near@127.0.0.1:{near_sip}>;presence=p2p'])
            near_contacts.append(f'"Second Party" <{self.far2.uri}>;presence=p2p')
        self.contact_count = len(near_contacts)
        if build is None:
            self.near = baresip_agent.Agent.start(work / "near", "near", NEAR_TONE, sip=near_sip,
                                                  contacts=near_contacts)
            # The test speaks to the near agent only through the bridge.
            self.near.sock.close()
        else:
            self.near = baresip_agent.WindowsAgent.prepare(
                build, self.folder / "sipbridge" / "baresip", "near", NEAR_TONE, near_contacts,
                self.s.win_path, sip=near_sip, sound=near_sound)
        self.emu = he.HandsetEmu.start(self.s, self.folder)
        self.start_bridge()
        self.program = harness.start_tavelink(self.s, self.folder,
                                              env={**self.env, **self.emu.library_env(), **(program_env or {})})
        self.wait_bridge_loaded()
        return self

    def start_bridge(self):
        folder = self.folder / "sipbridge"
        folder.mkdir(exist_ok=True)
        shutil.copyfile(self.folder / "bridge" / BRIDGE, folder / BRIDGE)
        start = ""
        if isinstance(self.near, baresip_agent.WindowsAgent):
            # Relative to the bridge's folder, as the installer writes them.
            start = "Start=baresip\\baresip.exe\nConfig=baresip\\config\n"
        tables = "".join(f"[{section}]\n" + "".join(f"{k}={v}\n" for k, v in entries.items())
                         for section, entries in self.devices.items())
        (folder / "TavelinkSipBridge.ini").write_text(
            "[Baresip]\nAddress=127.0.0.1\nPort=%d\nVersion=1\n%s[Account]\nDomain=127.0.0.1:%d\n"
            "[Bridge]\nPresencePollMs=500\n%s"
            % (self.near.ctrl, start, self.far.sip, tables))
        self.bridge = self.s.run(folder / BRIDGE, name="bridge", env=self.env)
        self.bridge.wait_for_line(r"^READY", timeout=60)
        if start:
            self.bridge.wait_for_line(r"^BARESIP-STARTED: pid \d+$", timeout=30)
        return self.bridge

    def wait_bridge_loaded(self, timeout=120, start=0):
        """Waits until Tavelink has the contact list and the idle screen."""
        contacts = getattr(self, "contact_count", CONTACTS)
        self.program.wait_for_line(rf"^TOTAL NO OF NAME = {contacts} $", timeout=timeout, start=start)
        self.bridge.wait_for_count(r"^CMD: get user \S+ buddystatus$", contacts, timeout=timeout)
        return self.wait_screen(lambda t: IDLE in t or "Missed Call" in t, timeout=60, what="the idle screen")

    # ------------------------------------------------------------- bridge
    def wait_command(self, command, timeout=20, since=0):
        """Waits until Tavelink has sent `command` to the bridge (from the
        bridge's output line `since` on)."""
        return self.bridge.wait_for_mark("^CMD: " + command.replace(".", r"\.") + "$", timeout=timeout, start=since)

    def wait_out(self, line, timeout=20, since=0):
        """Waits until the bridge has delivered `line` to Tavelink."""
        return self.bridge.wait_for_mark("^OUT: " + line + "$", timeout=timeout, start=since)

    def mark(self):
        return self.bridge.mark()

    def wait_taken(self, line, timeout=20, since=0):
        """Waits until Tavelink has taken `line` from the bridge (from its
        output line `since` on): it traces "RECEIVE:" as it parses a line,
        holding its state lock, so a key pressed after this sees the line's
        effect. A delivered line (wait_out) may still be queued in Tavelink
        while the lock is busy."""
        return self.program.wait_for_mark("^RECEIVE: \t" + line + "$", timeout=timeout, start=since)

    def wait_audio(self, agent, before, seconds=2.0, timeout=30):
        """Waits until `agent` has received at least `seconds` of audio in a
        recording made since `before` (its audio_mark(), or for a native
        agent the list of its dumps then); returns its path."""
        return harness.wait_until(lambda: agent.heard_since(before, seconds), timeout=timeout, interval=0.2,
                                  what=f"{seconds} s of audio at {agent.user}")

    # ---------------------------------------------------- the far party
    def far_calls(self):
        """The far party dials the near agent until the handset shows it;
        returns the bridge's and the far agent's marks from before."""
        since, far_events = self.mark(), self.far.mark()
        self.far.command("dial", self.near.uri)
        self.wait_screen("Far Party")
        return since, far_events

    def far_answers(self, far_events):
        """The handset's call reaches the far party, which answers."""
        self.far.wait_event("CALL_INCOMING", since=far_events)
        self.far.command("accept")
        self.wait_screen("IN PROGRESS...")

    def far_hangs_up(self, since):
        self.far.command("hangup")
        self.wait_out(r"CALL \d+ STATUS FINISHED", since=since)
        self.wait_screen(IDLE)

    def close_agents(self):
        # Also after a start that failed before both agents ran.
        for agent in (getattr(self, "far", None), getattr(self, "far2", None), getattr(self, "near", None)):
            if agent is not None:
                agent.stop()


def windows_baresip():
    """The folder of the Windows baresip.exe for this run's width, or None."""
    return baresip_agent.windows_baresip(harness.width().arch)


def run(name, stories, registry=None, near="native", second_far=False):
    """One Wine session with the stage started; the stories one after
    another, then the programs must still run; the agents are stopped
    whatever happens."""
    with harness.Session(name) as s:
        st = SipStage(s)
        try:
            st.start(registry=registry, near=near, second_far=second_far)
            for one in stories:
                print(f"story: {one.__name__}", flush=True)
                one(st)
            assert st.program.running() and st.bridge.running()
            st.bridge.assert_no_line(r"^BARESIP-BROKEN|^OUT-FAILED")
        finally:
            st.close_agents()
