"""Two calls at once through the SIP bridge, with three real baresip agents
(sip_stage.py with a second far party): baresip's call commands act on its
current call, so each command the handset gives for one of two calls must
reach that call and no other.

- a call from the far party answered, a second one placed from the
  handset's contacts to the second far party: mute silences what both far
  parties hear (a tone measured at each) and unmute brings both back; hold
  and resume of each call reach only its far party (a re-INVITE there and
  none at the other); END on the first call ends only that one; a keypad
  digit reaches the remaining call; muted, that call ends and the bridge
  says the microphone is open again;
- the next call talks with the microphone open: the far party hears the
  tone;
- a waiting call answered from the two-call screen (baresip holds the first
  call, and the handset shows it held), END on the first call: the second
  caller stays, and its call ends as finished, not missed.

The far agents' audio is measured before any hold of their call: after a
re-INVITE baresip 1.0's sndfile dump no longer grows."""
import re

import harness
import sip_stage
from baresip_agent import recent_peak
from sip_stage import IDLE, SECOND_USER

LOUD = 2000  # a sample peak the tone passes easily (ausine's is far above it)


def call_number(st, since, what):
    """The bridge's number of the call whose first line came after `since`."""
    m = st.bridge.wait_for_line(r"^OUT: CALL (\d+) STATUS (RINGING|ROUTING)$", start=since)
    print(f"figure: {what} is call {m.group(1)}", flush=True)
    return m.group(1)


def level(agent, dumps):
    return recent_peak(agent.received_dump(dumps))


def wait_levels(st, dumps, loud, what):
    """Waits until both far parties hear the tone (`loud`) or silence."""
    def both():
        a, b = level(st.far, dumps[0]), level(st.far2, dumps[1])
        return (a > LOUD and b > LOUD) if loud else (a < LOUD / 10 and b < LOUD / 10)
    harness.wait_until(both, timeout=15, what=what)
    print(f"figure: {what}: peaks {level(st.far, dumps[0])} and {level(st.far2, dumps[1])}", flush=True)


def reinvites(st):
    return st.far.count_events("CALL_REMOTE_SDP"), st.far2.count_events("CALL_REMOTE_SDP")


def hold_and_resume(st, number, agent_index):
    """SEND on the selected call `number` holds it, SEND again resumes it;
    each reaches only that call's far party (one re-INVITE there each)."""
    agents = (st.far, st.far2)
    for verb, word in (("onhold", "LOCALHOLD"), ("inprogress", "INPROGRESS")):
        since, taken, before = st.mark(), st.program.mark(), reinvites(st)
        st.press("send")
        st.wait_command(f"set call {number} status {verb}", since=since)
        st.wait_taken(f"CALL {number} STATUS {word}", since=taken)
        harness.wait_until(lambda: reinvites(st)[agent_index] > before[agent_index], timeout=15,
                           what=f"the re-INVITE of call {number} ({verb}) at its far party")
        assert reinvites(st)[1 - agent_index] == before[1 - agent_index], \
            f"call {number}'s {verb} reached the other far party too"
        # The bridge named the call to baresip before the command.
        found = st.bridge.find_lines(r"^BARESIP> (callfind \S+|hold|resume)$", start=since)
        assert [m.group(1).split()[0] for m in found] == ["callfind", "hold" if verb == "onhold" else "resume"], found
    assert agents[agent_index].proc.poll() is None


