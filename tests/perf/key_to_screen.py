"""Key to screen under Wine: from the program's Kelvaro.dll handing a key
report to the program (its WM_PHONE_EVENT) to the program giving the library
the first report (the header) of the new picture.

The program runs against the Skype simulator (answering at once) and the
handset emulator (acknowledging at once); the emulator build of the library
writes a time-stamped trace line for each key it delivers and for each image
header and check report it is given (TAVELINK_HANDSET_TIMING=1). On the
contact list, the Down and Up keys are pressed alternately, 80 to 200 ms
apart, so that the presses fall at every point of the UI loop's 3 ms period.
A picture is told from the one before by its CRC.

    TAVELINK_WIN32_DIR=<win32 build>/out python3 tests/perf/key_to_screen.py [PRESSES] [REPORT_US] [EXE] [ACK_MS]

REPORT_US > 0 runs the library with a modelled HID link of that many
microseconds per report (TAVELINK_HANDSET_REPORT_US); EXE names another
build of the program in the output folder (for before/after runs); ACK_MS
makes the emulator answer every acknowledged report that many milliseconds
late (its `ack delay`). The emulator's `repeats` and `ahead` counters over
the presses are printed too (docs/handset-emulator.md).
"""
import random
import sys
import time

import perfkit
from perfkit import harness


def run():
    presses = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    report_us = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    exe = sys.argv[3] if len(sys.argv) > 3 else "Tavelink.exe"
    ack_ms = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    env = {"TAVELINK_HANDSET_TIMING": "1"}
    if report_us:
        env["TAVELINK_HANDSET_REPORT_US"] = str(report_us)
    with harness.Session("perf-key") as s:
        w = perfkit.World(s, contacts=12, program_env=env, program=exe)
        w.wait_loaded(12)
        time.sleep(1.0)
        w.emu.press("down")  # idle -> contact list
        time.sleep(0.5)
        if ack_ms:
            w.emu.ack("delay", ack_ms)
        w.emu.reset_counters()
        mark = w.program.mark()
        rnd = random.Random(11)
        for i in range(presses):
            w.emu.press("down" if i % 2 == 0 else "up")
            time.sleep(rnd.uniform(0.08, 0.2))
        time.sleep(0.5)
        events = perfkit.link_events(w.program, mark)
        latencies, quiet, missing = perfkit.key_latencies(events)
        pics = perfkit.pictures(events)
        keys = sum(1 for e in events if e[1] == "key")
        st = w.emu.state()
        print(f"program {exe}, link {'%d us a report' % report_us if report_us else 'at once'}, "
              f"acknowledgements {ack_ms} ms late")
        print(f"handset: images {st['images']}, repeats {st['repeats']}, ahead {st['ahead']}")
        print(f"keys delivered: {keys} (pressed {presses}); images sent: {len(pics)}")
        print(f"key to first report of the new picture: {perfkit.fmt(perfkit.summary(latencies))}")
        print("distribution (ms): " + " ".join(
            f"p{p}={perfkit.percentile(latencies, p):.2f}" for p in (5, 25, 50, 75, 90, 95, 99)))
        print(f"  keys that found the link quiet (no header in the 10 ms before): {perfkit.fmt(perfkit.summary(quiet))}")
        busy = len(latencies) - len(quiet)
        print(f"  keys that came while an earlier picture was still going out or being re-sent: {busy}")
        if missing:
            print(f"keys without a new picture: {missing}")
        if len(latencies) < presses * 0.9:
            raise AssertionError(f"only {len(latencies)} of {presses} presses gave a picture")


if __name__ == "__main__":
    harness.main(run)
