"""Contact loading under Wine: the time from "search friends" to the answer
that completes the list (the last contact's buddy status, which sets
ContactsReady), for books of 10, 100 and 500 contacts, with the simulator
answering at once; and the commands the program sent for it.

The simulator writes a line for every command it takes ("CMD: ...") and for
every line it delivers ("OUT: ... -> result", after the program's window
procedure has returned); the script notes when each line arrives. The pace
the UI loop allows is two passes a contact (a name step, a status step) and
one for the buddy-status pass, a pass being one Sleep(3) plus its work.

    TAVELINK_WIN32_DIR=<win32 build>/out python3 tests/perf/contact_loading.py [--exe NAME] [COUNTS...]

Handles are five characters ("f0000"), so that the "USERS" line of 500
contacts stays inside the receive path's 5000 characters.
"""
import collections
import re
import sys
import time

import perfkit
from perfkit import harness

PASS_MS = 3.08  # Sleep(3) as Wine takes it (perfprobe sleep)


def measure(s, count, exe):
    w = perfkit.World(s, contacts=count, program=exe)
    try:
        log = w.wait_loaded(count, timeout=120 + count // 5)
        time.sleep(0.5)
        sim = w.sim.process
        search = perfkit.timed_lines(sim, r"^CMD: search friends ")
        buddy_out = perfkit.timed_lines(sim, r"^OUT: USER (\S+) BUDDYSTATUS ")
        if not search or not buddy_out:
            raise AssertionError("no search or no buddy status answers seen")
        t0 = search[-1][0]
        t1 = buddy_out[-1][0]
        start = log.index("search friends")
        loading = log[start:]
        kinds = collections.Counter()
        for c in loading:
            m = re.match(r"^get user \S+ (\w+)$", c)
            kinds[m.group(1) if m else c.split(" ")[0] + "..."] += 1
        per_contact = sum(kinds[k] for k in ("fullname", "displayname", "onlinestatus", "buddystatus")) / count
        resent = sum(max(0, kinds[k] - count) for k in ("fullname", "displayname", "onlinestatus"))
        ms = (t1 - t0) * 1000
        pace = (2 * count + 1) * PASS_MS
        print(f"{exe}: {count:4d} contacts: {ms:8.1f} ms from search friends to the last buddy status answer"
              f" ({ms / count:.2f} ms a contact; the loop's pace {pace:.0f} ms; ratio {ms / pace:.2f})")
        print(f"      commands: {dict(kinds)}; {per_contact:.2f} a contact; paced steps re-sent: {resent}")
        return ms
    finally:
        w.program.kill()
        w.emu.quit()
        w.sim.quit()


def run():
    args = sys.argv[1:]
    exe = "Tavelink.exe"
    if args[:1] == ["--exe"]:
        exe, args = args[1], args[2:]
    counts = [int(a) for a in args] or [10, 100, 500]
    for n in counts:
        with harness.Session(f"perf-contacts-{n}") as s:
            measure(s, n, exe)


if __name__ == "__main__":
    harness.main(run)