def placed_second_call(st):
    far_dumps = list(st.far.dumps.glob("*.wav"))
    far2_dumps = list(st.far2.dumps.glob("*.wav"))
    since, far_events = st.far_calls()
    first = call_number(st, since, "the far party's call")
    st.press("send")
    st.far.wait_event("CALL_ESTABLISHED", since=far_events)
    st.wait_screen("IN PROGRESS...")
    st.wait_audio(st.far, far_dumps, seconds=1.0)
    # The second call, placed from the contacts during the first.
    since, far2_events, taken = st.mark(), st.far2.mark(), st.program.mark()
    st.press("ok")
    st.wait_screen("Far Party")
    for _ in range(2 * st.contacts):
        shown = st.screen_text()
        if "Second Party" in shown:
            break
        st.press("down")
        harness.wait_until(lambda: st.screen_text() != shown, timeout=10, what="the next contact")
    st.wait_screen("Second Party")
    st.press("send")
    st.wait_command(rf"call {SECOND_USER}@127.0.0.1:{st.far2.sip}", since=since)
    second = call_number(st, since, "the placed call")
    st.far2.wait_event("CALL_INCOMING", since=far2_events)
    st.far2.command("accept")
    st.wait_taken(f"CALL {second} STATUS INPROGRESS", since=taken)
    st.wait_screen("Second Party")
    st.wait_audio(st.far2, far2_dumps, seconds=1.0)
    dumps = (far_dumps, far2_dumps)
    wait_levels(st, dumps, True, "both far parties hear the tone")

    # Mute: both far parties hear silence; unmute: both hear the tone.
    since, taken = st.mark(), st.program.mark()
    st.press("mute")
    st.wait_command("set mute on", since=since)
    st.wait_taken("MUTE ON", since=taken)
    wait_levels(st, dumps, False, "muted, both far parties hear silence")
    named = [m.group(1) for m in st.bridge.find_lines(r"^BARESIP> callfind (\S+)$", start=since)]
    assert len(named) == 2 and len(set(named)) == 2, f"one mute for each call: {named}"
    since, taken = st.mark(), st.program.mark()
    st.press("mute")
    st.wait_command("set mute off", since=since)
    st.wait_taken("MUTE OFF", since=taken)
    wait_levels(st, dumps, True, "unmuted, both far parties hear the tone")

    # Hold and resume each call; the placed call is the selected one.
    hold_and_resume(st, second, 1)
    st.press("up")  # the first call
    hold_and_resume(st, first, 0)

    # END on the first (older) call ends it alone.
    since, far_events, far2_events, taken = st.mark(), st.far.mark(), st.far2.mark(), st.program.mark()
    st.press("end")
    st.wait_command(f"set call {first} status finished", since=since)
    st.far.wait_event("CALL_CLOSED", since=far_events)
    st.wait_taken(f"CALL {first} STATUS FINISHED", since=taken)
    st.wait_screen("Second Party")
    assert st.far2.count_events("CALL_CLOSED", far2_events) == 0, "END on the first call ended the second"
    st.bridge.assert_no_line(rf"^OUT: CALL {second} STATUS", start=since)

    # A keypad digit reaches the remaining call.
    since = st.mark()
    st.press("4")
    st.wait_command(rf"set call {second} DTMF 4", since=since)
    st.far2.wait_event("CALL_DTMF_START", since=far2_events, param="4")
    assert st.far.count_events("CALL_DTMF_START", far_events) == 0

    # Muted, the last call ends: the bridge opens the microphone again and says so.
    st.press("mute")
    st.wait_out("MUTE ON", since=since)
    since = st.mark()
    st.far2.command("hangup")
    st.wait_out(f"CALL {second} STATUS FINISHED", since=since)
    st.wait_out("MUTE OFF", since=since)
    st.wait_screen(IDLE)


def next_call_is_heard(st):
    far_dumps = list(st.far.dumps.glob("*.wav"))
    since, far_events = st.far_calls()
    st.press("send")
    st.far.wait_event("CALL_ESTABLISHED", since=far_events)
    st.wait_audio(st.far, far_dumps, seconds=1.0)
    harness.wait_until(lambda: level(st.far, far_dumps) > LOUD, timeout=15, what="the tone at the far party")
    print(f"figure: the next call, the far party's peak {level(st.far, far_dumps)}", flush=True)
    st.bridge.assert_no_line(r"^BARESIP> mute$", start=since)
    st.far_hangs_up(since)


def waiting_call_answered_first_ended(st):
    since, far_events = st.far_calls()
    first = call_number(st, since, "the first call")
    st.press("send")
    st.far.wait_event("CALL_ESTABLISHED", since=far_events)
    st.wait_screen("IN PROGRESS...")
    since, far2_events, taken = st.mark(), st.far2.mark(), st.program.mark()
    st.far2.command("dial", st.near.uri)
    second = call_number(st, since, "the waiting call")
    st.wait_screen("Second Party")
    before = reinvites(st)
    st.press("send")  # answers the waiting call
    st.wait_command(f"set call {second} status inprogress", since=since)
    st.far2.wait_event("CALL_ESTABLISHED", since=far2_events)
    # baresip held the first call as it answered: the handset is told.
    st.wait_taken(f"CALL {first} STATUS LOCALHOLD", since=taken)
    st.wait_taken(f"CALL {second} STATUS INPROGRESS", since=taken)
    harness.wait_until(lambda: reinvites(st)[0] > before[0], timeout=15, what="the first call's hold at its far party")
    st.press("up")  # the first call
    since, far_events, far2_events = st.mark(), st.far.mark(), st.far2.mark()
    st.press("end")
    st.wait_command(f"set call {first} status finished", since=since)
    st.far.wait_event("CALL_CLOSED", since=far_events)
    st.wait_out(f"CALL {first} STATUS FINISHED", since=since)
    st.wait_screen("Second Party")
    assert st.far2.count_events("CALL_CLOSED", far2_events) == 0, "END on the first call ended the second"
    since = st.mark()
    st.far2.command("hangup")
    st.wait_out(f"CALL {second} STATUS FINISHED", since=since)
    st.bridge.assert_no_line(rf"^OUT: CALL {second} STATUS MISSED", start=0)
    st.wait_screen(IDLE)


def test():
    sip_stage.run("bridge-two-calls", (placed_second_call, next_call_is_heard, waiting_call_answered_first_ended),
                  second_far=True)


if __name__ == "__main__":
    harness.main(test)
