"""A SIP account the user types in, registered at a real registrar: Tavelink,
the handset emulator and the SIP bridge under Wine, the shipped Windows
baresip.exe started by the bridge (Start=, Config=) with no account of its
own, the test registrar (Kamailio, registrar.py) and a native far party
(user 5551234) registered there. The address, proxy and interval are in
the bridge's INI; the password is typed into Tavelink's SIP account page,
which keeps it only protected for this user, and the bridge hands it to
baresip over ctrl_tcp. One story after another on one running system:

- the password typed and saved: the bridge registers; the bridge's state
  line, the tray's tooltip and the page say "Registered as ...", the
  registrar holds the agent's contact;
- the registrar stopped: the state says it does not answer; back with no
  registrations (as after an outage): while the agent is not registered
  yet a caller gets the registrar's 480 and the handset shows the problem;
  registration resumes by itself (a short RegisterSeconds) and the next
  call rings on the handset;
- calls both ways through the proxy with the shipped baresip, each side's
  tone measured;
- Tavelink and the bridge (and with it baresip) ended and started again:
  registered from the stored, protected password;
- a wrong password, answered 403, and (the registrar switched to its 401
  mode) another, challenged again, answered 401: each shows on the handset,
  in the tray and on the page within 5 s of baresip's answer, and the
  stored wrong password is refused again after a restart; the right one
  typed registers;
- no file that the program, the bridge or baresip wrote (the prefix's user
  folders, the program folder, the bridge's log) holds any password typed,
  in UTF-8 or UTF-16;
- a wrong and then the right password typed while one baresip runs: the
  second change registers too.

What the user sees is read off the emulator's LCD, Tavelink's tray and page
trace lines; the network's side is the registrar's log and location table
and the far agent's ctrl_tcp. With TAVELINK_SETTINGS_SHOTS set to a folder,
the account page once registered is saved there
(account-registered-en.png)."""
import os
import pathlib
import re
import shutil
import struct
import time

import baresip_agent
import gui_wait as gw
import handset_emu as he
import harness
import registrar
import sheet_driver as sd
import sip_stage
from registrar import DOMAIN, Registrar
from sip_stage import DEVICE_TONE, FAR_TONE, FAR_USER, IDLE, NEAR_TONE, check_tone

USER = "alice"
AOR = f"{USER}@{DOMAIN}"
PASSWORD = registrar.users()[USER]
WRONG = ("Kx7-wrong-Bilby", "Kx7-wrong-Possum")  # typed, refused; searched for too
REGISTER_SECONDS = 6
ID_TRAY_ACCOUNT = 32790
ACCOUNT_TAB = 4  # audio, phone, ringing, version, account
PASSWORD_BOX, SAVE = 1203, 1220
BRIDGE = sip_stage.BRIDGE
CONTACTS = 2
SHOWN = 5  # s: a registration outcome shows within this of baresip's answer


def baresip_build():
    """The folder of the shipped baresip.exe for this run's width."""
    import subprocess
    arch = "i686" if harness.width().arch == "x86" else "x86_64"
    given = os.environ.get("TAVELINK_BARESIP_WIN32" if arch == "i686" else "TAVELINK_BARESIP_WIN64", "")
    if given and (pathlib.Path(given) / "baresip.exe").exists():
        return pathlib.Path(given)
    script = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "build-baresip.sh"
    r = subprocess.run(["bash", str(script), "--print-dir", arch], capture_output=True, text=True)
    folder = pathlib.Path(r.stdout.strip().splitlines()[-1]) if r.returncode == 0 and r.stdout.strip() else None
    if folder is None or not (folder / "baresip.exe").exists():
        harness.cannot_run(f"no shipped baresip.exe ({script} --print-dir {arch}: {r.stderr[-500:]})")
    return folder


