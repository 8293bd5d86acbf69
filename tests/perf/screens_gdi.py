"""Screen composition with GDI under Wine, with and without the glyph cache
(out/testing/perfprobe.exe), and the real length of Sleep(3).

    TAVELINK_WIN32_DIR=<win32 build>/out python3 tests/perf/screens_gdi.py [ROUNDS]
"""
import sys

import perfkit
from perfkit import harness


def run():
    rounds = sys.argv[1] if len(sys.argv) > 1 else "2000"
    with harness.Session("perf-gdi") as s:
        folder = s.install()
        probe = folder / "testing" / "perfprobe.exe"
        if not probe.exists():
            harness.cannot_run(f"no {probe}")
        rc, out = s.run_sync(probe, ["screens", rounds], timeout=600)
        print(out, flush=True)
        rc2, out2 = s.run_sync(probe, ["sleep", "1000"], timeout=120)
        print(out2, flush=True)
        if rc != 0:
            raise AssertionError("the cached pictures differ from the uncached ones")


if __name__ == "__main__":
    harness.main(run)
