"""The clock's timer requests follow the UI loop: at start the program only
picks its way of sleeping; the loop's first busy pass asks for a 1 ms timer
period and opts out of the timer-resolution throttling of hidden-window
processes (or says that the system has no such call), each answer traced
once; 5 s after the loop has gone idle (the list loaded, the standby logo
shown) both are given back; a key takes them again, with one line and no
second round of answers; Exit gives back what is held, after the frame's
last line, and the process ends with status 0. Under Wine the requests are
granted (or answered) as Windows would; what they change in the timers
themselves is shown by the native tick-model benchmarks
(docs/performance.md)."""
import re

import harness
import handset_emu as he
import skype_sim

TAKEN = "TIMER: 1 ms period taken (busy)"
RELEASED = "TIMER: 1 ms period released (idle)"


def test():
    with harness.Session("timers") as s:
        folder = s.install()
        emu = he.HandsetEmu.start(s, folder, ["--headless"])
        skype_sim.start(s, folder, attach="connected")
        p = harness.start_tavelink(s, folder, env=emu.library_env())

        # Before the frame: how the clock sleeps, and nothing taken yet.
        p.wait_for_line(r"^TIMER: sleeps on (a high-resolution waitable timer|Sleep)$")
        lines = p.output.splitlines()
        start = next(i for i, l in enumerate(lines) if l.startswith("START:"))
        assert any(l.startswith("TIMER: sleeps on") for l in lines[:start]), p.output
        assert not any(l == TAKEN for l in lines[:start]), p.output

        # The loop's first busy passes take the period, answers traced once.
        p.wait_for_line("^" + re.escape(TAKEN) + "$", timeout=60)
        p.wait_for_line(r"^TIMER: timeBeginPeriod\(1\) granted$")
        throttle = p.find_lines(r"^TIMER: (timer-resolution throttling off|"
                                r"timer-resolution throttling opt-out refused \(error \d+\)|"
                                r"no SetProcessInformation, no throttling to opt out of)$")
        assert len(throttle) == 1, p.output

        # Loaded, gone to standby, idle for 5 s: given back, once.
        p.wait_for_line("^" + re.escape(RELEASED) + "$", timeout=90)
        assert len(p.find_lines("^" + re.escape(TAKEN) + "$")) == 1, p.output

        # A key: busy again, one line.
        mark = len(p.output.splitlines())
        emu.press("down")
        p.wait_for_line("^" + re.escape(TAKEN) + "$", timeout=30, start=mark)
        assert len(p.find_lines(r"^TIMER: timeBeginPeriod", start=mark)) == 0, p.output
        assert len(p.find_lines(r"^TIMER: (sleeps on|timer-resolution throttling)", start=mark)) == 0, p.output

        assert harness.exit_tavelink(s, folder, p) == 0, p.output
        lines = p.output.splitlines()
        done = lines.index("EXIT: done")
        given_back = [i for i, l in enumerate(lines) if l == "TIMER: period released (exit)"]
        # Held at Exit unless the loop had been idle for 5 s already.
        assert len(given_back) <= 1, p.output
        assert all(i > done for i in given_back), p.output


if __name__ == "__main__":
    harness.main(test)
