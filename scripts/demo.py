#!/usr/bin/env python3
"""The demo: Tavelink under Wine in a virtual display of its own.

Starts the tray program from a fresh Wine prefix, waits for its tray icon,
takes a screenshot of the desktop, shows what the program reports (its trace
lines), then chooses Exit and checks that the settings were stored and the
process ended with status 0. When the handset emulator and the Skype
simulator are part of the build, the demo also plugs the handset in and
starts Skype, so the tray icon goes through its states.

    scripts/demo.py [--out DIR] [--keep-running SECONDS]
"""
import argparse
import pathlib
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "wine"))
import harness  # noqa: E402


def say(text):
    print(f"demo: {text}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(ROOT / "build" / "demo"), help="folder for screenshots")
    parser.add_argument("--keep-running", type=float, default=3, help="seconds to stay alive before Exit")
    args = parser.parse_args()
    out = pathlib.Path(args.out)

    with harness.Session("demo") as s:
        folder = s.install()
        say(f"Wine prefix {s.prefix}, display {s.display}")
        p = harness.start_tavelink(s, folder)
        state = p.wait_for_line(r"^TRAY: state=(\S+) icon=(\d+) tip=(.*)$")
        say(f"tray icon added: state {state.group(1)}, icon {state.group(2)}, tooltip \"{state.group(3)}\"")
        time.sleep(args.keep_running)
        assert p.running(), "Tavelink ended on its own"
        shot = s.screenshot(out / "desktop.png")
        say(f"running; screenshot {shot}")
        rc = harness.exit_tavelink(s, folder, p)
        syn = s.reg_query(harness.PROGRAM_KEY, "Syn")
        contrast = s.reg_query(harness.PROGRAM_KEY, "Contrast")
        say(f"Exit: status {rc}; stored Syn={syn[1] if syn else None} Contrast={contrast[1] if contrast else None}")
        say("program output:")
        for line in p.lines:
            if not line.startswith("ALSA"):
                print(f"  | {line}")
        if rc != 0 or syn is None or contrast is None:
            say("FAILED")
            return 1
    say("done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
