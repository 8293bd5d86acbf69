"""A link's end on a failed write, through Wine's own HID stack. The Wine
tests' build of the real-device library (out/testing/kelvaro-anydevice/)
takes any interface with the ids whatever its reports; pointed at Wine's
virtual keyboard (0x845E:0x0002, no output report) it opens it, the program
takes the handset as arrived and starts writing, and the first write fails.
That must end the link as a failed read does: the reader's pending read is
cancelled, the device closed, event 3 posted once, and the device wait
starts again and opens it anew; never a second open while a link is up (one
reader per device), the program alive throughout and Exit with status 0."""
import re
import shutil

import harness
import skype_sim


def test():
    with harness.Session("hid-write-loss") as s:
        folder = s.install()
        shutil.copy(folder / "testing" / "kelvaro-anydevice" / "Kelvaro.dll", folder / "Kelvaro.dll")
        ini = folder / "TavelinkCFG.ini"
        text = re.sub(r"(?m)^VID=.*$", f"VID={0x845E}", ini.read_text())
        ini.write_text(re.sub(r"(?m)^PID=.*$", "PID=2", text))
        # With Skype there, the UI loop runs its passes and writes.
        sim = skype_sim.start(s, folder)
        p = harness.start_tavelink(s, folder)
        sim.wait_attached(60)
        harness.wait_until(lambda: len(p.find_lines(r"^HID: handset gone$")) >= 3, timeout=60,
                           what="three links ended")
        assert p.running(), p.output
        assert harness.exit_tavelink(s, folder, p) == 0, p.output

        # The library's lines: every link is opened, its first write fails,
        # it is gone; never a second open while a link is up.
        hid = []
        for line in p.output.splitlines():
            if re.match(r"^HID: handset 845e:0002 open \(usage 0001:0006 in \d+ out 17 ids in [\d,a-z]+ out 189, "
                        r"report 189\)$", line):
                hid.append("open")
            elif re.match(r"^HID: write failed \(error \d+\), the link ends$", line):
                hid.append("write failed")
            elif line == "HID: handset gone":
                hid.append("gone")
            elif line.startswith("HID: "):
                hid.append(line)
        cycle = ["open", "write failed", "gone"]
        assert hid.count("open") >= 3, hid
        for i, event in enumerate(hid):
            assert event == cycle[i % 3], (i, hid)
        # Event 3 once for each link that ended, and event 2 for each link
        # the device wait opened. The last of either may still be on its way
        # when Exit came: the UI loop writes as soon as the device is open,
        # so a link can fail before its wait has posted event 2.
        gone, posted = hid.count("gone"), len(p.find_lines(r"^FRAME: event 3$"))
        assert posted in (gone, gone - 1), (gone, posted, p.output)
        assert len(p.find_lines(r"^FRAME: event 2$")) >= hid.count("open") - 1, p.output
        sim.close()


if __name__ == "__main__":
    harness.main(test)
