"""A Skype that hangs mid-call: Tavelink.exe with the Skype simulator and the
handset emulator. The simulator's window thread stops answering for a minute
(HANG) while a call is in progress, and a handset key sends a command to it
with StateLock held. The send gives up after the transport's time-out, so:

- within the time-out plus a few seconds the handset's keys redraw the
  screen again (the tones typed show on the talk screen);
- when Skype answers again, the program attaches again (the discover message
  it broadcast when the send failed is answered) and the next command from
  the handset reaches Skype;
- during a second hang, the tray menu's Exit ends the program with status 0
  within the time-out plus a few seconds."""
import re
import time

import harness
import story

SEND_TIMEOUT = 3.0   # kSkypeSendTimeoutMs
SLACK = 6.0          # a loaded machine's Wine: the key's way in, a redraw of 66 reports


def test():
    with harness.Session("fault-skype-hang") as s:
        stage = story.Stage(s).start()
        sim, emu, program = stage.sim, stage.emu, stage.program

        mark = program.mark()
        call = sim.incoming("li.wei")
        program.wait_for_line(r"^User <li\.wei> is Calling ! $", timeout=30, start=mark)
        emu.press("send")
        sim.wait_for_command(f"set call {call} status inprogress", timeout=20)
        program.wait_for_line(r"^CALL STATUS = INPROGRESS$", timeout=20, start=mark)
        stage.wait_screen("IN PROGRESS", what="the talk screen")
        attaches = sim.count("protocol 5")

        # ---- Skype hangs for a minute in the middle of the call
        mark, sim_mark = program.mark(), sim.process.mark()
        sim.hang(60000)
        sim.process.wait_for_line(r"^HANG: 60000 ms$", timeout=10, start=sim_mark)
        hung_at = time.monotonic()
        emu.press("5")  # a DTMF tone: sent to the hung Skype from the key handler, lock held
        program.wait_for_line(rf"^SENDMESSAGE: set call {call} DTMF 5$", timeout=10, start=mark)
        # The talk screen shows the tone once the key handler is through.
        stage.wait_screen(re.compile(r"(?m)^[^:\n]*5 *$"), timeout=SEND_TIMEOUT + SLACK,
                          what="the tone on the talk screen")
        redrawn = time.monotonic() - hung_at
        emu.press("7")  # the link is down now: dropped at once, and drawn
        stage.wait_screen(re.compile(r"(?m)^[^:\n]*57 *$"), timeout=SLACK, what="the next tone on the talk screen")
        program.wait_for_line(r"^!!! Skype did not answer within 3000 ms; discover again$", timeout=5,
                              start=mark)
        assert program.running()

        # ---- Skype answers again: the program attaches again
        sim.process.wait_for_line(r"^HANG-END$", timeout=90, start=sim_mark)
        resumed = time.monotonic()
        sim.process.wait_for_line(r"^DISCOVER: from 0x[0-9a-f]*[1-9a-f][0-9a-f]* code 0$", timeout=20,
                                  start=sim_mark)
        sim.wait_for_command("protocol 5", count=attaches + 1, timeout=20)
        reattached = time.monotonic() - resumed
        index = len(sim.log())
        sim.program_marker(program)  # the attach's replies are handled
        emu.press("end")
        stage.wait_command(f"set call {call} status finished", since=index, timeout=20)
        program.wait_for_line(r"^CALL STATUS = FINISHED$", timeout=20, start=mark)

        # ---- a second hang: Exit still ends the program at once
        sim.program_marker(program)  # the ended call is handled
        mark, sim_mark = program.mark(), sim.process.mark()
        sim.hang(40000)
        sim.process.wait_for_line(r"^HANG: 40000 ms$", timeout=10, start=sim_mark)
        emu.press("mute")  # "set mute on" to the hung Skype, lock held
        program.wait_for_line(r"^SENDMESSAGE: set mute (on|off)$", timeout=10, start=mark)
        asked = time.monotonic()
        rc = harness.exit_tavelink(s, stage.folder, program, timeout=SEND_TIMEOUT + SLACK + 10)
        exited = time.monotonic() - asked
        assert rc == 0, f"exit status {rc}"
        assert exited < SEND_TIMEOUT + SLACK + 2, f"Exit took {exited:.1f} s"
        assert not sim.process.find_lines(r"^HANG-END$", start=sim_mark), "the program waited for Skype"
        print(f"screen redrawn {redrawn:.1f} s into the hang; attached again {reattached:.1f} s after it; "
              f"Exit took {exited:.1f} s during the second hang", flush=True)


if __name__ == "__main__":
    harness.main(test)
