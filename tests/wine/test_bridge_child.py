"""The SIP bridge's start-it-yourself path, its Windows mechanics: with
`Start` set, the bridge starts that program, starts it again when it ends,
and ends it when the bridge exits; a second bridge does not run beside it.

Under Wine a Windows program cannot manage a native Linux process (Wine's
CreateProcessW of a Linux binary reports success with process id 0), so the
child here is a Windows program that keeps running until told to end: the
Skype simulator, whose control channel (SKYPE_SIM_CONTROL, inherited from
the bridge's environment) shows whether it runs and takes QUIT. No baresip
listens at the bridge's port; the bridge keeps trying meanwhile."""
import socket

import harness

WM_CLOSE = 0x0010
API_CLASS = "tTavelinkSipBridgeAPI"


def reachable(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def test():
    with harness.Session("bridge-child") as s:
        folder = s.install()
        bridge = folder / "bridge" / "TavelinkSipBridge.exe"
        child = folder / "tools" / "Skype.exe"
        if not bridge.exists() or not child.exists():
            harness.cannot_run("no SIP bridge or simulator in the build")
        control = harness.free_port()
        (bridge.parent / "TavelinkSipBridge.ini").write_text(
            "[Baresip]\nPort=%d\nStart=%s\n" % (harness.free_port(), s.win_path(child)))
        p = s.run(bridge, env={"SKYPE_SIM_CONTROL": f"127.0.0.1:{control}"}, name="bridge")
        first = p.wait_for_line(r"^BARESIP-STARTED: pid (\d+)$", timeout=60)
        harness.wait_until(lambda: reachable(control), timeout=60, what="the child's control channel")
        # One bridge at a time: a second one says so and ends.
        rc, out = s.run_sync(bridge, timeout=60)
        assert rc == 1 and "ERROR: a bridge runs already" in out, (rc, out)
        # The child ends: the bridge starts it again.
        mark = p.mark()
        with socket.create_connection(("127.0.0.1", control), timeout=10) as c:
            c.sendall(b"QUIT\n")
            c.recv(100)
        p.wait_for_line(r"^BARESIP-EXITED: 0$", start=mark, timeout=30)
        second = p.wait_for_line(r"^BARESIP-STARTED: pid (\d+)$", start=mark, timeout=30)
        assert second.group(1) != first.group(1), (first.group(0), second.group(0))
        harness.wait_until(lambda: reachable(control), timeout=60, what="the restarted child's control channel")
        # The bridge exits: what it started ends with it.
        helper = folder / "testing" / "PostMessage.exe"
        rc, _ = s.run_sync(helper, [API_CLASS, WM_CLOSE, 0, 0], timeout=60)
        assert rc == 0, "the bridge's API window was not found"
        p.wait_for_line(r"^EXIT$", timeout=30)
        assert p.wait(30) == 0
        harness.wait_until(lambda: not reachable(control), timeout=30, what="the child ended with the bridge")


if __name__ == "__main__":
    harness.main(test)
