"""A refused attach: the "Connection refused" box comes up without StateLock
held (the lock stays usable while it is up), the trace line follows its
dismissal, a second refusal while it is up opens no second box, and the link stays down until Skype announces that its API is
available again, which makes the program broadcast discover with code 5 and
attach."""
import time

import harness
import skype_sim


def test():
    with harness.Session("skype-refused") as s:
        folder = s.install()
        sim = skype_sim.start(s, folder, attach="refused")
        host = skype_sim.start_host(s, folder)

        mark = host.process.mark()
        host.discover(0)
        boxes = s.wait_for_window(name="^Tavelink$", timeout=30)

        # While the box is up: the trace line has not been written yet, and
        # the lock is free (a locked send returns at once, dropped).
        assert not host.process.find_lines(r"^!!! Connection refused$", start=mark)
        started = time.monotonic()
        assert host.send("get userstatus", locked=True) == 0
        assert time.monotonic() - started < 5
        assert not host.dump()["attached"]

        # A second refusal while the box is up opens no second box (the box's
        # message loop runs the window procedure): its trace line comes at once.
        host.discover(0)
        host.process.wait_for_line(r"^!!! Connection refused$", timeout=20, start=mark)
        # The box's loop takes the next answer too: by its trace line a second
        # box, had one been opened, would be up.
        host.marker(sim)
        shown = s.find_windows(name="^Tavelink$", only_visible=True)
        assert len(shown) == 1, f"{len(shown)} boxes up"

        # Dismiss it as a user would; then the first refusal's trace line.
        s.xdotool("windowfocus", shown[0], check=False)
        s.key("Return")
        harness.wait_until(lambda: len(host.process.find_lines(r"^!!! Connection refused$", start=mark)) == 2,
                           timeout=20, what="the first refusal's trace line")
        harness.wait_until(lambda: not s.find_windows(name="^Tavelink$", only_visible=True), timeout=10,
                           what="box closed")

        # Still unattached; a new discover answered with refusal again would
        # show the box again, so nothing is tried until Skype announces.
        assert host.send("get userstatus") == 0
        assert sim.log() == []

        sim.set_attach("connected")
        mark, sim_mark = host.process.mark(), sim.process.mark()
        sim.announce()
        host.process.wait_for_line(r"^!!! Try connect now \(API available\); issue #connect$", start=mark)
        sim.process.wait_for_line(r"^DISCOVER: from 0x[0-9a-f]+ code 5$", start=sim_mark)
        sim.wait_for_command("protocol 5")
        state = host.wait_dump(lambda d: d["attached"], what="attached after the announcement")
        assert state["ui_state"] == 1 and state["reset"] == 1, state
        assert host.send("get userstatus") == 1
        sim.wait_for_command("get userstatus")
        assert sim.log() == ["protocol 5", "get userstatus"], sim.log()


if __name__ == "__main__":
    harness.main(test)
