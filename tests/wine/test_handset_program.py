"""Tavelink with the emulator build of Kelvaro.dll and the handset emulator:
the INI's USB ids reach the library; while an image waits for its
acknowledgement it is sent again each time its wait for the answer is over
and nothing else goes out;
an unacknowledged contrast command is repeated until the handset answers it,
then stops; a handset key reaches the program (the loudspeaker key switches
the handset's loudspeaker); the standby logo arrives bit for bit; unplugging
and plugging the handset in again brings the screen back."""
import os
import pathlib
import struct
import subprocess
import time

import harness
import handset_emu as he
import skype_sim


def logo_picture(bmp):
    """The standby picture of a 24-bit, 128-pixel-wide BMP as the handset
    should show it: the top 64 rows, dark where any colour value is 15 or
    less."""
    offset, = struct.unpack_from("<I", bmp, 10)
    width, height = struct.unpack_from("<ii", bmp, 18)
    assert width == 128
    row = (3 * width + 3) // 4 * 4
    out = bytearray(he.IMAGE_BYTES)
    for y in range(64):
        # Rows are stored bottom-up; the top 64 rows of the picture fill the screen.
        start = offset + (height - 1 - y) * row
        for x in range(128):
            b, g, r = bmp[start + 3 * x:start + 3 * x + 3]
            if min(b, g, r) <= 15:
                out[(y // 8) * 128 + x] |= 1 << (y % 8)
    return bytes(out)


def native_composition(folder, screen, when):
    """The picture the native build composes for `screen` at local time
    `when` (a struct_time), or None without a native build."""
    tool = pathlib.Path(os.environ.get("TAVELINK_BINARY_DIR", "")) / "bin" / "handset_compose"
    if not tool.exists():
        return None
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S", when)
    out = subprocess.run([str(tool), str(folder), screen, stamp], capture_output=True, text=True,
                         timeout=60, check=True).stdout
    return bytes.fromhex(out.strip())


def matches_composition(folder, screen, picture, since):
    """Whether `picture` equals the native composition at some minute from
    `since` (seconds since the epoch) to now; None without a native build."""
    minute = int(since) // 60 * 60
    found = False
    while minute <= time.time() + 60:
        want = native_composition(folder, screen, time.localtime(minute))
        if want is None:
            print("NOTE: no native build (handset_compose); pictures not compared with it")
            return None
        if want == picture:
            found = True
            break
        minute += 60
    if not found:
        print("emulator:\n" + he.page_image_to_text(picture))
        print("native:\n" + he.page_image_to_text(want))
    return found


def wait_quiet(emu, quiet=2.0, timeout=120):
    """Waits until no image has arrived for `quiet` seconds."""
    deadline = time.monotonic() + timeout
    last, since = emu.state()["images"], time.monotonic()
    while time.monotonic() - since < quiet:
        assert time.monotonic() < deadline, "the screen never settled"
        time.sleep(0.2)
        now = emu.state()["images"]
        if now != last:
            last, since = now, time.monotonic()


def longest_run(ops, op):
    """The longest run of consecutive command reports with opcode `op`."""
    best = run = 0
    for o in ops:
        run = run + 1 if o == op else 0
        best = max(best, run)
    return best


def acked(log):
    """The first four hex digits of each command report answered by the
    acknowledgement queued right after it."""
    return [log[i - 1][2][:4] for i, e in enumerate(log) if e[1] == "i" and e[2].startswith("BD0201") and i > 0]


def counts(emu, *names):
    st = emu.state()
    return tuple(st["op_" + n] for n in names)


def test():
    with harness.Session("handset-program") as s:
        folder = s.install()
        if not (folder / "tools" / "HandsetEmu.exe").exists():
            harness.cannot_run("no handset emulator in the build")
        emu = he.HandsetEmu.start(s, folder)
        # Images stay unacknowledged for now.
        emu.ack("ignore", 6)
        sim = skype_sim.start(s, folder)
        started = time.time()
        program = s.run(folder / "Tavelink.exe", env=emu.library_env(), name="Tavelink")
        program.wait_for_line(r"^KELVARO: SendID 6408 5001$", timeout=60)
        program.wait_for_line(r"^KELVARO: handset opened$", timeout=60)
        he.wait_until(lambda: emu.state()["vid"] == 6408 and emu.state()["pid"] == 5001,
                      what="the INI's ids at the emulator")
        sim.wait_attached(60)

        # ---- an image in flight is sent again and again, and holds back the rest
        he.wait_until(lambda: emu.state()["op_imagebegin"] >= 5, timeout=60, what="image repeats")
        first = emu.state()
        he.wait_until(lambda: emu.state()["op_imagebegin"] > first["op_imagebegin"] + 5, timeout=60,
                      what="more image repeats")
        later = emu.state()
        changed = {k for k in later if k.startswith("op_") and later[k] != first[k]}
        assert changed == {"op_imagebegin", "op_imagecheck"}, (first, later)
        assert later["op_imagebegin"] > first["op_imagebegin"] + 5, (first, later)
        assert later["contrast"] == -1, later  # the pending contrast never went out
        assert later["crc_failures"] == 0 and later["incomplete_images"] == 0, later
        assert later["images"] == later["op_imagecheck"], later  # every copy arrived whole
        # The loop's first picture, as the native build composes that screen.
        assert matches_composition(folder, "startup", emu.picture(0), started) in (True, None)

        # ---- let the contact list load and the screen settle
        emu.ack("accept", 6)
        program.wait_for_line(r"^TOTAL NO OF NAME = \d+ $", timeout=90)
        wait_quiet(emu)
        st = emu.state()
        assert st["op_start"] == 1, st  # once, after the first image was answered
        assert st["contrast"] == 32, st  # the default level: no stored setting yet

        # ---- a contrast command without its acknowledgement is sent again
        # each time its wait for the answer is over
        emu.ack("ignore", 5)
        emu.log_clear()
        emu.press("contrastup")
        he.wait_until(lambda: longest_run(he.opcodes(emu.log(20000)), 5) >= 3, timeout=20,
                      what="contrast repeated")
        assert emu.state()["contrast"] == 35, emu.state()  # one step up
        # answered: it stops once its acknowledgement is in
        emu.ack("normal")
        wait_quiet(emu)
        he.wait_contrast_closed(program)
        emu.log_clear()
        emu.press("contrastup")
        he.wait_until(lambda: "BD05" in acked(emu.log(20000)), timeout=20, what="contrast answered")
        wait_quiet(emu)
        c3, = counts(emu, "contrast")

        # ---- a key: the loudspeaker key switches the handset's loudspeaker
        speaker = emu.state()["speaker"]
        emu.press("speaker")
        he.wait_until(lambda: emu.state()["speaker"] != speaker, timeout=20, what="loudspeaker switched")
        # The loop has served its slots since: the answered contrast command
        # was not sent again.
        assert counts(emu, "contrast") == (c3,), emu.state()

        # ---- the standby logo arrives bit for bit
        want = logo_picture((folder / "logo" / "skype_128.bmp").read_bytes())
        assert native_composition(folder, "standby", time.localtime()) in (want, None)
        he.wait_until(lambda: emu.picture() == want, timeout=90, interval=0.5,
                      what="the standby logo")
        out = pathlib.Path(s.root) / "standby.png"
        emu.save_png(out, 2)
        assert he.png_to_page_image(out.read_bytes()) == want

        # ---- unplug and plug in again: the program opens it again and redraws
        images = emu.state()["images"]
        emu.unplug()
        program.wait_for_line(r"^KELVARO: handset gone$", timeout=30)
        mark = program.mark()
        emu.plug()
        program.wait_for_line(r"^KELVARO: handset opened$", timeout=30, start=mark)
        assert emu.wait_image(30, after=images) is not None
        assert emu.state()["connects"] == 2

        sim.quit()


if __name__ == "__main__":
    harness.main(test)
