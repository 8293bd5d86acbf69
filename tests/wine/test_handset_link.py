"""The emulator build of Kelvaro.dll against the handset emulator, driven by a
probe program that imports the library like Tavelink does: opening with and
without an emulator, the ids, image transfers with good and bad checksums,
which commands are acknowledged, ack policies, key reports and their
consumption, the version report as a message, unplug / replug and a dropped
connection."""
import os
import shutil

import harness
import handset_emu as he


def pattern(seed):
    return bytes(((i * 37 + seed * 11) ^ (i >> 3)) & 0xFF for i in range(1024))


def report(*data):
    return bytes(data).ljust(16, b"\0").hex().upper()


class Probe:
    def __init__(self, session, folder, emu_port):
        port = harness.free_port()
        self.process = session.run(folder / "KelvaroProbe.exe", ["--port", port],
                                   env={"TAVELINK_HANDSET_PORT": str(emu_port)}, name="probe")
        self.process.wait_for_line(r"^PROBE: ready", timeout=60)
        self.channel = he.LineClient(port)

    def __call__(self, line, timeout=30):
        answer = self.channel.request(line, timeout)
        assert answer.startswith("OK"), f"{line[:40]!r}: {answer}"
        return answer[3:]

    def event(self, timeout=10):
        answer = self.channel.request(f"event {int(timeout * 1000)}", timeout + 10)
        return answer[3:] if answer.startswith("OK") else None

    def no_event(self, emu):
        """Nothing is on its way: a marker report queued at the emulator now
        (it sends its input reports in order) is the next event."""
        emu.input(MARKER)
        e = self.event(10)
        assert e == "1:" + MARKER, f"unexpected event {e} before the marker"

    def init(self):
        result, ms = self("init").split()
        assert int(ms) < 3000, f"InitHIDDev took {ms} ms"
        return int(result)


ACK = "1:BD0201" + "00" * 5
MARKER = "BD0F4D61726B2121"  # a report type the handset never sends
FIRMWARE = "1:BD04" + b"1.2.03".hex().upper()


