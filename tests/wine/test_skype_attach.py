"""The attach handshake of the real transport against the Skype simulator:
nothing leaves before the first attach; "not available" and unknown answers
change nothing; pending then connected sends "protocol 5" once; two
connected answers send it twice; the window class carries a fresh UUID."""
import re
import time

import harness
import skype_sim


def answered(sim, status, start):
    """Waits until the simulator has given attach answer `status` (after log
    line index `start`), then a little for the host to take it."""
    sim.process.wait_for_line(rf"^ATTACH: {status} to ", timeout=20, start=start)
    time.sleep(0.5)


def test():
    with harness.Session("skype-attach") as s:
        folder = s.install()
        sim = skype_sim.start(s, folder, attach="notavailable")
        host = skype_sim.start_host(s, folder)

        state = host.dump()
        assert re.fullmatch(r"Skype-API-Test-[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}", state["class"]), state
        assert state["ui_state"] == 1 and state["reset"] == 1 and not state["attached"], state

        # Not attached: a command is dropped without a trace line.
        mark = host.process.mark()
        assert host.send("get connstatus") == 0
        assert host.send("get connstatus", locked=True) == 0
        time.sleep(0.3)
        assert not host.process.find_lines(r"SENDMESSAGE", start=mark)
        assert sim.log() == []

        # "Not available" and an unknown status leave the link down.
        for status, trace in ((3, r"^!!! Skype API not available$"), (7, None)):
            sim.set_attach(str(status))
            mark, sim_mark = host.process.mark(), sim.process.mark()
            host.discover(0)
            answered(sim, status, sim_mark)
            lines = host.process.lines[mark:]
            if trace:
                assert any(re.search(trace, l) for l in lines), lines
            else:
                assert not any(l.startswith("!!!") for l in lines), lines
            assert not host.dump()["attached"]
            assert host.send("get connstatus") == 0
        assert sim.log() == []

        # Pending, then connected: "protocol 5" once, right after the connect.
        sim.set_attach("pending,connected")
        mark = host.process.mark()
        host.discover(0)
        sim.wait_for_command("protocol 5")
        host.process.wait_for_line(r"^RECEIVE: \tPROTOCOL 5$", start=mark)
        lines = [l for l in host.process.lines[mark:] if l.startswith(("!!!", "SENDMESSAGE"))]
        assert lines[:3] == ["!!! Pending authorization", "!!! Connected; to terminate issue #disconnect",
                             "SENDMESSAGE: protocol 5"], lines
        assert sim.log() == ["protocol 5"]
        assert host.dump()["attached"]
        assert host.send("get connstatus") == 1
        sim.wait_for_command("get connstatus")
        host.wait_dump(lambda d: d["online"] == 1, what="CONNSTATUS ONLINE read")

        # Two connected answers to one discover: "protocol 5" twice more.
        sim.set_attach("connected,connected")
        host.discover(0)
        sim.wait_for_command("protocol 5", count=3)
        time.sleep(0.5)
        assert sim.count("protocol 5") == 3, sim.log()
        # Every line the simulator delivered was accepted by the window.
        assert all(result == 1 for _, result in sim.sent()), sim.sent()


if __name__ == "__main__":
    harness.main(test)