# The shipped baresip's configuration for the stories: its microphone a
# sine tone, what it plays recorded to a WAV file (aurec), no account (the
# bridge adds it), the user's contacts.
WINDOWS_CONFIG = """poll_method select
sip_listen 127.0.0.1:{sip}
net_interface 127.0.0.1
audio_source ausine,{tone}
audio_player aurec,{heard}
audio_alert aurec,{alert}
ausrc_srate 48000
auplay_srate 48000
ausrc_channels 2
auplay_channels 2
module g711.so
module ausine.so
module aurec.so
module_app account.so
module_app contact.so
module_app menu.so
module_app presence.so
module_app ctrl_tcp.so
ctrl_tcp_listen 127.0.0.1:{ctrl}
"""


def pcm_seconds(path):
    """Seconds of 16-bit audio in a WAV file (0 when it is not one yet)."""
    try:
        raw = pathlib.Path(path).read_bytes()
        channels, rate = struct.unpack_from("<HI", raw, 22)
    except (OSError, struct.error):
        return 0.0
    return max(0, len(raw) - 44) / (2 * channels * rate) if raw[:4] == b"RIFF" and rate else 0.0


class AccountStage(sip_stage.SipStage):
    """The account stories' system: Tavelink with the bridge as its peer, the
    shipped baresip.exe in the bridge's folder, a registrar and a far party.
    A stage of its own (TLS) changes the steps below: the parties, the
    user's baresip configuration and contacts, and the account's lines."""
    CONFIG = WINDOWS_CONFIG
    REGISTER_SECONDS = REGISTER_SECONDS

    def start(self, mode401=False):
        self.faults = []
        baresip_agent.require()
        registrar.require()
        build = baresip_build()
        self.folder = self.s.install()
        if not (self.folder / "bridge" / BRIDGE).exists():
            harness.cannot_run("no SIP bridge in the build")
        cfg = self.folder / "TavelinkCFG.ini"
        cfg.write_text(cfg.read_text() + f"\r\n[Peer]\r\nProcessName={BRIDGE}\r\nPath=bridge\\{BRIDGE}\r\n")
        self.stage_parties(self.s.root / "sip", mode401)
        config = self.stage_user_baresip(build)
        self.ini = self.folder / "bridge" / "TavelinkSipBridge.ini"
        self.ini.write_text(
            "[Baresip]\r\nAddress=127.0.0.1\r\nPort=%d\r\nVersion=1\r\nStart=%s\r\nConfig=%s\r\n"
            "[Account]\r\nAddress=sip:%s\r\n%sRegisterSeconds=%d\r\n"
            "[Bridge]\r\nPresencePollMs=500\r\n[AudioIn]\r\nDefault=ausine,%d\r\n"
            % (self.near_ctrl, self.s.win_path(self.baresip / "baresip.exe"), self.s.win_path(config),
               AOR, self.account_lines(), self.REGISTER_SECONDS, DEVICE_TONE))
        self.layout, self.host_where = self.record_page_layout()
        self.emu = he.HandsetEmu.start(self.s, self.folder)
        self.start_programs()
        return self

    def stage_parties(self, work, mode401):
        """The registrar, and the far party registered at it."""
        self.reg = Registrar(work / "registrar", mode401=mode401).start()
        self.far = registrar.agent(work / "far", FAR_USER, FAR_TONE)
        registrar.register(self.far, self.reg.account_line(FAR_USER, regint=600))

    def contact_lines(self):
        # No ;presence=p2p here: baresip 1.0 ends (a freed agent used) when
        # a presence subscription that waits to retry outlives the uadel the
        # bridge sends on an account change (docs/sip-bridge.md, the
        # registrar section).
        return [f'"Far Party" <sip:{FAR_USER}@{DOMAIN}>', f'"Nobody Home" <sip:carol@{DOMAIN}>']

    def account_lines(self):
        """The [Account] lines after Address, each ending in CR LF."""
        return f"OutboundProxy=sip:{self.reg.host}\r\nTransport=udp\r\n"

    def stage_user_baresip(self, build):
        """The user's baresip, in the bridge's folder as the installer puts
        it, with no account of its own: the bridge adds the page's. Returns
        its configuration folder."""
        self.near_sip, self.near_ctrl = baresip_agent.free_sip_port(), harness.free_port()
        self.baresip = self.folder / "bridge" / "baresip"
        config = self.baresip / "config"
        self.heard = config / "heard.wav"
        config.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build / "baresip.exe", self.baresip / "baresip.exe")
        (config / "config").write_text(self.CONFIG.format(
            sip=self.near_sip, tone=NEAR_TONE, ctrl=self.near_ctrl, heard=self.s.win_path(self.heard),
            alert=self.s.win_path(config / "alert.wav")))
        (config / "accounts").write_text("")
        contacts = self.contact_lines()
        assert len(contacts) == CONTACTS, "start_programs waits for that many"
        (config / "contacts").write_text("".join(c + "\n" for c in contacts))
        return config

    def record_page_layout(self):
        """The account page's layout from SettingsHost in this prefix (same
        templates and fonts), and where its sheet was."""
        host = sd.Host(self.s, self.folder)
        window = gw.show_sheet(self.s, host)[0]
        d = gw.Sheet(self.s, host.layout, host)
        d.refresh()
        assert d.layout["titles"][ACCOUNT_TAB] == "SIP Account", d.layout["titles"]
        layout = d.tab(ACCOUNT_TAB)
        where = self.s.window_geometry(window)[:2]
        host.exit()
        gw.wait_sheet_gone(self.s, what="the host's sheet gone")
        return layout, where

    def start_programs(self):
        self.bridge = self.s.run(self.folder / "bridge" / BRIDGE, name="bridge")
        self.bridge.wait_for_line(r"^READY", timeout=60)
        self.program = harness.start_tavelink(self.s, self.folder, env=self.emu.library_env())
        # Offline until the account registers: the contacts come after.
        self.program.wait_for_line(r"^SIP: state ", timeout=120)
        self.sheet = None

    def wait_contacts(self):
        self.program.wait_for_line(rf"^TOTAL NO OF NAME = {CONTACTS} $", timeout=120)

    def stop_programs(self):
        """Tavelink's Exit, then the bridge's window closed: the bridge ends
        its baresip with it."""
        harness.exit_tavelink(self.s, self.folder, self.program)
        if self.bridge.running():
            helper = self.folder / "testing" / "PostMessage.exe"
            rc, _ = self.s.run_sync(helper, [sip_stage.BRIDGE_WINDOW_CLASS, 0x0010, 0, 0], timeout=60)
            assert rc == 0 or not self.bridge.running(), "WM_CLOSE could not be posted to the bridge"
        self.bridge.wait(30)

    # ------------------------------------------------------------ the page
    def open_page(self):
        """The tray's "SIP account..." item: the sheet on the account page;
        returns a driver whose positions are the host's, moved to where
        Tavelink's sheet is."""
        assert harness.post_to_frame(self.s, self.folder, harness.WM_COMMAND, ID_TRAY_ACCOUNT) == 0
        window = self.s.wait_for_window(name=f"^{sd.SHEET_TITLE}$", timeout=20)[0]
        x, y = self.s.window_geometry(window)[:2]
        dx, dy = x - self.host_where[0], y - self.host_where[1]

        def moved():
            lay = dict(self.layout)
            sx, sy, w, h = lay["sheet"]
            lay["sheet"] = (sx + dx, sy + dy, w, h)
            return lay
        self.sheet = gw.Sheet(self.s, moved)
        self.sheet.refresh()
        return self.sheet

    def type_password(self, password):
        """Types `password` into the page and saves; returns the bridge's
        output mark from before."""
        d = self.open_page()
        since, program = self.bridge.mark(), self.program.mark()
        d.click(PASSWORD_BOX)
        self.s.key("End")
        self.s.key("shift+Home")
        self.s.key("BackSpace")
        self.s.xdotool("type", "--delay", "20", password)
        d.click(SAVE)
        self.program.wait_for_line(rf"^ACCOUNT: saved .*address=sip:{re.escape(AOR)} ", start=program, timeout=20)
        self.bridge.wait_for_line(r"^ACCOUNT: changed", start=since, timeout=20)
        return since

    def page_state(self):
        found = self.program.find_lines(r'^ACCOUNT: state "(.*)"$')
        return found[-1].group(1) if found else None

    # ------------------------------------------------------------ what shows
    def sip_state(self, since=0):
        found = self.bridge.find_lines(r"^OUT: SIPSTATE (.*)$", start=since)
        return found[-1].group(1) if found else None

    def wait_sip_state(self, want, since=0, timeout=30):
        return harness.wait_for_value(lambda: self.sip_state(since), lambda v: v is not None and
                                      re.fullmatch(want, v), timeout=timeout, what=f"SIPSTATE {want}")

    def wait_shown(self, tray, page, lcd, timeout):
        """Waits until the tray's tooltip holds `tray`, the page's state
        `page` and the LCD `lcd` (None: not checked). The page is opened
        from the tray if this Tavelink has not shown it yet."""
        if self.sheet is None:
            self.open_page()
        harness.wait_for_value(lambda: self.tray()[2], lambda t: tray in t, timeout=timeout,
                               what=f"the tooltip with {tray!r}")
        harness.wait_for_value(self.page_state, lambda t: t is not None and page in t, timeout=timeout,
                               what=f"the page's state {page!r}")
        if lcd is not None:
            self.wait_screen(lcd, timeout=timeout)

    def answer_from_baresip(self, since, kind):
        """The bridge's trace of baresip's registration event `kind` from
        output line `since` on: (its text, when the test saw it)."""
        line = self.bridge.wait_for_line(rf"^BARESIP< {kind} ", start=since, timeout=60)
        return line, time.monotonic()

    def later(self, check, what):
        """Runs `check`; a failure is kept and fails the test at its end,
        so that the stories after it still run and show what they show."""
        try:
            check()
        except AssertionError as e:
            print(f"FAULT (kept for the end): {what}: {e}", flush=True)
            self.faults.append(f"{what}: {e}")

    def close_agents(self):
        super().close_agents()
        if getattr(self, "reg", None) is not None:
            self.reg.stop()


