#!/usr/bin/env python3
"""The SIP walkthrough: the handset with a SIP account instead of Skype,
every part running on this machine.

Two baresip user agents on 127.0.0.1 talk real SIP and RTP to each other
without a registrar: "near" is the user's own baresip, driven by the SIP
bridge over its ctrl_tcp; "far" (user 5551234, a native baresip) is the
person at the other end, driven by this script. The user's baresip is the
Windows baresip.exe the project ships, started by the bridge through its
INI's [Baresip] Start= and Config= under Wine, as an installed bridge does,
when its folder is given (TAVELINK_BARESIP_WIN32 / TAVELINK_BARESIP_WIN64,
which scripts/run.sh --sip sets from scripts/build-baresip.sh); else, or
with --native-near, a native baresip. The bridge (TavelinkSipBridge.exe),
Tavelink.exe with the emulator build of Kelvaro.dll and the handset
emulator run under Wine in a virtual display; TavelinkCFG.ini's [Peer]
names the bridge, as the installer's "SIP bridge" component writes it. Each
agent's microphone is a sine tone and what it receives is dumped to a WAV
file, so the tone each side hears is measured (its dominant frequency).

The walkthrough: the contacts load from baresip's contact list, a call
placed from the handset's contact list that the far party answers, one the
far party places that the handset's Send key answers; each LCD frame is
written as a PNG (drawn in the terminal too, as scripts/demo.py does), with
an HTML page that plays them. It ends every program it started and exits
with status 0 only when every step and both tones were right.

    scripts/sip_demo.py [--out DIR]      (scripts/run.sh --sip runs it)
"""
import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "wine"))
sys.path.insert(0, str(ROOT / "scripts"))
import demo  # noqa: E402
import harness  # noqa: E402
import sip_stage  # noqa: E402
from sip_stage import DEVICE_TONE, FAR_TONE, FAR_USER, IDLE  # noqa: E402

WM_CLOSE = 0x0010


def say(text):
    print(f"sip demo: {text}", flush=True)


def tones(st, near_before, far_before, what):
    """Waits for two seconds of audio at each side of the call that runs and
    measures the tone each received; returns (near Hz, far Hz)."""
    near = sip_stage.check_tone(st.wait_audio(st.near, near_before), FAR_TONE,
                                f"{what}: the handset's side received")
    far = sip_stage.check_tone(st.wait_audio(st.far, far_before), DEVICE_TONE,
                               f"{what}: the far party received")
    return near, far


def dumps(agent):
    """What wait_audio needs to tell the next call's audio from the last."""
    return agent.audio_mark()


# What a screen must show before its frame is taken, one regex a line of
# the LCD's text: a frame is never taken from the screen before it. The
# contact list's position is a whole "1/2", not the "1/2" inside a date
# such as 04/01/27.
LIST_POSITION = r"(?<![\d/])1/2(?![\d/])"
IDLE_SCREEN = (IDLE, r"\d\d/\d\d/\d\d")


def screen(st, *want, timeout=20):
    """Waits until every regex of `want` matches a line of the LCD;
    returns the picture."""
    patterns = [re.compile(w) for w in want]
    return st.wait_screen(lambda text: all(any(p.search(line) for line in text.split("\n")) for p in patterns),
                          timeout=timeout, what=f"the LCD showing {list(want)}")


def walkthrough(s, out, near):
    """The calls; the baresip agents (native processes, not the session's)
    are stopped whatever happens."""
    st = sip_stage.SipStage(s)
    try:
        return calls(s, st, out, near)
    finally:
        st.close_agents()


