"""The command channel of the real transport against the Skype simulator:
a command answered with 0 drops the link and the following commands until
the next attach; the API going away and coming back; a WM_COPYDATA from a
window other than Skype's is ignored; non-ASCII text crosses as UTF-8 both
ways; a synchronous Skype that answers inside the send still works."""

import harness
import skype_sim


def test():
    with harness.Session("skype-link") as s:
        folder = s.install()
        sim, host = skype_sim.attached_pair(s, folder)

        # ---- a command answered with 0 drops the link
        sim.zero_next()
        mark = host.process.mark()
        assert host.send("get userstatus", locked=True) == 0
        assert not host.dump()["attached"]
        assert host.send("get skypeversion") == 0
        assert host.send("set mute on", locked=True) == 0
        end = host.marker(sim)
        sim.set_attach("connected")
        assert [l for l in host.process.lines[mark:end] if l.startswith("SENDMESSAGE")] == \
            ["SENDMESSAGE: get userstatus"]
        assert sim.log() == ["protocol 5", "get userstatus"], sim.log()
        # ... until Skype attaches again.
        host.discover(0)
        sim.wait_for_command("protocol 5", count=2)
        host.wait_dump(lambda d: d["attached"], what="attached again")
        assert host.send("get skypeversion") == 1
        sim.wait_for_command("get skypeversion")

        # ---- the API goes away (commands get 0) and comes back (0x8001)
        sim.api_gone()
        assert host.send("get userstatus") == 0
        assert not host.dump()["attached"]
        mark = host.process.mark()
        sim.api_back()
        host.process.wait_for_line(r"^!!! Try connect now \(API available\); issue #connect$", start=mark)
        sim.wait_for_command("protocol 5", count=3)
        host.wait_dump(lambda d: d["attached"], what="attached after API_BACK")

        # ---- a line from a stranger window is ignored; the same from Skype is read
        host.send("get userstatus")
        host.wait_dump(lambda d: d["user_status"] == 1, what="USERSTATUS ONLINE read")
        mark = host.process.mark()
        assert sim.foreign("USERSTATUS AWAY") == 0
        end = sim.program_marker(host.process)
        host.process.assert_no_line(r"RECEIVE", start=mark, end=end - 1)
        assert host.dump()["user_status"] == 1
        sim.send("USERSTATUS AWAY")
        host.process.wait_for_line(r"^RECEIVE: \tUSERSTATUS AWAY$", start=mark)
        host.wait_dump(lambda d: d["user_status"] == 3, what="USERSTATUS AWAY read")

        # ---- UTF-8 both ways
        mark = host.process.mark()
        sim.send("USER li.wei FULLNAME 李伟 (小李)")
        host.process.wait_for_line(r"^RECEIVE: \tUSER li\.wei FULLNAME 李伟 \(小李\)$", start=mark)
        assert host.send("message tanaka.h こんにちは、田中さん") == 1
        sim.wait_for_command("message tanaka.h こんにちは、田中さん")
        assert ("tanaka.h", "こんにちは、田中さん") in sim.messages()

        # ---- a synchronous Skype: replies come from inside the send
        sim.sync(True)
        mark, sim_mark = host.process.mark(), sim.process.mark()
        assert host.send("set mute on") == 1
        sim.process.wait_for_line(r"^SYNC-REPLY: MUTE ON$", start=sim_mark)
        host.process.wait_for_line(r"^RECEIVE: \tMUTE ON$", start=mark)
        host.wait_dump(lambda d: d["mic_on"] == 0, what="MUTE ON read")
        # With the lock held during the send, the inside answer is taken at
        # once (result 1) and parsed once the lock is free: the simulator
        # never waits for its timeout.
        mark, sim_mark = host.process.mark(), sim.process.mark()
        assert host.send("set mute off", locked=True) == 1
        sim.process.wait_for_line(r"^SYNC-REPLY: MUTE OFF$", start=sim_mark)
        host.process.wait_for_line(r"^RECEIVE: \tMUTE OFF$", start=mark)
        host.wait_dump(lambda d: d["mic_on"] == 1, what="MUTE OFF read")
        assert not sim.process.find_lines(r"^OUT-FAILED", start=sim_mark), sim.process.tail()
        sim.sync(False)
        assert host.send("get mute") == 1
        host.wait_dump(lambda d: d["attached"], what="still attached")
        sim.wait_for_command("get mute")


if __name__ == "__main__":
    harness.main(test)