# ------------------------------------------------------------------ stories
def registered(st):
    since = st.type_password(PASSWORD)
    st.wait_sip_state(rf"REGISTERED {re.escape(AOR)}", since=since)
    st.wait_shown(f"Registered as {AOR}", f"Registered as {AOR}", None, timeout=20)
    shots = os.environ.get("TAVELINK_SETTINGS_SHOTS")
    if shots:
        # The page as the user sees it once registered, for the docs.
        st.sheet.wait_drawn()
        print(f"screenshot: {st.sheet.screenshot(pathlib.Path(shots) / 'account-registered-en.png')}", flush=True)
    contacts = st.reg.wait_contact(USER)
    assert any(f"127.0.0.1:{st.near_sip}" in c for c in contacts), contacts
    st.wait_contacts()
    st.wait_screen(lambda t: IDLE in t or "Missed Call" in t, what="the idle screen")
    line = st.bridge.find_lines(r"^BARESIP> uanew .*$", start=since)
    assert line and "auth_pass=" in line[-1].group(0) and PASSWORD not in line[-1].group(0), line


def refused(st, password, code):
    since = st.type_password(password)
    _, answered = st.answer_from_baresip(since, "REGISTER_FAIL")
    st.wait_sip_state(rf"REFUSED {re.escape(AOR)} {code}", since=since, timeout=SHOWN)
    st.wait_shown(f"Registration refused ({code})", f"Registration refused ({code})", None, timeout=SHOWN)
    print(f"figure: {code}: shown in the tray and on the page {time.monotonic() - answered:.2f} s "
          f"after the test saw baresip's answer", flush=True)
    st.later(lambda: st.wait_screen("WRONG PASSWORD", timeout=SHOWN), f"the handset's reason for a {code}")
    assert not st.reg.contacts(USER), "registered with a wrong password"


