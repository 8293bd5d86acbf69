"""A Skype that is only slow: Tavelink.exe with the Skype simulator and the
handset emulator. A call rings and the send key answers it, but Skype is
busy (SLOW): it takes the command and carries it out only after longer than
a send waits. The send times out and drops the link; the program broadcasts
discover, which Skype answers "pending", and "connected" only later.

When Skype catches up it has still carried the answer out, and reports the
call in progress while the program is not attached again. That line comes
from the window the program was attached to, which still belongs to the same
process, so it is read: the call is timed and the talk screen shows it (the
simulator's own record of the delivery says the program took the line).
Once attached again, the hang-up from the handset reaches Skype and the call
ends on the handset."""
import harness
import story

SLOW_MS = 5000  # longer than the send's 3 s


def test():
    with harness.Session("skype-slow-answer") as s:
        stage = story.Stage(s).start(sim_args=("--attach-gap", "3000"))
        sim, emu, program = stage.sim, stage.emu, stage.program

        mark = program.mark()
        call = sim.incoming("li.wei")
        program.wait_for_line(r"^User <li\.wei> is Calling ! $", timeout=30, start=mark)
        stage.wait_screen("RINGING", what="the incoming-call screen")
        attaches = sim.count("protocol 5")

        # ---- Skype is busy with the answer; its send times out
        sim.set_attach("pending,connected")
        sim_mark = sim.process.mark()
        sim.slow(SLOW_MS)
        emu.press("send")
        sim.process.wait_for_line(rf"^SLOW: {SLOW_MS} ms: set call {call} status inprogress$", timeout=20,
                                  start=sim_mark)
        program.wait_for_line(r"^!!! Skype did not answer within 3000 ms; discover again$", timeout=15,
                              start=mark)

        # ---- Skype catches up: the answer is carried out, and its report read
        sim.process.wait_for_line(r"^SLOW-END$", timeout=30, start=sim_mark)
        line = f"CALL {call} STATUS INPROGRESS"
        harness.wait_until(lambda: any(l == line for l, _ in sim.sent()), timeout=20, what=f"{line} delivered")
        program.wait_for_line(r"^CALL STATUS = INPROGRESS$", timeout=20, start=mark)
        assert [r for l, r in sim.sent() if l == line] == [1], sim.sent()
        # It came before the program was attached again.
        assert sim.count("protocol 5") == attaches, sim.log()
        stage.wait_screen("IN PROGRESS", what="the talk screen")

        # ---- attached again: the hang-up reaches Skype and ends the call
        sim.wait_for_command("protocol 5", count=attaches + 1, timeout=20)
        sim.program_marker(program)
        index = len(sim.log())
        emu.press("end")
        stage.wait_command(f"set call {call} status finished", since=index, timeout=20)
        program.wait_for_line(r"^CALL STATUS = FINISHED$", timeout=20, start=mark)
        assert program.running()


if __name__ == "__main__":
    harness.main(test)
