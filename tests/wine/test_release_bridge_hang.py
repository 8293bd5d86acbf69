"""A SIP bridge that does not close, met by the installer under Wine (a
hidden window of the bridge's API class that never handles a message,
testing/HungFrame.exe --class tTavelinkSipBridgeAPI):

- a silent upgrade gives up with status 2 within its waits (5 s for the
  close message, 15 s for the window to go), and replaces nothing;
- the wizard names the bridge's program and Task Manager and offers Retry
  and Cancel instead of hanging; Retry while it still runs asks again;
  once the bridge is ended, Retry goes on to the end;
- the uninstaller does the same: a silent one ends with status 2 and
  removes nothing."""
import os
import pathlib
import time

import harness
import release_kit as rk

BRIDGE_CLASS = "tTavelinkSipBridgeAPI"
RETRY = 4  # a message box's Retry (IDRETRY)
RUN_BOX = 1203  # the finish page's "Start Tavelink now"


def bridge_window(s):
    """Whether a window of the bridge's class exists (WM_NULL posted to it)."""
    return s.run_sync(s.out_dir / "testing" / "PostMessage.exe", [BRIDGE_CLASS, 0, 0, 0], timeout=60)[0] == 0


def hung_bridge(s):
    hung = s.run(s.out_dir / "testing" / "HungFrame.exe", ["--class", BRIDGE_CLASS])
    harness.wait_until(lambda: bridge_window(s), timeout=30, what="the hung bridge window")
    return hung


def test():
    dest, ver = rk.package()
    setup = rk.setup_exe(dest, ver)
    title = rk.setup_title(ver)
    with harness.Session("release-bridge-hang") as s:
        assert rk.run_setup(s, setup) == 0
        folder = rk.default_folder(s)
        root = rk.unix_path(s, folder)
        assert (root / "bridge" / "TavelinkSipBridge.exe").exists()
        marker = root / "bridge" / "TavelinkSipBridge.exe"
        marker.write_bytes(b"the running one")

        hung = hung_bridge(s)
        started = time.monotonic()
        assert rk.run_setup(s, setup) == 2
        waited = time.monotonic() - started
        assert marker.read_bytes() == b"the running one", "a file was replaced"
        print(f"figure: silent setup gave up after {waited:.1f} s", flush=True)

        # Through the wizard: asked, not hung; Retry while it runs asks again.
        local = s.drive_c / "setup" / setup.name
        wizard = s.run(local, [])
        rk.click_through(s, title, [(r"License Agreement", rk.NEXT), (r"already installed", rk.NEXT),
                                    (r"Choose Components", rk.NEXT), (r"ctrl_tcp address", rk.NEXT)])
        rk.wait_for_page(s, title, r"does not answer", timeout=90)
        said = rk.wizard_text(s, title)
        assert "TavelinkSipBridge.exe" in said and "Task Manager" in said and "Retry" in said, said
        shots = pathlib.Path(os.environ.get("TAVELINK_BINARY_DIR") or "/tmp") / "shots" / "installer"
        shots.mkdir(parents=True, exist_ok=True)
        rk.wizard_shot(s, title, shots / "bridge-not-closing-en.png")
        rk.wizard_click(s, title, RETRY)
        rk.wait_for_page(s, title, r"does not answer", timeout=90)
        assert marker.read_bytes() == b"the running one"
        hung.kill()
        harness.wait_until(lambda: not bridge_window(s), timeout=30, what="the hung bridge ended")
        rk.wizard_click(s, title, RETRY)
        harness.wait_until(lambda: any(r[1] == RUN_BOX for r in rk.wizard_controls(s, title)), timeout=120,
                           what="the finish page")
        rk.wizard_click(s, title, RUN_BOX)
        rk.wizard_click(s, title, rk.NEXT)
        assert wizard.wait(30) == 0
        assert marker.read_bytes() != b"the running one", "the bridge was not replaced after Retry"

        # The uninstaller, silently, with the bridge hung: nothing removed.
        hung = hung_bridge(s)
        exe = root / "Uninstall.exe"
        rc = rk.run_uninstall_in_place(s, folder)
        assert rc == 2, rc
        assert exe.exists() and (root / "Tavelink.exe").exists() and s.reg_key_exists(rk.UNINSTALL_KEY)
        hung.kill()


if __name__ == "__main__":
    harness.main(test)