def restart(st, want):
    """Tavelink and the bridge (with it baresip) ended and started again:
    the bridge gives the fresh baresip the stored, protected account, whose
    outcome is `want` (a SIPSTATE pattern)."""
    st.stop_programs()
    st.start_programs()
    return st.wait_sip_state(want, timeout=60)


def restarted_registered(st):
    restart(st, rf"REGISTERED {re.escape(AOR)}")
    st.reg.wait_contact(USER)
    st.wait_contacts()
    st.wait_shown(f"Registered as {AOR}", f"Registered as {AOR}", None, timeout=20)


def refused_403_kept_over_a_restart(st):
    refused(st, WRONG[0], 403)
    restart(st, rf"REFUSED {re.escape(AOR)} 403")
    st.later(lambda: st.wait_screen("WRONG PASSWORD", timeout=SHOWN), "the reason on the handset after a start")


def refused_401_then_registered(st):
    """The registrar switched to its 401 mode: another wrong password is
    challenged again and shows as 401; after a restart the right one typed
    registers."""
    st.reg.set_mode401(True)
    refused(st, WRONG[1], 401)
    st.reg.set_mode401(False)
    restart(st, rf"REFUSED {re.escape(AOR)} 403")
    since = st.type_password(PASSWORD)
    st.wait_sip_state(rf"REGISTERED {re.escape(AOR)}", since=since)
    st.wait_shown(f"Registered as {AOR}", f"Registered as {AOR}", None, timeout=20)
    st.reg.wait_contact(USER)
    st.wait_contacts()


