"""Skype faults under Wine, against Tavelink.exe, the Skype simulator and the
handset emulator:

- a window that is not Skype's sends WM_COPYDATA: refused (result 0), nothing
  of it reaches the model;
- Skype answers ERROR to every command for a while (and sends ERROR lines of
  its own): the program keeps running and a call still works afterwards;
- Skype answers nothing (its process is stopped; a send gives up after the
  transport's time-out): the program carries on meanwhile (the handset's
  backlight goes on with its keys and off after the idle time) and once
  Skype does;
- Skype.exe is killed during a call and started again: the program sees it
  go (tray state, disconnected), attaches to the new one when it announces
  its API, loads the contact list again and answers the next call.
Stored settings (registry values) are the same at the end."""
import os
import re
import signal

import harness
import handset_emu as he
import skype_sim

KEY = harness.PROGRAM_KEY


def ring_and_answer(sim, emu, program, handle="li.wei"):
    mark = program.mark()
    call = sim.incoming(handle)
    program.wait_for_line(rf"^User <{re.escape(handle)}> is Calling ! $", timeout=30, start=mark)
    emu.press("send")
    sim.wait_for_command(f"set call {call} status inprogress", timeout=20)
    program.wait_for_line(r"^CALL STATUS = INPROGRESS$", timeout=20, start=mark)
    return call, mark


def test():
    with harness.Session("fault-skype") as s:
        folder = s.install()
        s.reg_add(KEY, "Incoming_Ring", 1, "REG_DWORD")
        s.reg_add(KEY, "HotKey1", "Ctrl-Alt-F5")
        s.reg_add(KEY, "HotKey1Status", 1, "REG_DWORD")
        emu = he.HandsetEmu.start(s, folder)
        sim = skype_sim.start(s, folder, attach="connected")
        program = s.run(folder / "Tavelink.exe", env=emu.library_env())
        program.wait_for_line(r"^TOTAL NO OF NAME = 12 $", timeout=120)
        # Call lines are read once the whole list is in (names, then the
        # buddy statuses).
        sim.wait_for_command(re.compile(r" buddystatus$"), count=12, timeout=120)
        sim.program_marker(program)

        # ---- a stranger window
        mark = program.mark()
        assert sim.foreign("CALL 4711 STATUS RINGING") == 0
        assert sim.foreign("USERS evil.one") == 0
        end = sim.program_marker(program)
        program.assert_no_line(r"4711|evil\.one|^Call ID", start=mark, end=end)

        # ---- ERROR for every command, and ERROR lines out of the blue
        call, mark = ring_and_answer(sim, emu, program)
        mutes = re.compile(r"^set mute (on|off)$")
        for n in range(sim.count_matching(mutes) + 1, sim.count_matching(mutes) + 6):
            sim.error_next(9, "Something went wrong")
            emu.press("mute")
            sim.wait_for_command(mutes, count=n, timeout=20)  # the ERROR went to this one
        for n in (2, 7, 11, 91, 9999):
            sim.send(f"ERROR {n} Unexpected")
        sim.hangup(call)
        program.wait_for_line(r"^CALL STATUS = FINISHED$", timeout=20, start=mark)
        # An ERROR in place of the partner's handle ends the partner query
        # and shows the call-error screen ("INTERNAL ERROR"); the call that
        # rang out is then missed like any other, and the next call works.
        sim.program_marker(program)  # the ended call is handled
        mark = program.mark()
        sim.error_next(9, "Something went wrong")
        call = sim.incoming("tanaka.h")
        program.wait_for_line(r"^MODE is 12$", timeout=30, start=mark)
        assert ("ERROR 9 Something went wrong", 1) in sim.sent()
        sim.hangup(call)
        program.wait_for_line(r"^CALL STATUS = MISSED$", timeout=20, start=mark)
        emu.press("back")
        emu.key_marker(program)  # the missed call put away

        # ---- Skype answers nothing
        pid = sim.process.popen.pid
        os.kill(pid, signal.SIGSTOP)
        try:
            emu.press("down")
            emu.press("up")
            # The UI loop carries on: the keys light the backlight, and it
            # goes off again after the idle time.
            he.wait_until(lambda: emu.state()["backlight"] == 1, timeout=30, what="the backlight on")
            he.wait_until(lambda: emu.state()["backlight"] == 0, timeout=60,
                          what="the backlight off while Skype is stopped")
            assert program.running()
        finally:
            os.kill(pid, signal.SIGCONT)
        call, mark = ring_and_answer(sim, emu, program, "grace.p")

        # ---- Skype.exe killed during the call, then started again
        images = emu.state()["images"]
        mark = program.mark()
        sim.process.kill()
        sim.close()
        program.wait_for_line(r"^FRAME: event 6$", timeout=30, start=mark)
        program.wait_for_line(r"^TRAY: state=no-skype", timeout=30, start=mark)
        assert emu.wait_image(30, after=images) is not None  # the disconnected screen
        assert program.running()

        mark = program.mark()
        sim = skype_sim.start(s, folder, attach="connected")
        program.wait_for_line(r"^FRAME: event 7$", timeout=30, start=mark)
        # It announced its API as it started: the program attaches.
        sim.wait_for_command("protocol 5", timeout=60)
        sim.wait_for_command("search friends", timeout=60)
        program.wait_for_line(r"^TOTAL NO OF NAME = 12 $", timeout=120, start=mark)
        # Call lines are read once the whole list is in (names, then the
        # buddy statuses), as at the first start.
        sim.wait_for_command("get user grace.p buddystatus", timeout=120)
        sim.program_marker(program)  # its answer is in: the list is ready
        call, mark = ring_and_answer(sim, emu, program, "alice.w")
        sim.hangup(call)
        program.wait_for_line(r"^CALL STATUS = FINISHED$", timeout=20, start=mark)

        assert program.running()
        assert s.reg_query(KEY, "Incoming_Ring") == ("REG_DWORD", 1)
        assert s.reg_query(KEY, "HotKey1") == ("REG_SZ", "Ctrl-Alt-F5")
        assert s.reg_query(KEY, "HotKey1Status") == ("REG_DWORD", 1)


if __name__ == "__main__":
    harness.main(test)
