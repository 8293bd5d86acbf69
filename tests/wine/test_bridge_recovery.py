"""The SIP bridge when baresip comes and goes, and presence, with real SIP
(sip_stage.py):

- the far party's presence, as the near agent's presence module learns it
  from the far agent (peer to peer, no registrar), shows on the handset's
  contact list: Online, then Offline again;
- baresip, killed in the middle of a call: the handset shows the call ended
  (the bridge ends it as FAILED and reports CONNSTATUS OFFLINE); the test
  starts baresip again on the same ports; the bridge connects again,
  Tavelink loads the contacts again, and the next call rings and is
  answered."""
import handset_emu as he
import harness
import sip_stage
from sip_stage import CONTACTS, FAR_USER, IDLE
from test_story_calls import without_clock


def settled_picture(st):
    """The LCD once the handset shows a picture drawn after now: the first
    redraw's check value (its "LCD:" trace line; the list redraws every
    second). A redraw of what the handset shows already sends nothing, so
    waiting for one more image could wait for ever."""
    mark = st.program.mark()
    crc = int(st.program.wait_for_line(r"^LCD: ([0-9A-F]{4}) ", timeout=30, start=mark).group(1), 16)
    picture = harness.wait_until(lambda: (lambda p: p if he.crc16(p) == crc else None)(st.emu.picture()),
                                 timeout=30, interval=0.1, what=f"the handset showing picture {crc:04X}")
    return without_clock(picture)


def presence_on_the_list(st):
    st.press("ok")
    st.wait_screen("Far Party")
    before = settled_picture(st)  # the far agent has published nothing yet
    since = st.mark()
    st.far.command("presence_online")
    st.wait_out(f"USER {FAR_USER} ONLINESTATUS ONLINE", since=since, timeout=30)
    online = harness.wait_until(lambda: without_clock(st.picture()) != before and without_clock(st.picture()),
                                timeout=15, what="the contact list showing Far Party online")
    since = st.mark()
    st.far.command("presence_offline")
    st.wait_out(f"USER {FAR_USER} ONLINESTATUS OFFLINE", since=since, timeout=30)
    harness.wait_until(lambda: without_clock(st.picture()) != online, timeout=15,
                       what="the contact list showing Far Party offline")
    st.press("end")
    st.wait_screen(IDLE)


def answered_call(st):
    since, far_events = st.far_calls()
    st.press("send")
    st.far.wait_event("CALL_ESTABLISHED", since=far_events)
    st.wait_screen("IN PROGRESS...")
    return since, far_events


def baresip_killed_mid_call(st):
    since, far_events = answered_call(st)
    program_mark = st.program.mark()
    st.near.stop(kill=True)
    st.bridge.wait_for_line(r"^BARESIP: gone", start=since)
    st.wait_out(r"CALL \d+ STATUS FAILED", since=since)
    st.wait_out("CONNSTATUS OFFLINE", since=since)
    harness.wait_until(lambda: "IN PROGRESS..." not in st.screen_text(), timeout=20,
                       what="the call gone from the handset")
    st.far.command("hangup")  # its peer vanished without a BYE
    # Started again by the test, on the same ports.
    back = st.mark()
    st.near.launch()
    st.near.sock.close()
    st.bridge.wait_for_line(r"^BARESIP: connected", start=back, timeout=30)
    st.wait_out("CONNSTATUS ONLINE", since=back, timeout=30)
    st.program.wait_for_line(rf"^TOTAL NO OF NAME = {CONTACTS} $", timeout=120, start=program_mark)
    st.wait_screen(IDLE, timeout=60)
    # And the next call works.
    since, _ = answered_call(st)
    st.far_hangs_up(since)


def test():
    sip_stage.run("bridge-recovery", (presence_on_the_list, baresip_killed_mid_call))


if __name__ == "__main__":
    harness.main(test)