def retyped_while_running(st):
    """Two account changes to one running baresip: a wrong password, then
    the right one, without a restart in between."""
    refused(st, WRONG[0], 403)
    since = st.type_password(PASSWORD)
    st.wait_sip_state(rf"REGISTERED {re.escape(AOR)}", since=since, timeout=30)
    assert not st.bridge.find_lines(r"^BARESIP: gone", start=since), "baresip ended on the second change"


def registrar_outage(st):
    since = st.bridge.mark()
    st.reg.stop()
    state = st.wait_sip_state(r"(NOANSWER|REGFAILED) .*", since=since, timeout=90)
    print(f"figure: the registrar stopped: SIPSTATE {state}", flush=True)
    st.later(lambda: harness.wait_until(lambda: st.sip_state(since) == f"NOANSWER {st.reg.host}", timeout=SHOWN,
                                        what=f"SIPSTATE NOANSWER {st.reg.host}",
                                        detail=lambda: f"last: {st.sip_state(since)!r}"),
             "a registrar that does not answer")
    st.wait_screen(lambda t: "NO REGISTRAR" in t or "REGISTER FAILED" in t, timeout=SHOWN,
                   what="the handset showing the registrar gone")
    # Back, with no registrations: until the agent registers again a caller
    # gets the registrar's own answer.
    st.reg.start()
    registrar.register(st.far, st.reg.account_line(FAR_USER, regint=600))
    assert not st.reg.contacts(USER)
    far_events = st.far.mark()
    st.far.command("dial", f"sip:{USER}@{DOMAIN}")
    closed = st.far.wait_event("CALL_CLOSED", since=far_events)
    assert closed["param"] == "480 Not Registered", closed
    st.wait_screen(lambda t: "NO REGISTRAR" in t or "REGISTER FAILED" in t, timeout=SHOWN,
                   what="the handset still showing the problem")
    st.wait_sip_state(rf"REGISTERED {re.escape(AOR)}", since=since, timeout=120)
    st.reg.wait_contact(USER)
    st.wait_screen(lambda t: IDLE in t or "Missed Call" in t, what="the idle screen")
    # The next call rings.
    since_out, far_events = st.mark(), st.far.mark()
    st.far.command("dial", f"sip:{USER}@{DOMAIN}")
    st.wait_screen("Far Party")
    st.wait_out(r"CALL \d+ STATUS RINGING", since=since_out)
    st.far.command("hangup")
    st.far.wait_event("CALL_CLOSED", since=far_events)
    st.wait_out(r"CALL \d+ STATUS MISSED", since=since_out)
    st.press("back")
    st.press("end")
    st.wait_screen(IDLE)


