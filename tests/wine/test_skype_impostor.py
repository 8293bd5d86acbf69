"""Attach answers from a program that is not Skype: the real transport
(SkypeApiHost.exe) against the Skype simulator run from a copy named
"Skypo.exe". Its "connected" is ignored: the host stays unattached, sends
nothing, and the impostor's lines are not read. So is every other status:
"API available" broadcasts no discover (nor resets anything), "refused"
raises no box, "pending" and "not available" write no line of their own;
each writes only the ignored line. The same simulator under Skype's image
name in other letter case ("SKYPE.EXE") is taken as Skype."""

import harness
import skype_sim

def test():
    with harness.Session("skype-impostor") as s:
        folder = s.install()
        impostor = skype_sim.start(s, folder, attach="connected", image="Skypo.exe", name="Skypo.exe")
        host = skype_sim.start_host(s, folder)

        ignored = r"^!!! Attach answer from a window not of Skype\.exe ignored$"
        mark, sim_mark = host.process.mark(), impostor.process.mark()
        answers = ("pending", "notavailable", "refused", "available", "connected")
        for n, answer in enumerate(answers, 1):
            impostor.set_attach(answer)
            host.discover(0)
            # Each answer is handled (and ignored) before the next discover.
            host.process.wait_for_count(ignored, n, timeout=20, start=mark)
        end = host.process.mark()
        assert not host.dump()["attached"]
        host.process.assert_no_line(r"^!!! (Connected|Pending|Connection refused|Skype API not|Try connect)",
                                    start=mark, end=end)
        assert not s.find_windows(name="^Tavelink$", only_visible=True), "a refusal box is up"
        # Only the host's own discovers (code 0) reached it: none with code 5.
        impostor.marker()
        assert not impostor.process.find_lines(r"^DISCOVER: from 0x[0-9a-f]+ code 5$", start=sim_mark)
        assert len(impostor.process.find_lines(r"^DISCOVER: from 0x[0-9a-f]+ code 0$", start=sim_mark)) == \
            len(answers)
        assert host.send("get userstatus") == 0
        assert impostor.log() == [], impostor.log()
        # It believes it is attached, and what it sends is refused.
        impostor.send("USERSTATUS AWAY")
        impostor.marker()  # delivered by now
        assert ("USERSTATUS AWAY", 0) in impostor.sent(), impostor.sent()
        # The impostor's answers are the host's marker: one more, ignored
        # like the rest, is handled after everything the impostor sent.
        before = host.process.mark()
        host.discover(0)
        end = host.process.wait_for_mark(ignored, timeout=20, start=before)
        host.process.assert_no_line(r"^RECEIVE", start=mark, end=end)
        impostor.quit()
        impostor.process.wait(20)

        # Skype's own image name, in any letter case, is Skype.
        skype = skype_sim.start(s, folder, attach="connected", image="SKYPE.EXE", name="SKYPE.EXE")
        mark = host.process.mark()
        host.discover(0)
        skype.wait_for_command("protocol 5", timeout=20)
        host.wait_dump(lambda d: d["attached"], what="attached to SKYPE.EXE")
        host.process.wait_for_line(r"^!!! Connected; to terminate issue #disconnect$", start=mark)
        assert host.send("get userstatus") == 1
        skype.wait_for_command("get userstatus")

if __name__ == "__main__":
    harness.main(test)
