"""Call lines from the Skype simulator reach the program's model through the
real transport: an incoming call rings, its partner is asked for and named,
it is answered, held by either side and ended; a placed call routes, rings
and is answered; a refused caller gets the chat message; a call that rang
out is missed; an ERROR reply lands in the call's status line."""
import harness
import skype_sim

SORRY = "Sorry, I am not available. I will call you back later"


def test():
    with harness.Session("skype-calls") as s:
        folder = s.install()
        sim, host = skype_sim.attached_pair(s, folder)
        host.ready()

        # ---- incoming call, answered here, held, ended by the partner
        mark = host.process.mark()
        call = sim.incoming("li.wei")
        host.process.wait_for_line(rf"^Call ID\[0\] = <{call}>$", start=mark)
        host.process.wait_for_line(r"^CALL STATUS = RINGING$", start=mark)
        host.process.wait_for_line(r"^MODE is 3$", start=mark)
        state = host.dump()
        assert state["call_count"] == 1 and state["ui_state"] == 3 and state["incoming_ringing"] == 1, state
        assert state["new_call_info_due"] == 1, state

        # The partner query the UI loop sends for a new call.
        host.send(f"get call {call} partner_handle", locked=True)
        host.send(f"get call {call} partner_dispname", locked=True)
        host.process.wait_for_line(r"^User <li\.wei> is Calling ! $", start=mark)
        state = host.wait_dump(lambda d: d["new_call_info_due"] == 0, what="partner named")
        assert state["calls"][0]["handle"] == "li.wei" and state["calls"][0]["name"] == "小李", state

        host.send(f"set call {call} status inprogress", locked=True)
        state = host.wait_dump(lambda d: d["ui_state"] == 4, what="call answered")
        assert state["received"] == 1 and state["incoming_ringing"] == 0, state

        sim.hold(call)
        host.wait_dump(lambda d: d["calls"][0]["hold"] == 2, what="REMOTEHOLD read")
        sim.resume(call)
        host.wait_dump(lambda d: d["calls"][0]["hold"] == 0, what="resumed by the partner")
        host.send(f"set call {call} status onhold", locked=True)
        # Skype reports ONHOLD, then LOCALHOLD; both mark the call held here.
        host.wait_dump(lambda d: d["calls"][0]["hold"] == 1 and d["calls"][0]["status"] == "LOCALHOLD",
                       what="held here")
        host.send(f"set call {call} status inprogress", locked=True)
        host.wait_dump(lambda d: d["calls"][0]["hold"] == 0 and d["calls"][0]["status"] == "INPROGRESS",
                       what="resumed here")
        assert host.dump()["received"] == 1  # resuming is not answering

        sim.hangup(call)
        state = host.wait_dump(lambda d: d["call_count"] == 0, what="call ended")
        assert state["ui_state"] == 1 and state["mic_on"] == 1, state

        # ---- a placed call: routing, ringing at the partner, answered
        mark = host.process.mark()
        host.send("call tanaka.h", locked=True)
        host.process.wait_for_line(r"^CALL STATUS = ROUTING$", start=mark)
        host.process.wait_for_line(r"^CALL STATUS = RINGING$", start=mark)
        state = host.dump()
        assert state["ui_state"] == 13 and state["incoming_ringing"] == 0, state
        placed = state["calls"][0]["id"]
        sim.answer(placed)
        host.wait_dump(lambda d: d["ui_state"] == 4, what="placed call answered")
        host.send(f"set call {placed} DTMF 5", locked=True)
        sim.wait_for_command(f"set call {placed} DTMF 5")
        host.send(f"set call {placed} status finished", locked=True)
        host.wait_dump(lambda d: d["call_count"] == 0 and d["ui_state"] == 1, what="placed call ended")

        # ---- refused here: Skype says REFUSED, the caller gets the message
        call = sim.incoming("bob_m")
        host.wait_dump(lambda d: d["ui_state"] == 3, what="second incoming call")
        host.send(f"get call {call} partner_handle", locked=True)
        host.send(f"get call {call} partner_dispname", locked=True)
        host.wait_dump(lambda d: d["new_call_info_due"] == 0, what="partner named")
        host.send(f"set call {call} status finished", locked=True)
        sim.wait_for_command(f"message bob_m {SORRY}")
        assert ("bob_m", SORRY) in sim.messages()
        host.wait_dump(lambda d: d["call_count"] == 0, what="refused call gone")

        # ---- rang out: a missed call
        call = sim.incoming("carol.d")
        host.wait_dump(lambda d: d["ui_state"] == 3, what="third incoming call")
        sim.hangup(call)
        state = host.wait_dump(lambda d: d["call_count"] == 0, what="missed call gone")
        assert state["missed"] == 1 and state["ui_state"] == 1, state

        # ---- an ERROR reply for a scripted command
        sim.error_next(92, "CALL: Invalid PSTN number")
        host.send("call +4930abc", locked=True)
        host.wait_dump(lambda d: d["ui_state"] == 12, what="ERROR 92 read")


if __name__ == "__main__":
    harness.main(test)
