"""Image throughput under Wine: pictures per second that the program gets to
the handset while keys keep asking for new ones.

The program runs against the simulator and the emulator (headless, so that
it spends nothing on drawing its window); on the contact list
the simulator keeps renaming the first contact ("USER f0000
FULLNAME A 000001", "... A 000002", ...), each line a notification that asks
for a redraw with a picture unlike any before, always keeping a few queued so
that a redraw is always waiting; the
emulator's count of accepted images is read at the start and the end of a
10 s window. Keys are not used to drive it: key reports and acknowledgements
share the library's one input path, and a backlog of keys would hold back the
acknowledgements.

Two links: the emulator build of Kelvaro.dll as it is (reports go out as fast
as the loopback socket takes them) and with a modelled HID link of 1 ms a
report (TAVELINK_HANDSET_REPORT_US=1000), whose limit is 1000 / 66 = 15.2
pictures a second.

    TAVELINK_WIN32_DIR=<win32 build>/out python3 tests/perf/image_throughput.py [SECONDS] [EXE] [ACK_MS,...] [REPORT_US,...]

ACK_MS: the emulator answers every acknowledged report that many
milliseconds late (`ack delay`; default 0); REPORT_US: the links to run
(default 0,1000). Besides the program's own count of pictures sent again
before an answer came, the emulator's counters are printed: `repeats`
(reports it had acknowledged, sent again) and `ahead` (reports sent while
an earlier one's answer was still on its way), see docs/handset-emulator.md.
"""
import sys
import threading
import time

import perfkit
from perfkit import harness

LINK_US = (0, 1000)


def measure(s, exe, report_us, seconds, ack_ms=0):
    env = {"TAVELINK_HANDSET_TIMING": "1"}
    if report_us:
        env["TAVELINK_HANDSET_REPORT_US"] = str(report_us)
    w = perfkit.World(s, contacts=12, program_env=env, program=exe, emulator_args=["--headless"])
    try:
        w.wait_loaded(12)
        time.sleep(1.0)
        w.emu.press("down")
        time.sleep(0.5)
        stop = threading.Event()
        presses = [0]

        def press():
            i = 0
            while not stop.is_set():
                if w.sim.client()["queued"] < 3:
                    w.sim.send(f"USER f0000 FULLNAME A {i:06d}")
                    i += 1
                    presses[0] = i
                else:
                    time.sleep(0.001)

        if ack_ms:
            w.emu.ack("delay", ack_ms)
        thread = threading.Thread(target=press, daemon=True)
        thread.start()
        time.sleep(1.0)  # the pipeline fills
        w.emu.reset_counters()
        mark = w.program.mark()
        a = w.emu.state()
        t0 = time.perf_counter()
        time.sleep(seconds)
        b = w.emu.state()
        t1 = time.perf_counter()
        end = w.program.mark()
        stop.set()
        thread.join(5)
        events = perfkit.link_events(w.program, mark)
        pics = [e for e in events if e[1] == "check"]
        # A picture sent again with no acknowledgement since the previous one
        # is a re-send (its acknowledgement had not been handled in time).
        new = resent = 0
        acked, last = True, None
        for _, what, value in events:
            if what == "ack":
                acked = True
            elif what == "check":
                if value == last and not acked:
                    resent += 1
                elif value != last:
                    new += 1
                acked, last = False, value
        elapsed = t1 - t0
        accepted = b["images"] - a["images"]
        reports = b["reports"] - a["reports"]
        headers = [t for t, what, _ in events if what == "image"]
        gaps = [(headers[i] - headers[i - 1]) / 1000 for i in range(1, len(headers))]
        same = sum(1 for i in range(1, len(pics)) if pics[i][2] == pics[i - 1][2])
        print(f"link {'%d us a report' % report_us if report_us else 'at once'}, program {exe}, "
              f"acknowledgements {ack_ms} ms late:")
        print(f"  handset: repeats {b['repeats'] - a['repeats']}, ahead {b['ahead'] - a['ahead']}; pictures sent that equal the one before: {same}")
        print(f"  images accepted by the handset: {accepted} in {elapsed:.2f} s = {accepted / elapsed:.1f} a second"
              f" ({reports / max(accepted, 1):.1f} reports an image)")
        print(f"  images sent by the program: {len(pics)}: new pictures {new} ({new / elapsed:.1f} a second),"
              f" re-sent while the acknowledgement was on its way {resent}; renames sent: {presses[0]}")
        if gaps:
            print(f"  header to header: {perfkit.fmt(perfkit.summary(gaps))}")
        if report_us:
            limit = 1e6 / (66 * report_us)
            print(f"  link limit {limit:.1f} a second; reached {100 * accepted / elapsed / limit:.0f} %")
        return accepted / elapsed
    finally:
        w.program.kill()
        w.emu.quit()
        w.sim.quit()


def run():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10
    exe = sys.argv[2] if len(sys.argv) > 2 else "Tavelink.exe"
    acks = [int(v) for v in sys.argv[3].split(",")] if len(sys.argv) > 3 else [0]
    links = [int(v) for v in sys.argv[4].split(",")] if len(sys.argv) > 4 else list(LINK_US)
    for report_us in links:
        for ack_ms in acks:
            with harness.Session("perf-throughput") as s:
                measure(s, exe, report_us, seconds, ack_ms)


if __name__ == "__main__":
    harness.main(run)
