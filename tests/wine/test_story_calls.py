"""The calling stories, through Tavelink.exe, the handset emulator and the
Skype simulator under Wine, one after another on one running system:

- an incoming call rings, is answered with Send and ended with End;
- an incoming call is refused with Back: Skype is told to end it and the
  caller gets the polite chat message;
- a missed call shows on the idle screen, is found in the missed list and
  called back from there;
- a number is typed, corrected with Back and dialled;
- a contact is found by its letter in the contact list and called;
- two calls: the second answered, one held and resumed, both joined into a
  conference and both ended.

Each story checks what the user sees (the LCD, read off the emulator's
picture) and what Skype was told (the simulator's command log)."""
import harness
import story

POLITE = "Sorry, I am not available. I will call you back later"
IDLE = "Skype Phone"


def without_clock(picture):
    """The picture with the clock (status line, columns 80..127) blanked, so
    that two pictures compare across a minute's change."""
    out = bytearray(picture)
    for page in (0, 1):
        out[page * 128 + 80:page * 128 + 128] = bytes(48)
    return bytes(out)


def no_calls_left(st):
    live = [c for c in st.sim.calls() if c["status"] in ("RINGING", "INPROGRESS", "ONHOLD", "LOCALHOLD",
                                                        "REMOTEHOLD", "ROUTING")]
    assert not live, live


def incoming_answered_and_ended(st):
    since = len(st.sim.log())
    call = st.sim.incoming("li.wei")
    # The caller's display name, in Chinese, and the ringing status.
    st.wait_screen("小李")
    st.wait_screen("RINGING")
    st.wait_command(f"get call {call} partner_dispname", since=since)
    assert st.tray()[0] == "connected"
    st.press("send")
    st.wait_command(f"set call {call} status inprogress", since=since)
    st.wait_screen("IN PROGRESS...")
    st.wait_screen("00:02", timeout=15)  # the call time counts
    assert st.reader.contains(st.picture(), "小李")
    st.press("end")
    st.wait_command(f"set call {call} status finished", since=since)
    st.wait_call_status(call, "FINISHED")
    st.wait_screen(IDLE)
    no_calls_left(st)


def refused(st):
    since = len(st.sim.log())
    call = st.sim.incoming("wang.fang")
    st.wait_screen("王芳")
    st.press("back")
    log = st.wait_command(f"set call {call} status finished", since=since)
    assert f"set call {call} status inprogress" not in log, log
    st.wait_call_status(call, "REFUSED")
    st.wait_command(f"message wang.fang {POLITE}", since=since)
    harness.wait_until(lambda: any(m[0] == "wang.fang" and POLITE in m[1] for m in st.sim.messages()),
                       timeout=10, what="the chat message at the simulator")
    st.wait_screen(IDLE)
    assert not st.reader.contains(st.picture(), "Missed Call")  # refused is not missed


def missed_then_called_back(st):
    since = len(st.sim.log())
    call = st.sim.incoming("bob_m")
    st.wait_screen("Bobby")
    st.sim.hangup(call)  # the caller gives up before anyone answers
    st.wait_call_status(call, "MISSED")
    st.wait_screen("1 Missed Call")
    st.press("back")
    st.wait_screen("(1)Bobby")
    back_since = len(st.sim.log())
    st.press("send")
    log = st.wait_command("call bob_m", since=back_since)
    assert [c for c in log if c.startswith("call ")] == ["call bob_m"], log
    st.wait_screen("Bobby")
    st.wait_screen("RINGING")
    placed = [c for c in st.sim.calls() if c["partner"] == "bob_m" and not c["incoming"]]
    assert placed, st.sim.calls()
    st.sim.answer(placed[-1]["id"])
    st.wait_screen("IN PROGRESS...")
    st.press("end")
    st.wait_command(f"set call {placed[-1]['id']} status finished", since=since)
    # The missed call has been seen: the idle screen no longer counts it.
    st.wait_screen(IDLE)
    assert not st.reader.contains(st.picture(), "Missed Call"), st.screen_text()


