"""Tavelink.exe itself against the Skype simulator and the handset emulator:
the program attaches after a pending answer and sends "protocol 5", loads
the contact list (search friends, names, statuses, buddy statuses), and an
incoming call's lines reach its model (trace lines), its partner is asked
for, and the handset's send key answers it. A refused attach shows the
program's "Connection refused" box and leaves it unattached until Skype
announces its API again."""
import re

import harness
import handset_emu as he
import skype_sim


def test():
    with harness.Session("skype-program") as s:
        folder = s.install()
        emu = he.HandsetEmu.start(s, folder)
        sim = skype_sim.start(s, folder, attach="pending,connected")
        program = s.run(folder / "Tavelink.exe", env=emu.library_env())
        program.wait_for_line(r"^Success to get the thread!$", timeout=60)

        program.wait_for_line(r"^!!! Pending authorization$", timeout=60)
        program.wait_for_line(r"^!!! Connected; to terminate issue #disconnect$", timeout=30)
        sim.wait_for_command("protocol 5", timeout=30)
        sim.wait_for_command("get connstatus", timeout=30)

        # The contact list: every friend's names and status, then one buddy
        # status query for each.
        sim.wait_for_command("search friends", timeout=60)
        log = sim.wait_for_command("get user grace.p buddystatus", timeout=90)
        for handle in ("alice.w", "li.wei", "tanaka.h", "grace.p"):
            for prop in ("fullname", "displayname", "onlinestatus", "buddystatus"):
                assert f"get user {handle} {prop}" in log, (handle, prop, log)
        assert "get user oscar.old fullname" not in log  # removed from the list: not a friend
        program.wait_for_line(r"^TOTAL NO OF NAME = 12 $", timeout=10)

        # An incoming call reaches the model.
        mark = program.mark()
        call = sim.incoming("li.wei")
        program.wait_for_line(rf"^Call ID\[0\] = <{call}>$", timeout=20, start=mark)
        program.wait_for_line(r"^CALL STATUS = RINGING$", timeout=20, start=mark)
        program.wait_for_line(r"^MODE is 3$", timeout=20, start=mark)
        sim.wait_for_command(f"get call {call} partner_handle", timeout=20)
        sim.wait_for_command(f"get call {call} partner_dispname", timeout=20)
        program.wait_for_line(r"^User <li\.wei> is Calling ! $", timeout=20, start=mark)

        # The handset's send key answers it.
        emu.press("send")
        sim.wait_for_command(f"set call {call} status inprogress", timeout=20)
        program.wait_for_line(r"^CALL STATUS = INPROGRESS$", timeout=20, start=mark)
        sim.hangup(call)
        program.wait_for_line(r"^CALL STATUS = FINISHED$", timeout=20, start=mark)
        assert all(result == 1 for _, result in sim.sent()), [x for x in sim.sent() if x[1] != 1]


def program_refused():
    with harness.Session("skype-program-refused") as s:
        folder = s.install()
        emu = he.HandsetEmu.start(s, folder)
        sim = skype_sim.start(s, folder, attach="refused")
        program = s.run(folder / "Tavelink.exe", env=emu.library_env())
        sim.process.wait_for_line(r"^ATTACH: 2 to ", timeout=60)
        boxes = s.wait_for_window(name="^Tavelink$", timeout=30)
        assert not program.find_lines(r"^!!! Connection refused$")
        s.xdotool("windowfocus", boxes[0], check=False)
        s.key("Return")
        program.wait_for_line(r"^!!! Connection refused$", timeout=20)
        assert sim.log() == []

        sim.set_attach("connected")
        sim.announce()
        program.wait_for_line(r"^!!! Try connect now \(API available\); issue #connect$", timeout=20)
        sim.wait_for_command("protocol 5", timeout=30)
        sim.wait_for_command("search friends", timeout=60)


def run():
    test()
    program_refused()


if __name__ == "__main__":
    harness.main(run)