def calls(s, st, out, near):
    frames = demo.Frames(out, st)
    say(f"Wine prefix {s.prefix}, virtual display {s.display}")
    if near == "windows":
        say("starting the far baresip, the SIP bridge (which starts the Windows baresip.exe), the handset "
            "emulator and Tavelink.exe")
    else:
        say("starting two native baresip agents on 127.0.0.1, the SIP bridge, the handset emulator and Tavelink.exe")
    st.start(near=near)
    which = "the Windows baresip.exe started by the bridge" if near == "windows" else "a native baresip"
    say(f"near agent: {which}, {st.near.uri} (ctrl_tcp 127.0.0.1:{st.near.ctrl}), the user's, driven by the "
        f"bridge; far baresip {st.far.uri} is the other end")
    frames.take("The bridge is Tavelink's peer: contacts loaded from baresip's contact list, the idle screen",
                screen(st, *IDLE_SCREEN))
    measured = {}

    # ---- a call placed from the handset's contact list
    # The far party's baresip publishes its presence; the bridge polls the
    # near one's contact list and tells Tavelink of the change.
    since = st.mark()
    st.far.command("presence_online")
    st.wait_out(f"USER {FAR_USER} ONLINESTATUS ONLINE", since=since, timeout=30)
    st.press("ok")
    frames.take("OK key: the contact list, baresip's contacts with their presence: Far Party online (1 of 2), "
                "Nobody Home offline", screen(st, LIST_POSITION, "Far Party", "Nobody Home"))
    since, far_events = st.mark(), st.far.mark()
    near_before, far_before = dumps(st.near), dumps(st.far)
    st.press("send")
    st.wait_command(f"call {FAR_USER}", since=since)
    st.far.wait_event("CALL_INCOMING", since=far_events)
    frames.take(f"Send key: \"call {FAR_USER}\"; the bridge dials sip:{FAR_USER}@..., the far party's "
                "baresip rings", screen(st, "Far Party", "RINGING"))
    say("the far party answers")
    st.far.command("accept")
    frames.take("The far party answers: talking", screen(st, "Far Party", r"IN PROGRESS\.\.\.", r"\d\d:\d\d"))
    measured["placed"] = tones(st, near_before, far_before, "call placed from the handset")
    frames.take("Talking: the call time counts up", screen(st, r"IN PROGRESS\.\.\.", r"^ *00:0[1-9]"))
    st.press("end")
    st.wait_command(r"set call \d+ status finished", since=since)
    st.far.wait_event("CALL_CLOSED", since=far_events)
    frames.take("End key: hung up, the far party's baresip sees the call closed", screen(st, *IDLE_SCREEN))

    # ---- a call received
    near_before, far_before = dumps(st.near), dumps(st.far)
    say(f"the far party dials {st.near.uri}")
    since, far_events = st.far_calls()
    frames.take("The far party calls: the incoming-call screen with the contact's name, the handset rings",
                screen(st, "Far Party", "RINGING"))
    st.press("send")
    st.wait_command(r"set call \d+ status inprogress", since=since)
    st.far.wait_event("CALL_ESTABLISHED", since=far_events)
    frames.take("Send key answers (baresip's accept)", screen(st, "Far Party", r"IN PROGRESS\.\.\."))
    measured["received"] = tones(st, near_before, far_before, "call received on the handset")
    say("the far party hangs up")
    st.far_hangs_up(since)
    frames.take("The far party hung up: back to the idle screen", screen(st, *IDLE_SCREEN))

    page = frames.write_page([], intro="the SIP bridge was Tavelink's peer and two baresip agents made the "
                                       "calls; the far party was driven by the walkthrough")
    rc = harness.exit_tavelink(s, st.folder, st.program)
    say(f"Exit from the tray: Tavelink ended with status {rc}")
    s.run_sync(st.folder / "testing" / "PostMessage.exe", [sip_stage.BRIDGE_WINDOW_CLASS, WM_CLOSE, 0, 0],
               timeout=60)
    bridge_rc = st.bridge.wait(30)
    say(f"the bridge closed with status {bridge_rc}")
    st.emu.quit()
    return rc, bridge_rc, page, frames, measured


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(ROOT / "build" / "demo-sip"), help="folder for the frames and page")
    parser.add_argument("--native-near", action="store_true",
                        help="a native baresip as the user's agent, even with the Windows one given")
    args = parser.parse_args()
    # Which build runs, and why (the 64-bit test build where this machine
    # runs no 32-bit x86 code).
    say(harness.width().line)
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    near = "windows" if sip_stage.windows_baresip() and not args.native_near else "native"
    if near == "native" and not args.native_near:
        say("no Windows baresip.exe given (TAVELINK_BARESIP_WIN32 / TAVELINK_BARESIP_WIN64; scripts/run.sh --sip "
            "sets it): a native baresip is the user's agent")
    with harness.Session("demo-sip") as s:
        rc, bridge_rc, page, frames, measured = walkthrough(s, out, near)
    if rc != 0 or bridge_rc != 0:
        say(f"FAILED: Tavelink ended with {rc}, the bridge with {bridge_rc}")
        return 1
    for call, (near, far) in measured.items():
        say(f"tones, {call}: the handset's side heard {near} Hz (far party sent {FAR_TONE} Hz), "
            f"the far party heard {far} Hz (the handset's side sent {DEVICE_TONE} Hz)")
    say("everything the walkthrough started has been stopped")
    say(f"LCD frames:      {out / 'frames'} ({len(frames.items)} PNG files)")
    say(f"frames in order: {page}   (open it in a browser)")
    return 0


if __name__ == "__main__":
    demo.run_script(main, say)
