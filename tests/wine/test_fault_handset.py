"""Handset faults under Wine, against Tavelink.exe and the handset emulator:
acknowledgements lost, delayed and duplicated; an image refused for its CRC;
the handset pulled out in the middle of an image transfer and plugged in
again. After each fault the program keeps running, the handset ends in the
state the keys asked for (contrast level, loudspeaker), the screen comes back,
and a call still rings and is answered from the handset."""
import time

import harness
import handset_emu as he
import skype_sim


def wait_quiet(emu, quiet=1.5, timeout=60):
    """Waits until no command report and no image has arrived for `quiet` s."""
    deadline = time.monotonic() + timeout
    def snapshot():
        st = emu.state()
        return st["reports"], st["images"]
    last, since = snapshot(), time.monotonic()
    while time.monotonic() - since < quiet:
        assert time.monotonic() < deadline, f"the handset link never settled: {emu.state()}"
        time.sleep(0.2)
        now = snapshot()
        if now != last:
            last, since = now, time.monotonic()


def step_contrast(emu, program, key, want):
    he.wait_contrast_closed(program)
    emu.press(key)
    he.wait_until(lambda: emu.state()["contrast"] == want, timeout=20,
                  what=f"contrast {want} after {key}: {emu.state()}")


def toggle_speaker(emu):
    before = emu.state()["speaker"]
    emu.press("speaker")
    he.wait_until(lambda: emu.state()["speaker"] != before, timeout=20, what="loudspeaker switched")
    return 1 - before


def test():
    with harness.Session("fault-handset") as s:
        folder = s.install()
        emu = he.HandsetEmu.start(s, folder)
        sim = skype_sim.start(s, folder, attach="connected")
        program = s.run(folder / "Tavelink.exe", env=emu.library_env())
        program.wait_for_line(r"^TOTAL NO OF NAME = 12 $", timeout=120)
        # Keys pressed before the list is loaded only start the loading
        # again: the buddy-status pass asked and answered, and every answer
        # handled. (A quiet link says nothing here: the loading screen's
        # redraws send nothing while the picture stays the same.)
        he.wait_until(lambda: sum(1 for c in sim.log() if c.endswith(" buddystatus")) >= 12, timeout=90,
                      what="the buddy-status pass")
        he.wait_until(lambda: sim.client()["queued"] == 0, timeout=20, what="the simulator's answers delivered")
        sim.program_marker(program)
        wait_quiet(emu)
        contrast = emu.state()["contrast"]
        assert contrast > 0, emu.state()

        # ---- acknowledgements lost: the command is repeated until one arrives
        emu.ack("drop", 3)
        contrast += 3
        step_contrast(emu, program, "contrastup", contrast)
        wait_quiet(emu)
        assert emu.state()["acks_dropped"] >= 3, emu.state()

        # ---- acknowledgements late: keys overtake them
        emu.ack("delay", 400)
        contrast += 3
        step_contrast(emu, program, "contrastup", contrast)
        speaker = toggle_speaker(emu)
        contrast -= 3
        step_contrast(emu, program, "contrastdown", contrast)
        wait_quiet(emu)

        # ---- every acknowledgement twice: a surplus one is credited to the
        # next command awaiting one, and nothing is lost on the way
        emu.ack("duplicate")
        contrast += 3
        step_contrast(emu, program, "contrastup", contrast)
        speaker = toggle_speaker(emu)
        wait_quiet(emu)
        emu.ack("normal")
        contrast -= 3
        step_contrast(emu, program, "contrastdown", contrast)
        speaker = toggle_speaker(emu)
        wait_quiet(emu)
        st = emu.state()
        assert (st["contrast"], st["speaker"]) == (contrast, speaker), st

        # ---- an image refused for its CRC is sent again and taken
        failures, images = st["crc_failures"], st["images"]
        emu.reject_crc()
        emu.press("down")
        he.wait_until(lambda: emu.state()["crc_failures"] == failures + 1, timeout=20, what="CRC refused")
        assert emu.wait_image(20, after=images + 0) is not None
        emu.press("back")
        wait_quiet(emu)

        # ---- pulled out with an image in flight, plugged in again
        emu.ack("ignore", 6)
        images = emu.state()["images"]
        emu.press("down")
        he.wait_until(lambda: emu.state()["op_imagebegin"] > 0 and emu.state()["images"] > images,
                      timeout=20, what="image in flight")
        mark, emu_mark = program.mark(), emu.process.mark()
        emu.unplug()
        program.wait_for_line(r"^FRAME: event 3$", timeout=30, start=mark)
        # The program looks for the handset again while it is out.
        emu.process.wait_for_line(r"^HANDSETEMU: connection refused$", timeout=30, start=emu_mark)
        emu.ack("normal")
        emu.plug()
        program.wait_for_line(r"^FRAME: event 2$", timeout=30, start=mark)
        images = emu.state()["images"]
        assert emu.wait_image(30, after=images) is not None, emu.state()
        wait_quiet(emu)
        # The stored contrast is sent again on the new link.
        assert emu.state()["contrast"] == contrast, emu.state()
        # The key is handled before the call comes: a late "back" on the
        # incoming-call screen would refuse it.
        images = emu.state()["images"]
        emu.press("back")
        assert emu.wait_image(30, after=images) is not None, emu.state()
        wait_quiet(emu)

        # ---- the program still works end to end
        mark = program.mark()
        call = sim.incoming("li.wei")
        program.wait_for_line(r"^User <li\.wei> is Calling ! $", timeout=30, start=mark)
        emu.press("send")
        sim.wait_for_command(f"set call {call} status inprogress", timeout=20)
        sim.hangup(call)
        program.wait_for_line(r"^CALL STATUS = FINISHED$", timeout=20, start=mark)
        assert program.running()
        assert emu.state()["crc_failures"] == failures + 1, emu.state()


if __name__ == "__main__":
    harness.main(test)
