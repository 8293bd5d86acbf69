"""Recovery stories through Tavelink.exe, the handset emulator and the
Skype simulator under Wine:

- the handset is pulled out in the middle of a call and put back: the tray
  shows the missing handset, Skype's sound goes back to the Windows devices
  and the call goes on in Skype; once the handset is back it starts afresh
  (the contacts are loaded again), shows the call that went on meanwhile
  again, with its partner and its running time, and hangs it up; the next
  call works;
- Skype.exe quits and starts again: the tray shows Skype missing, the LCD
  says Skype is disconnected; the new Skype is attached again, the contacts
  are loaded again, and a call rings on the handset as before."""
import re

import harness
import story


def unplugged_mid_call(st):
    since = len(st.sim.log())
    call = st.sim.incoming("frank.l")
    st.wait_screen("frank.l")
    st.press("send")
    st.wait_command(f"set call {call} status inprogress", since=since)
    st.wait_screen("IN PROGRESS...")

    mark = st.program.mark()
    unplugged_at = len(st.sim.log())
    st.emu.unplug()
    st.program.wait_for_line(r"^KELVARO: handset gone$", timeout=30, start=mark)
    st.program.wait_for_line(r"^TRAY: state=no-handset icon=133 tip=Skype Disconnected$", timeout=30,
                             start=mark)
    # Skype's sound goes back to the Windows devices; the call goes on.
    st.wait_command(re.compile(r"^set audio_out"), since=unplugged_at)
    harness.frame_marker(st.s, st.folder, st.program)  # the handset's loss is handled
    assert st.call_status(call) == "INPROGRESS", st.sim.calls()
    assert f"set call {call} status finished" not in st.sim.log()[since:]

    mark, log_mark = st.mark()
    images = st.emu.state()["images"]
    st.emu.plug()
    st.program.wait_for_line(r"^KELVARO: handset opened$", timeout=30, start=mark)
    st.program.wait_for_line(r"^TRAY: state=connected icon=128 tip=RovozAvuvu Connected$", timeout=30,
                             start=mark)
    # The handset starts afresh: new pictures, the contacts loaded again.
    # Then it asks Skype for its calls and shows the one still up, with its
    # time counted from Skype's duration, and its end key ends it.
    assert st.emu.wait_image(30, after=images) is not None
    st.wait_loaded(start=mark, since=log_mark, idle=lambda t: "frank.l" in t and "IN PROGRESS..." in t)
    st.program.wait_for_line(rf"^RECOVERED CALL {call} INCOMING_P2P INPROGRESS \d+ s$", start=mark)
    assert f"get call {call} duration" in st.sim.log()[log_mark:]
    assert st.call_status(call) == "INPROGRESS", st.sim.calls()
    st.press("end")
    st.wait_command(f"set call {call} status finished", since=log_mark)
    st.wait_call_status(call, "FINISHED")
    st.wait_screen("Skype Phone")

    # Calls work as before.
    since = len(st.sim.log())
    again = st.sim.incoming("frank.l")
    st.wait_screen("frank.l")
    st.press("send")
    st.wait_command(f"set call {again} status inprogress", since=since)
    st.wait_screen("IN PROGRESS...")
    st.press("end")
    st.wait_command(f"set call {again} status finished", since=since)
    st.wait_call_status(again, "FINISHED")
    st.wait_screen("Skype Phone")


def skype_restarted(st):
    mark = st.program.mark()
    st.sim.quit()
    st.sim.process.wait(30)
    st.program.wait_for_line(r"^TRAY: state=no-skype icon=134 tip=Skype Not Execute$", timeout=30, start=mark)
    st.wait_screen("SKYPE Disconncte", timeout=30)  # 17 characters: the line shows 16

    mark = st.program.mark()
    sim = st.start_skype()
    st.program.wait_for_line(r"^TRAY: state=connected icon=128 tip=RovozAvuvu Connected$", timeout=30,
                             start=mark)
    sim.wait_attached(60)  # it announced its API as it started
    sim.wait_for_command("protocol 5", timeout=30)
    sim.wait_for_command("search friends", timeout=60)
    st.wait_loaded(start=mark)

    call = sim.incoming("zhang.min")
    st.wait_screen("張敏")
    st.wait_screen("RINGING")
    st.press("send")
    sim.wait_for_command(f"set call {call} status inprogress", timeout=20)
    st.wait_screen("IN PROGRESS...")
    sim.hangup(call)
    st.wait_screen("Skype Phone")


def test():
    with harness.Session("story-recovery") as s:
        st = story.Stage(s).start()
        print("story: handset unplugged mid-call", flush=True)
        unplugged_mid_call(st)
        print("story: Skype quit and restarted", flush=True)
        skype_restarted(st)
        assert st.program.running()


if __name__ == "__main__":
    harness.main(test)
