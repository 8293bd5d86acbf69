"""The SIP stories with the Windows baresip.exe as the user's agent, as a
user has it: the bridge starts it from its own folder through its INI's
[Baresip] Start= and Config= (relative to the bridge's folder) and drives it
over ctrl_tcp; the far party is a native baresip. One story after another
on one running system:

- the far party calls, Send answers: each side receives the other's tone
  (the far party's 1000 Hz in what baresip.exe played, recorded by its
  aurec player; the 880 Hz the bridge's device table chose at the far
  party); the far party hangs up;
- a call placed from the contact list that the far party answers, the
  tones both ways again, ended on the handset;
- the stories of test_bridge_calls that need no recording at the near end:
  mute, hold, DTMF; by digits; refused, missed, turned away, unreachable;
- the bridge closed (WM_CLOSE to its API window): the baresip.exe it
  started is gone with it (its ctrl_tcp port no longer answers).

The test fails when the build has no Windows baresip.exe; it never skips."""
import socket

import harness
import sip_stage
import test_bridge_calls as calls
from sip_stage import DEVICE_TONE, FAR_TONE, FAR_USER, IDLE, check_tone

WM_CLOSE = 0x0010


def tones(st, near_mark, far_mark, what):
    check_tone(st.wait_audio(st.near, near_mark), FAR_TONE, f"{what}: baresip.exe played")
    check_tone(st.wait_audio(st.far, far_mark), DEVICE_TONE, f"{what}: the far party received")


def started_by_the_bridge(st):
    line = st.bridge.find_lines(r"^BARESIP-STARTED: pid \d+$")
    assert len(line) == 1, st.bridge.tail()
    assert st.bridge.find_lines(r"^BARESIP: connected$"), st.bridge.tail()
    ini = (st.folder / "sipbridge" / "TavelinkSipBridge.ini").read_text()
    assert "Start=baresip\\baresip.exe" in ini and "Config=baresip\\config" in ini, ini


def incoming_tones(st):
    near_mark, far_mark = st.near.audio_mark(), st.far.audio_mark()
    since, far_events = st.far_calls()
    st.wait_out(r"CALL \d+ STATUS RINGING", since=since)
    st.press("send")
    st.wait_command(r"set call \d+ status inprogress", since=since)
    st.far.wait_event("CALL_ESTABLISHED", since=far_events)
    st.wait_screen("IN PROGRESS...")
    tones(st, near_mark, far_mark, "call received")
    st.far_hangs_up(since)


def placed_tones(st):
    since, far_events = st.mark(), st.far.mark()
    st.press("ok")
    st.wait_screen("Far Party")
    near_mark, far_mark = st.near.audio_mark(), st.far.audio_mark()
    st.press("send")
    st.wait_command(f"call {FAR_USER}", since=since)
    st.far_answers(far_events)
    tones(st, near_mark, far_mark, "call placed")
    st.press("end")
    st.wait_command(r"set call \d+ status finished", since=since)
    st.far.wait_event("CALL_CLOSED", since=far_events)
    st.wait_screen(IDLE)


def ends_with_the_bridge(st):
    with socket.create_connection(("127.0.0.1", st.near.ctrl), timeout=5):
        pass  # baresip.exe answers while the bridge runs
    st.s.run_sync(st.folder / "testing" / "PostMessage.exe", [sip_stage.BRIDGE_WINDOW_CLASS, WM_CLOSE, 0, 0],
                  timeout=60)
    assert st.bridge.wait(30) == 0, st.bridge.tail()

    def gone():
        try:
            socket.create_connection(("127.0.0.1", st.near.ctrl), timeout=1).close()
            return False
        except OSError:
            return True
    harness.wait_until(gone, timeout=20, what="baresip.exe gone with the bridge")


def test():
    with harness.Session("sip-windows-calls") as s:
        st = sip_stage.SipStage(s)
        try:
            st.start(near="windows")
            for one in (started_by_the_bridge, incoming_tones, placed_tones, calls.from_contacts_hold_dtmf_mute,
                        calls.by_digits_ended_far, calls.refused_missed_declined_unreachable):
                print(f"story: {one.__name__}", flush=True)
                one(st)
            assert st.program.running() and st.bridge.running()
            st.bridge.assert_no_line(r"^BARESIP-BROKEN|^OUT-FAILED|^BARESIP-EXITED|^BARESIP-START-FAILED")
            print("story: ends_with_the_bridge", flush=True)
            ends_with_the_bridge(st)
        finally:
            st.close_agents()


if __name__ == "__main__":
    harness.main(test)
