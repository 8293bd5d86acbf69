"""Tavelink.exe against a Skype that answers every command from inside the
send (the simulator's synchronous mode): the UI loop and the key handlers send
with StateLock held, so a window procedure that waited for the lock before
returning to Skype would hang both programs. The program must attach, load the
contact list, ring, answer and end a call as usual, and the simulator must
never have to give up on a delivery (no "OUT-FAILED")."""
import time

import harness
import handset_emu as he
import skype_sim


def test():
    with harness.Session("fault-sync-peer") as s:
        folder = s.install()
        emu = he.HandsetEmu.start(s, folder)
        sim = skype_sim.start(s, folder, attach="connected", args=["--sync"])
        program = s.run(folder / "Tavelink.exe", env=emu.library_env())

        started = time.monotonic()
        sim.wait_for_command("protocol 5", timeout=60)
        program.wait_for_line(r"^TOTAL NO OF NAME = 12 $", timeout=90)
        # The list is ready once the last of the twelve buddy-status answers
        # is parsed; call lines that come before are not read.
        harness.wait_until(lambda: len([c for c in sim.log() if c.endswith(" buddystatus")]) >= 12,
                           timeout=90, interval=0.2, what="the buddy-status pass")
        sim.program_marker(program)  # every answer is handled: the list is ready
        loaded = time.monotonic() - started
        assert sim.process.find_lines(r"^SYNC-REPLY: "), "the simulator answered nothing synchronously"

        mark = program.mark()
        call = sim.incoming("li.wei")
        sim.wait_for_command(f"get call {call} partner_dispname", timeout=20)
        program.wait_for_line(r"^User <li\.wei> is Calling ! $", timeout=20, start=mark)
        emu.press("send")
        sim.wait_for_command(f"set call {call} status inprogress", timeout=20)
        program.wait_for_line(r"^CALL STATUS = INPROGRESS$", timeout=20, start=mark)
        sim.hangup(call)
        program.wait_for_line(r"^CALL STATUS = FINISHED$", timeout=20, start=mark)

        failed = sim.process.find_lines(r"^OUT-FAILED: (.*)$")
        assert not failed, f"deliveries the simulator gave up on: {[m.group(1) for m in failed]}"
        assert all(result == 1 for _, result in sim.sent()), [x for x in sim.sent() if x[1] != 1]
        assert program.running(), "the program ended"
        print(f"contact list loaded {loaded:.1f} s after start with a synchronous Skype", flush=True)


if __name__ == "__main__":
    harness.main(test)
