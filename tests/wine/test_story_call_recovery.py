"""Calls that Skype has while the program was not reading its call lines
come to the handset, through Tavelink.exe, the handset emulator and the
Skype simulator under Wine, with a contact book of 300 friends (loading it
takes a few seconds, and call lines are not read meanwhile):

- a call starts ringing while the list loads: once it is loaded the handset
  rings with the caller's name, and its send key answers the call;
- Skype's user goes offline, a key on the handset resets its interface, and
  a call rings just after the reset, with the log-in right behind it: the
  list loads again, the call rings on the handset and is answered from it
  (before, the partner query that the ring started held the loading back
  for good, on the loading screen)."""
import harness
import story

FRIENDS = 300
CALLER, CALLER_NAME = "ringo", "Ringo Starr"


def contact_book(path):
    lines = [f"{CALLER}\t{CALLER_NAME}\t{CALLER_NAME}\tONLINE\t3"]
    lines += [f"friend{i:03d}\tFriend {i:03d}\t\t{'ONLINE' if i % 2 else 'AWAY'}\t3" for i in range(FRIENDS - 1)]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path


def answered_and_ended(st, call, since):
    st.press("send")
    st.wait_command(f"set call {call} status inprogress", since=since)
    st.wait_screen("IN PROGRESS...")
    st.sim.hangup(call)
    st.wait_call_status(call, "FINISHED")
    st.wait_screen("Skype Phone")


def ring_while_loading(st):
    st.start(wait_idle=False)
    st.program.wait_for_line(rf"^TOTAL NO OF NAME = {FRIENDS} $", timeout=120)
    call = st.sim.incoming(CALLER)
    # The ring came while the names were still being asked for.
    assert not any(c.endswith(" buddystatus") for c in st.sim.log()), "the list was loaded before the ring"
    st.wait_loaded(idle=lambda t: CALLER_NAME in t)
    st.wait_screen("RINGING")
    st.program.wait_for_line(rf"^RECOVERED CALL {call} INCOMING_P2P RINGING 0 s$")
    answered_and_ended(st, call, since=0)


def ring_just_after_a_reset(st):
    st.sim.user_status("OFFLINE")
    st.wait_screen("SKYPE Disconncte", timeout=30)
    mark, since = st.mark()
    st.press("1")  # Skype is not online: the key resets the handset's interface
    st.wait_command("protocol 5", since=since)
    st.wait_command("get userstatus", since=since + st.sim.log()[since:].index("protocol 5"))
    st.sim.program_marker(st.program)  # the reset and Skype's "offline" answer are handled
    call = st.sim.incoming(CALLER)
    st.sim.user_status("ONLINE")  # the log-in right behind the ring starts the loading
    st.wait_loaded(start=mark, since=since, idle=lambda t: CALLER_NAME in t)
    st.wait_screen("RINGING")
    answered_and_ended(st, call, since=since)


def test():
    with harness.Session("story-call-recovery") as s:
        st = story.Stage(s, contacts=contact_book(s.root / "friends.txt"), friends=FRIENDS)
        print("story: a call rings while 300 contacts load", flush=True)
        ring_while_loading(st)
        print("story: a call rings just after a reset", flush=True)
        ring_just_after_a_reset(st)
        assert st.program.running()


if __name__ == "__main__":
    harness.main(test)