def typed_corrected_dialled(st):
    since = len(st.sim.log())
    st.press("0", "2", "0", "7", "9")  # a slip: 9 instead of 8
    st.wait_screen("02079")
    st.press("back")
    st.wait_screen(lambda t: t.split("\n")[1].startswith("0207 "), what="the last digit deleted")
    st.press("8")
    st.wait_screen("02078")
    st.press("send")
    log = st.wait_command("call 02078", since=since)
    assert not [c for c in log if c.startswith("call ") and c != "call 02078"], log
    st.wait_screen("RINGING")
    assert st.reader.contains(st.picture(), "02078")
    placed = [c for c in st.sim.calls() if c["partner"] == "02078"]
    st.sim.answer(placed[-1]["id"])
    st.wait_screen("IN PROGRESS...")
    st.press("end")
    st.wait_command(f"set call {placed[-1]['id']} status finished", since=since)
    st.wait_screen(IDLE)


def contact_by_letter(st):
    since = len(st.sim.log())
    st.press("ok")
    st.wait_screen("Alice Walker")
    st.press("4")  # g: the first name from g on
    picture = st.wait_screen(lambda t: t.split("\n")[2].endswith("Grace Park    "),
                             what="Grace Park under the cursor (the middle line)")
    assert st.reader.line(picture, 3).strip().endswith("たなか"), st.reader.text(picture)
    st.press("send")
    log = st.wait_command("call grace.p", since=since)
    assert [c for c in log if c.startswith("call ")] == ["call grace.p"], log
    st.wait_screen("Grace Park")
    st.wait_screen("RINGING")
    placed = [c for c in st.sim.calls() if c["partner"] == "grace.p"][-1]["id"]
    # Grace does not answer; the user gives up.
    st.press("end")
    st.wait_command(f"set call {placed} status finished", since=since)
    st.wait_call_status(placed, "CANCELLED")
    st.wait_screen(IDLE)


def two_calls_conference(st):
    since = len(st.sim.log())
    first = st.sim.incoming("alice.w")
    st.wait_screen("Alice Walker")
    st.press("send")
    st.wait_command(f"set call {first} status inprogress", since=since)
    st.wait_screen("IN PROGRESS...")

    second = st.sim.incoming("dave-k")
    both = st.wait_screen(lambda t: "Alice Walker" in t and "David King" in t, what="both callers")
    st.press("send")  # answers the waiting call
    st.wait_command(f"set call {second} status inprogress", since=since)
    st.wait_call_status(second, "INPROGRESS")
    talking = st.wait_screen(lambda t: "Alice Walker" in t and "David King" in t, what="two calls")

    # Send holds the selected call (the newer one) and resumes it; the
    # picture shows the hold and goes back to what it was. What it was is
    # taken once every line Skype sent about the two calls has been handled
    # and drawn: the answer's status lines may still be on their way.
    before = without_clock(st.fresh_picture())
    st.press("send")
    st.wait_command(f"set call {second} status onhold", since=since)
    st.wait_call_status(second, "LOCALHOLD")
    harness.wait_until(lambda: without_clock(st.picture()) != before, timeout=10, what="the held call shown")
    mark = len(st.sim.log())
    st.press("send")
    st.wait_command(f"set call {second} status inprogress", since=mark)
    st.wait_call_status(second, "INPROGRESS")
    harness.wait_until(lambda: without_clock(st.picture()) == before, timeout=10,
                       what="the call shown as resumed")

    # OK joins them; End ends both.
    st.press("ok")
    st.wait_command(f"set call {first} JOIN_CONFERENCE {second}", since=since)
    harness.wait_until(lambda: all(c["conf"] for c in st.sim.calls() if c["id"] in (first, second)),
                       timeout=10, what="both calls in one conference")
    conference = st.wait_screen(lambda t: "Alice Walker" in t and "David King" in t, what="the conference")
    st.press("end")
    log = st.wait_command(f"set call {second} status finished", since=since)
    assert f"set call {first} status finished" in log, log
    st.wait_call_status(first, "FINISHED")
    st.wait_call_status(second, "FINISHED")
    st.wait_screen(IDLE)
    no_calls_left(st)
    assert both and talking and conference


def test():
    with harness.Session("story-calls") as s:
        st = story.Stage(s).start()
        for one in (incoming_answered_and_ended, refused, missed_then_called_back,
                    typed_corrected_dialled, contact_by_letter, two_calls_conference):
            print(f"story: {one.__name__}", flush=True)
            one(st)
        assert all(result == 1 for _, result in st.sim.sent()), [x for x in st.sim.sent() if x[1] != 1]
        assert st.program.running()


if __name__ == "__main__":
    harness.main(test)
