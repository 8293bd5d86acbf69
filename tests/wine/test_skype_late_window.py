"""The UI loop's first discover broadcast waits for ApiWindow: Tavelink.exe
with the handset emulator (so the UI loop starts at once) and the Skype
simulator, while SkypeApiThread is held back for 4 s before it creates its
window (the test hook TAVELINK_TEST_API_WINDOW_DELAY_MS). The broadcast must
name the window (never "from 0x0"), and the program must attach and load the
contact list without any key being pressed."""
import harness
import handset_emu as he
import skype_sim


def test():
    with harness.Session("skype-late-window") as s:
        folder = s.install()
        emu = he.HandsetEmu.start(s, folder)
        sim = skype_sim.start(s, folder, attach="connected")
        env = dict(emu.library_env(), TAVELINK_TEST_API_WINDOW_DELAY_MS="4000")
        program = harness.start_tavelink(s, folder, env=env)
        program.wait_for_line(r"^!!! LOOP$", timeout=60)
        program.wait_for_line(r"^Success to get the thread!$", timeout=60)
        lines = program.output.split("\n")
        assert lines.index("!!! LOOP") < lines.index("Success to get the thread!"), \
            "the UI loop did not start before the API window existed"

        sim.wait_for_command("protocol 5", timeout=60)
        program.wait_for_line(r"^TOTAL NO OF NAME = 12 $", timeout=120)
        discovers = [m.group(1) for m in sim.process.find_lines(r"^DISCOVER: from (0x[0-9a-f]+) code \d+$")]
        assert discovers and "0x0" not in discovers, discovers


if __name__ == "__main__":
    harness.main(test)
