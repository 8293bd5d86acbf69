"""The real-device Kelvaro.dll against Wine's own HID stack. Wine offers two
virtual HID devices, both of vendor 0x845E: product 0x0001, a mouse, and
0x0002, a keyboard; neither has an output report, let alone one of 17
bytes that carries the handset's 16. Pointed at either (the INI's VID and
PID), the library walks the SetupAPI list, reads each interface's attributes and
capabilities, refuses the interface for its reports, not its ids, and keeps
InitHIDDev at 0: the program stays without a handset, the reason is traced
once, not at every retry, and Exit still ends with status 0. Ids that exist
nowhere give the same, with the interfaces that do exist listed."""
import re
import shutil
import time

import harness

NEEDS = r"; the handset needs out 17 with report 189 or without report ids, in 8\)"
CASES = [
    # (VID, PID, the reason traced)
    (0x845E, 0x0001, r"^HID: no handset interface for 845e:0001 \(1 present, refused: "
                     r"usage 0001:0002 in \d+ out 0 ids in [\d,a-z]+ out none: no output report" + NEEDS + "$"),
    (0x845E, 0x0002, r"^HID: no handset interface for 845e:0002 \(1 present, refused: "
                     r"usage 0001:0006 in \d+ out 0 ids in [\d,a-z]+ out none: no output report" + NEEDS + "$"),
    (0x1234, 0x5678, r"^HID: no handset interface for 1234:5678 \(none present\)$"),
]


def use_real_library(folder):
    shutil.copy(folder / "kelvaro" / "real" / "Kelvaro.dll", folder / "Kelvaro.dll")


def set_ids(folder, vid, pid):
    ini = folder / "TavelinkCFG.ini"
    text = ini.read_text()
    text = re.sub(r"(?m)^VID=.*$", f"VID={vid}", text)
    text = re.sub(r"(?m)^PID=.*$", f"PID={pid}", text)
    ini.write_text(text)


def test():
    with harness.Session("hid") as s:
        folder = s.install()
        use_real_library(folder)
        for vid, pid, reason in CASES:
            set_ids(folder, vid, pid)
            p = harness.start_tavelink(s, folder)
            p.wait_for_line(rf"^SendID vid={vid} pid={pid}$")
            p.wait_for_line(reason)
            # Both of Wine's devices were looked at, attributes and
            # capabilities read, whatever was asked for.
            present = p.wait_for_line(r"^HID: present: .*$").group(0)
            assert re.search(r"845e:0001 usage 0001:0002 in \d+ out 0", present), present
            assert re.search(r"845e:0002 usage 0001:0006 in \d+ out 0", present), present
            # InitHIDDev is retried once a second; four more retries trace nothing.
            time.sleep(4.5)
            assert p.running(), p.output
            assert len(p.find_lines(r"^HID: no handset interface")) == 1, p.output
            assert len(p.find_lines(r"^HID: present:")) == 1, p.output
            assert not p.find_lines(r"^HID: handset"), p.output
            assert not p.find_lines(r"^HID: write failed"), p.output
            # No device-up: the tray never leaves the states without a handset.
            assert not p.find_lines(r"^TRAY: state=(connected|no-skype)"), p.output
            assert harness.exit_tavelink(s, folder, p) == 0, p.output


if __name__ == "__main__":
    harness.main(test)
