"""An attach answer "connected" from a program that is not Skype: the real
transport (SkypeApiHost.exe) against the Skype simulator run from a copy
named "Skypo.exe". Its answer is ignored: the host stays unattached, sends
nothing, and the impostor's lines are not read. The same simulator under
Skype's image name in other letter case ("SKYPE.EXE") is taken as Skype."""

import harness
import skype_sim

def test():
    with harness.Session("skype-impostor") as s:
        folder = s.install()
        impostor = skype_sim.start(s, folder, attach="connected", image="Skypo.exe", name="Skypo.exe")
        host = skype_sim.start_host(s, folder)

        mark, sim_mark = host.process.mark(), impostor.process.mark()
        host.discover(0)
        impostor.process.wait_for_line(r"^ATTACH: 0 to 0x", timeout=20, start=sim_mark)
        host.process.wait_for_line(r"^!!! Attach answer from a window not of Skype\.exe ignored$", timeout=20,
                                   start=mark)
        end = host.marker(impostor)
        assert not host.dump()["attached"]
        host.process.assert_no_line(r"^!!! Connected", start=mark, end=end)
        assert host.send("get userstatus") == 0
        assert impostor.log() == [], impostor.log()
        # It believes it is attached, and what it sends is refused.
        impostor.send("USERSTATUS AWAY")
        impostor.marker()  # delivered by now
        assert ("USERSTATUS AWAY", 0) in impostor.sent(), impostor.sent()
        end = host.marker(impostor)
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
