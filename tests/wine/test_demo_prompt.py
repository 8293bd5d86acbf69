"""The interactive demo's prompt (scripts/demo.py --interactive, here on the
session's own Xvfb): each command says what it did, "answer", "hangup" and
"status HANDLE WORD" too, and "quit" ends the demo and everything it
started."""
import os
import pathlib
import subprocess
import sys

import harness

ROOT = pathlib.Path(__file__).resolve().parents[2]
COMMANDS = ["ring li.wei", "answer", "hangup", "status bob_m away", "bogus", "quit"]


def test():
    with harness.Session("demo-prompt") as s:
        harness.windows_dir()
        env = dict(os.environ, DISPLAY=s.display)
        demo = subprocess.run([sys.executable, str(ROOT / "scripts" / "demo.py"), "--interactive"], env=env,
                              input="\n".join(COMMANDS) + "\n", capture_output=True, text=True, timeout=300)
        out = demo.stdout
        assert demo.returncode == 0, (demo.returncode, out, demo.stderr[-2000:])
        said = [line.split("demo: ", 1)[1] for line in out.replace("demo> ", "\n").splitlines()
                if line.startswith("demo: ")]
        rang = [line for line in said if line.startswith("call ") and line.endswith(" rings")]
        assert len(rang) == 1, said
        call = rang[0].split()[1]
        want = [f"call {call} rings", f"call {call} answered (status INPROGRESS)",
                f"call {call} hung up (status FINISHED)", "bob_m is AWAY now", "?",
                "done; everything this demo started has been stopped"]
        start = said.index(rang[0])
        assert said[start:] == want, said[start:]


if __name__ == "__main__":
    harness.main(test)