def calls_both_ways(st):
    # The far party calls; Send answers; tones both ways.
    far_dumps = list(st.far.dumps.glob("*.wav"))
    since, far_events = st.mark(), st.far.mark()
    st.far.command("dial", f"sip:{USER}@{DOMAIN}")
    st.wait_screen("Far Party")
    st.press("send")
    st.far.wait_event("CALL_ESTABLISHED", since=far_events)
    st.wait_screen("IN PROGRESS...")
    heard_far = st.wait_audio(st.far, far_dumps)
    harness.wait_until(lambda: pcm_seconds(st.heard) >= 2.0, timeout=30, what="2 s of audio at the handset's side")
    st.far_hangs_up(since)
    check_tone(st.heard, FAR_TONE, "the handset's side received")
    check_tone(heard_far, DEVICE_TONE, "the far party received")
    # The handset calls by digits.
    far_dumps = list(st.far.dumps.glob("*.wav"))
    since, far_events = st.mark(), st.far.mark()
    st.press(*FAR_USER)
    st.wait_screen(FAR_USER)
    st.press("send")
    incoming = st.far.wait_event("CALL_INCOMING", since=far_events)
    assert incoming["peeruri"] == f"sip:{USER}@{DOMAIN}", incoming
    st.far.command("accept")
    st.wait_screen("IN PROGRESS...")
    heard_far = st.wait_audio(st.far, far_dumps)
    st.press("end")
    st.far.wait_event("CALL_CLOSED", since=far_events)
    st.wait_screen(IDLE)
    check_tone(heard_far, DEVICE_TONE, "the far party received (the handset's call)")
    assert len(st.reg.log_lines("relay INVITE to sip:")) >= 2


def no_password_on_disk(st):
    """After a registration, failed ones and a restart: every file the
    program, the bridge and baresip wrote is searched for every password
    typed."""
    st.wait_screen(lambda t: IDLE in t or "Missed Call" in t, what="the idle screen")
    secrets = [PASSWORD, *WRONG]
    forms = [(p, enc, p.encode(enc)) for p in secrets for enc in ("utf-8", "utf-16-le")]
    # The user folders (the bridge's log among them), the program folder,
    # and Wine's registry files, where the program's settings go.
    files = [f for root in (st.s.drive_c / "users", st.folder) for f in root.rglob("*")
             if f.is_file() and not f.is_symlink()] + sorted(st.s.prefix.glob("*.reg"))
    found = []
    for f in files:
        data = f.read_bytes()
        found += [(str(f), p, enc) for p, enc, b in forms if b in data]
    logs = [f for f in files if f.name.startswith("TavelinkSipBridge.log")]
    print(f"figure: {len(files)} files scanned for {len(secrets)} passwords in UTF-8 and UTF-16; "
          f"bridge logs: {[f.name for f in logs]}", flush=True)
    # The log holds the account lines the bridge sent, so it was searched
    # where the password would be.
    assert any(b"BARESIP> uanew " in f.read_bytes() for f in logs), f"no account line in the bridge's log: {logs}"
    assert not found, f"a password on disk: {found}"


def test():
    with harness.Session("sip-account-register") as s:
        st = AccountStage(s)
        try:
            st.start()
            # One account change reaches each baresip process until the last
            # story: baresip 1.0's uadel leaves its menu pointing into the
            # freed agent (valgrind shows the reads natively), and the
            # Windows build crashes at a later change (docs/sip-bridge.md,
            # the registrar section). The last story makes two.
            for one in (registered, registrar_outage, calls_both_ways, restarted_registered,
                        refused_403_kept_over_a_restart, refused_401_then_registered, no_password_on_disk,
                        retyped_while_running):
                print(f"story: {one.__name__}", flush=True)
                one(st)
            assert st.program.running() and st.bridge.running()
            st.bridge.assert_no_line(r"^BARESIP-BROKEN|^OUT-FAILED")
            assert not st.faults, "faults seen on the way: " + "; ".join(st.faults)
        except AssertionError:
            if os.environ.get("TAVELINK_FAIL_SHOT"):
                s.screenshot(os.environ["TAVELINK_FAIL_SHOT"])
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
