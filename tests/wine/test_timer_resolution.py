"""The clock's timer requests: at start the program asks for a 1 ms timer
period, opts out of the timer-resolution throttling of hidden-window
processes (or says that the system has no such call) and picks its way of
sleeping; at Exit the period is given back, after the frame's last line, and
the process still ends with status 0. Under Wine the requests are granted
(or answered) as Windows would; what they change in the timers themselves is
shown by the native tick-model benchmarks (docs/performance.md)."""
import harness


def test():
    with harness.Session("timers") as s:
        folder = s.install()
        p = harness.start_tavelink(s, folder)
        p.wait_for_line(r"^TIMER: timeBeginPeriod\(1\) granted$")
        throttle = p.find_lines(r"^TIMER: (timer-resolution throttling off|"
                                r"timer-resolution throttling opt-out refused \(error \d+\)|"
                                r"no SetProcessInformation, no throttling to opt out of)$")
        assert len(throttle) == 1, p.output
        assert len(p.find_lines(r"^TIMER: sleeps on (a high-resolution waitable timer|Sleep)$")) == 1, p.output
        # Asked for before anything else runs: before the frame exists.
        lines = p.output.splitlines()
        assert lines.index("TIMER: timeBeginPeriod(1) granted") < \
            next(i for i, l in enumerate(lines) if l.startswith("START:")), p.output
        assert not p.find_lines(r"^TIMER: timeEndPeriod"), p.output

        assert harness.exit_tavelink(s, folder, p) == 0, p.output
        lines = p.output.splitlines()
        released = [i for i, l in enumerate(lines) if l == "TIMER: timeEndPeriod(1) released"]
        assert len(released) == 1, p.output
        assert released[0] > lines.index("EXIT: done"), p.output


if __name__ == "__main__":
    harness.main(test)
