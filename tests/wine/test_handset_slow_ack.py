"""A handset slower to answer than a loop pass, behind the emulator
library's modelled link of 1 ms a report (TAVELINK_HANDSET_REPORT_US=1000):
with every acknowledgement 0, 2, 5 and 20 ms late, each picture goes to the
handset once, and no report goes out before the answer to the one before it
has left the handset. The emulator's counters show both: `repeats` (a
report it had acknowledged, sent again: its second answer would be one too
many) and `ahead` (a report sent while an earlier one's answer was still on
its way: the program took another answer for that one's). The pictures are
driven as the throughput measurement drives them: Skype keeps renaming the
contact under the cursor, a rename always queued, so every picture differs
from the one before and a repeat is never a picture asked for twice."""
import threading
import time

import harness
import handset_emu as he
import skype_sim


def book(path, count):
    lines = [f"f{i:04d}\tFriend {i:04d}\tFriend {i:04d}\tONLINE\t3" for i in range(count)]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def test():
    with harness.Session("handset-slow-ack") as s:
        folder = s.install()
        if not (folder / "tools" / "HandsetEmu.exe").exists():
            harness.cannot_run("no handset emulator in the build")
        emu = he.HandsetEmu.start(s, folder, ["--headless"])
        contacts = s.root / "book.txt"
        book(contacts, 6)
        sim = skype_sim.start(s, folder, contacts=contacts, attach="connected")
        env = dict(emu.library_env(), TAVELINK_HANDSET_REPORT_US="1000")
        program = s.run(folder / "Tavelink.exe", env=env)
        program.wait_for_line(r"^TOTAL NO OF NAME = 6 $", timeout=120)
        he.wait_until(lambda: sim.client()["queued"] == 0 and sum(
            1 for c in sim.log() if c.endswith(" buddystatus")) >= 6, timeout=60, what="the list loaded")
        # Every answer handled: a key pressed while the list is not ready only
        # starts the loading again, and renames are not read while it loads.
        sim.program_marker(program)
        mark = program.mark()
        images = emu.state()["images"]
        emu.press("down")  # the contact list
        program.wait_for_line(r"^LCD: [0-9A-F]{4} sent UI_CONTACTS$", timeout=20, start=mark)
        assert emu.wait_image(20, after=images) is not None, emu.state()

        renames = [0]
        stop = threading.Event()

        def rename():
            while not stop.is_set():
                if sim.client()["queued"] < 3:
                    sim.send(f"USER f0000 FULLNAME A {renames[0]:06d}")
                    renames[0] += 1
                else:
                    time.sleep(0.001)

        thread = threading.Thread(target=rename, daemon=True)
        thread.start()
        try:
            for delay in (0, 2, 5, 20):
                emu.ack("delay", delay)
                time.sleep(0.5)  # the answers of the last delay are in
                emu.reset_counters()
                time.sleep(3)
                st = emu.state()
                print(f"acknowledgements {delay} ms late: images {st['images']}, repeats {st['repeats']}, "
                      f"ahead {st['ahead']}, acks {st['acks_sent']}, renames {renames[0]}")
                assert st["images"] >= 10, (delay, st)
                assert st["repeats"] == 0, (delay, st)
                assert st["ahead"] == 0, (delay, st)
                assert st["crc_failures"] == 0, (delay, st)
        finally:
            stop.set()
            thread.join(5)
        assert program.running(), program.output
        sim.close()


if __name__ == "__main__":
    harness.main(test)
