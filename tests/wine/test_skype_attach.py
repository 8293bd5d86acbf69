"""The attach handshake of the real transport against the Skype simulator:
nothing leaves before the first attach; "not available" and unknown answers
change nothing; pending then connected sends "protocol 5" once; two
connected answers send it twice; the window class carries a fresh UUID."""
import re

import harness
import skype_sim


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
        end = host.marker(sim)
        host.process.assert_no_line(r"SENDMESSAGE", start=mark, end=end)
        assert sim.log() == []

        # "Not available" and an unknown status leave the link down. The
        # answers arrive in order, so once the trace line of the "not
        # available" that follows the unknown status is there, the unknown
        # one has been taken too.
        for sequence in ("notavailable", "7,notavailable", "32770,5,notavailable"):
            sim.set_attach(sequence)
            mark = host.process.mark()
            host.discover(0)
            answered = host.process.wait_for_mark(r"^!!! Skype API not available$", timeout=20, start=mark)
            end = host.marker(sim)
            lines = [l for l in host.process.lines[mark:answered] if l.startswith(("!!!", "SENDMESSAGE"))]
            assert lines == ["!!! Skype API not available"], (sequence, lines)
            # Nothing came of them after: only the marker's own answer.
            lines = [l for l in host.process.lines[answered:end] if l.startswith(("!!!", "SENDMESSAGE"))]
            assert lines == ["!!! Pending authorization"], (sequence, lines)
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
        host.marker(sim)  # both answers, and anything they caused, are handled
        assert sim.count("protocol 5") == 3, sim.log()
        # Every line the simulator delivered was accepted by the window.
        assert all(result == 1 for _, result in sim.sent()), sim.sent()


if __name__ == "__main__":
    harness.main(test)
