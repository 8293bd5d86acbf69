"""Calls through the SIP bridge with real SIP and real audio: Tavelink.exe,
the handset emulator and the bridge under Wine, two native baresip agents
on 127.0.0.1 (sip_stage.py). One story after another on one running
system:

- the far party calls, the handset rings, Send answers; each side receives
  the other's tone (the dominant frequency of each side's received-audio
  dump; the handset side's tone is the one the bridge's device table
  chose for Tavelink's "set audio_in"); the far party hangs up;
- a call placed from the handset's contact list, mute (the far party's
  received audio goes silent and comes back), held and resumed, a DTMF
  digit from the keypad that reaches the far party, ended on the handset;
- a call placed by digits, ended by the far party;
- a call refused on the handset, a call the caller gives up (in the missed
  list), a call the far party turns away, and an unreachable contact.

What the user sees is read off the emulator's LCD; what happened on the
network is what the far agent's ctrl_tcp reports."""
import harness
import sip_stage
from baresip_agent import recent_peak
from sip_stage import DEVICE_TONE, FAR_TONE, FAR_USER, IDLE, check_tone

LOUD = 2000  # a sample peak the tone passes easily (ausine's is far above it)


def incoming_tone_both_ways(st):
    near_dumps, far_dumps = list(st.near.dumps.glob("*.wav")), list(st.far.dumps.glob("*.wav"))
    since, far_events = st.far_calls()
    st.wait_screen("RINGING")
    st.wait_out(r"CALL \d+ STATUS RINGING", since=since)
    st.press("send")
    st.wait_command(r"set call \d+ status inprogress", since=since)
    st.far.wait_event("CALL_ESTABLISHED", since=far_events)
    st.wait_screen("IN PROGRESS...")
    heard_near = st.wait_audio(st.near, near_dumps)
    heard_far = st.wait_audio(st.far, far_dumps)
    st.far.command("hangup")
    st.wait_out(r"CALL \d+ STATUS FINISHED", since=since)
    st.wait_screen(IDLE)
    check_tone(heard_near, FAR_TONE, "the handset's side received")
    # The near agent's tone is the one the bridge's device table set.
    check_tone(heard_far, DEVICE_TONE, "the far party received")


def from_contacts_hold_dtmf_mute(st):
    since = st.mark()
    far_events = st.far.mark()
    st.press("ok")
    st.wait_screen("Far Party")
    far_dumps = list(st.far.dumps.glob("*.wav"))
    st.press("send")
    st.wait_command(f"call {FAR_USER}", since=since)
    incoming = st.far.wait_event("CALL_INCOMING", since=far_events)
    assert incoming["peeruri"].startswith(st.near.uri), incoming
    st.wait_screen("RINGING")
    st.far.command("accept")
    st.wait_screen("IN PROGRESS...")
    st.wait_audio(st.far, far_dumps, seconds=1.0)

    def far_level():
        return recent_peak(st.far.received_dump(far_dumps))

    # Mute: Tavelink asks, the bridge toggles baresip's mute once. Before
    # the hold: after a re-INVITE baresip 1.0's sndfile dump at the far end
    # no longer grows, so audio is measured only before it.
    st.press("mute")
    st.wait_command("set mute on", since=since)
    st.bridge.wait_for_line(r"^BARESIP> mute$", start=since)
    st.wait_out("MUTE ON", since=since)
    harness.wait_until(lambda: far_level() < LOUD / 10, timeout=15, what="silence at the far party")
    st.press("mute")
    st.wait_command("set mute off", since=since)
    st.wait_out("MUTE OFF", since=since)
    harness.wait_until(lambda: far_level() > LOUD, timeout=15, what="the tone back at the far party")
    assert len(st.bridge.find_lines(r"^BARESIP> mute$", start=since)) == 2
    # Hold and resume with Send; each key waits until Tavelink has taken
    # the line it depends on, not only until it was delivered.
    taken = st.program.mark()
    st.press("send")
    st.wait_command(r"set call \d+ status onhold", since=since)
    st.bridge.wait_for_line(r"^BARESIP> hold$", start=since)
    st.wait_taken(r"CALL \d+ STATUS LOCALHOLD", since=taken)
    resumed, taken = st.mark(), st.program.mark()
    st.press("send")
    st.wait_command(r"set call \d+ status inprogress", since=resumed)
    st.bridge.wait_for_line(r"^BARESIP> resume$", start=resumed)
    st.wait_taken(r"CALL \d+ STATUS INPROGRESS", since=taken)
    # A keypad digit is a tone at the far end.
    st.press("7")
    st.wait_command(r"set call \d+ DTMF 7", since=since)
    st.far.wait_event("CALL_DTMF_START", since=far_events, param="7")
    # Ended on the handset.
    st.press("end")
    st.wait_command(r"set call \d+ status finished", since=since)
    st.far.wait_event("CALL_CLOSED", since=far_events)
    st.wait_screen(IDLE)


def by_digits_ended_far(st):
    since = st.mark()
    far_events = st.far.mark()
    st.press(*FAR_USER)
    st.wait_screen(FAR_USER)
    st.press("send")
    st.wait_command(f"call {FAR_USER}", since=since)
    st.bridge.wait_for_line(rf"^BARESIP> dial sip:{FAR_USER}@127\.0\.0\.1:{st.far.sip}$", start=since)
    st.far_answers(far_events)
    st.far_hangs_up(since)


def refused_missed_declined_unreachable(st):
    # Refused on the handset: the caller's agent sees its call turned away.
    since, far_events = st.far_calls()
    st.press("back")
    st.wait_command(r"set call \d+ status finished", since=since)
    st.wait_out(r"CALL \d+ STATUS REFUSED", since=since)
    closed = st.far.wait_event("CALL_CLOSED", since=far_events)
    print(f"figure: refused on the handset, the caller's reason: {closed.get('param')!r}", flush=True)
    st.wait_screen(IDLE)
    # Given up by the caller: a missed call.
    since, far_events = st.far_calls()
    st.far.wait_event("CALL_RINGING", since=far_events)
    st.far.command("hangup")
    st.wait_out(r"CALL \d+ STATUS MISSED", since=since)
    st.wait_screen("1 Missed Call")
    st.press("back")
    st.wait_screen("Far Party")
    st.press("end")
    st.wait_screen(IDLE)
    # Turned away by the far party.
    since = st.mark()
    far_events = st.far.mark()
    st.press(*FAR_USER)
    st.press("send")
    st.far.wait_event("CALL_INCOMING", since=far_events)
    st.far.command("hangup")
    end = harness.wait_until(lambda: st.bridge.find_lines(r"^OUT: CALL \d+ STATUS (REFUSED|BUSY|FAILED)$",
                                                          start=since),
                             timeout=20, what="the turned-away call's end")
    print(f"figure: turned away by the far party: {end[0].group(1)}", flush=True)
    st.wait_screen(IDLE)
    # Unreachable: nothing listens at Nobody Home's address.
    since = st.mark()
    st.press("ok")
    st.wait_screen("Far Party")
    st.press("down")
    st.wait_screen("Nobody Home")
    st.press("send")
    st.wait_out(r"CALL \d+ STATUS FAILED", since=since)
    st.wait_screen(IDLE, timeout=30)


def test():
    sip_stage.run("bridge-calls", (incoming_tone_both_ways, from_contacts_hold_dtmf_mute, by_digits_ended_far,
                                   refused_missed_declined_unreachable))


if __name__ == "__main__":
    harness.main(test)