def test():
    with harness.Session("handset-link") as s:
        folder = s.install()
        probe_dir = s.drive_c / "probe"
        probe_dir.mkdir()
        shutil.copy(folder / "testing" / "KelvaroProbe.exe", probe_dir)
        shutil.copy(folder / "kelvaro" / "emulator" / "Kelvaro.dll", probe_dir)
        device_port = harness.free_port()

        probe = Probe(s, probe_dir, device_port)
        probe("start")
        # No emulator listening: the open fails, quickly.
        assert probe.init() == 0

        emu = he.HandsetEmu.start(s, folder, ["--unplugged"], device_port=device_port)
        probe("sendid 6408 5001")
        probe.process.wait_for_line(r"^KELVARO: SendID 6408 5001$")
        he.wait_until(lambda: emu.state()["vid"] == 6408, what="ids at the emulator")
        assert emu.state()["pid"] == 5001
        assert probe.init() == 0  # emulator there, handset unplugged

        emu.plug()
        assert probe.init() == 1
        assert probe.init() == 1  # already open: stays open, no second connection
        probe("io")
        assert probe.event() == FIRMWARE
        st = emu.state()
        assert (st["connected"], st["connects"]) == (1, 1), st

        # ---- images: a good one is taken and acknowledged, a bad one not
        pic = pattern(1)
        probe(f"image {pic.hex()} {he.crc16(pic):04X}")
        assert emu.wait_image(10, after=0) == 1
        assert emu.picture() == pic
        assert probe.event() == ACK
        # the emulator's PNG and the client's own show the same pixels
        png = s.root / "picture.png"
        emu.save_png(png, 2)
        assert he.png_to_page_image(png.read_bytes()) == pic
        assert he.png_to_page_image(he.page_image_to_png(pic, 3)) == pic
        pic2 = pattern(2)
        probe(f"image {pic2.hex()} {he.crc16(pic2) ^ 0x0100:04X}")
        he.wait_until(lambda: emu.state()["crc_failures"] == 1, what="crc failure")
        probe.no_event(emu)
        assert emu.picture() == pic and emu.state()["images"] == 1
        # a rejected check fails once; the same image sent again is taken
        emu.reject_crc()
        probe(f"image {pic2.hex()} {he.crc16(pic2):04X}")
        he.wait_until(lambda: emu.state()["crc_failures"] == 2, what="rejected crc")
        probe.no_event(emu)
        probe(f"image {pic2.hex()} {he.crc16(pic2):04X}")
        assert emu.wait_image(10, after=1) == 2
        assert emu.picture() == pic2
        assert probe.event() == ACK
        st = emu.state()
        assert (st["incomplete_images"], st["bad_headers"], st["reports"]) == (0, 0, 4 * 66), st

        # ---- which commands are acknowledged
        emu.log_clear()
        commands = [(1, 1, 1), (2, 1), (3, 1, 20, 30, 40), (4, 1), (5, 33), (7, 1), (8,), (10,)]
        for c in commands:
            probe(f"write {report(0xBD, *c)}")
        acks = [probe.event() for _ in range(4)]
        assert acks == [ACK] * 4, acks
        probe.no_event(emu)
        log = emu.log()
        acked_after = [int(log[i - 1][2][2:4], 16) for i, e in enumerate(log) if e[1] == "i" and e[2] != MARKER]
        assert acked_after == [1, 4, 5, 7], log
        st = emu.state()
        assert (st["keytone"], st["keytone_mode"], st["backlight"], st["buzzer"], st["buzz_time"],
                st["buzz_freq"], st["buzz_freq1"], st["mute"], st["contrast"], st["speaker"],
                st["op_start"], st["op_stop"]) == (1, 1, 1, 1, 20, 30, 40, 1, 33, 1, 1, 1), st

        # ---- ack policies as the re-sending tests use them
        contrast = f"write {report(0xBD, 5, 30)}"
        emu.ack("drop", 1)
        probe(contrast)
        probe.no_event(emu)
        probe(contrast)
        assert probe.event() == ACK
        emu.ack("duplicate")
        probe(contrast)
        assert [probe.event(), probe.event()] == [ACK, ACK]
        emu.ack("delay", 300)
        probe(contrast)
        assert probe.event(5) == ACK
        emu.ack("normal")
        probe(contrast)
        assert probe.event() == ACK
        probe.no_event(emu)

        # ---- keys: every one arrives, in order, none lost
        keys = ["1", "0", "*", "#", "ok", "up", "down", "send", "end", "shortcut2"]
        for k in keys:
            emu.press(k)
        got = [probe.event() for _ in keys]
        assert got == [f"1:BD01{he.KEYS[k]:02X}" + "00" * 5 for k in keys], got
        # A report not yet consumed is not written over.
        probe("consume 0")
        mark = probe.process.mark()
        emu.press("5")
        emu.press("6")
        assert probe.event() == "1:BD0135" + "00" * 5
        probe.process.wait_for_line(r"^KELVARO: report type 1 waits for type 1 to be consumed$", start=mark)
        assert probe("ep1") == "BD0135" + "00" * 5
        probe("consume 1")
        assert probe.event(10) == "1:BD0136" + "00" * 5  # after the wait, not lost

        # ---- a version report as WM_PHONE_REPORT, data left in EP1Return
        emu.input("BD04" + b"9.8.76".hex(), as_message=True)
        e = probe.event()
        assert e == "R:043900:BD00" + b"9.8.76".hex().upper(), e

        # ---- unplug: event 3; closed until plugged in again
        emu.unplug()
        assert probe.event() == "3"
        probe.process.wait_for_line(r"^KELVARO: handset gone$")
        he.wait_until(lambda: emu.state()["connected"] == 0, what="disconnect")
        assert probe.init() == 0
        probe(contrast)  # nowhere to go: dropped without harm
        emu.plug()
        assert probe.init() == 1
        probe("io")
        assert probe.event() == FIRMWARE
        probe(f"image {pic.hex()} {he.crc16(pic):04X}")
        assert emu.wait_image(10, after=2) == 3
        assert probe.event() == ACK
        assert emu.state()["connects"] == 2

        # ---- the connection drops (emulator ends): event 3 as well
        emu.quit()
        emu.process.wait(30)
        assert probe.event() == "3"
        assert probe.init() == 0


if __name__ == "__main__":
    harness.main(test)
