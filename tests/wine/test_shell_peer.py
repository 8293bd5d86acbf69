"""Another program in Skype's place, named in TavelinkCFG.ini's [Peer]
section: ProcessName=Bridge.exe, Path=Bridge\\Bridge.exe (a path in the
program's folder). The peer is the Skype simulator run from a copy of that
name, with its sample contact book beside it; a simulator under Skype's own
name runs as well and answers "connected" to every discover.

With "RunWithSkype" 1 the program starts the peer from its Path (not from
Skype's "SkypePath"), the watcher reports the peer (event 7) and not the
running Skype.exe, and only the peer's window attaches: Skype.exe's attach
answers are ignored with the peer's name in the line, and it is never sent
a command. Skype's own registry key is neither read nor made. When the peer
ends, the watcher reports it gone (event 6) although Skype.exe still runs."""
import shutil
import socket
import time

import harness
import skype_sim

SKYPE_KEY = r"HKCU\software\Skype\Phone"


def connect(port, timeout=60):
    """The launched peer's control channel, once it is listening."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return skype_sim.SkypeSim(None, port)
        except OSError:
            if time.monotonic() > deadline:
                raise AssertionError(f"the launched peer's control channel on {port} never opened")
            time.sleep(0.2)


def test():
    with harness.Session("shell-peer") as s:
        folder = s.install()
        tools = folder / "tools"
        if not (tools / "Skype.exe").exists():
            harness.cannot_run("no Skype simulator in the build")
        peer_dir = folder / "Bridge"
        peer_dir.mkdir()
        shutil.copy(tools / "Skype.exe", peer_dir / "Bridge.exe")
        shutil.copy(tools / "contacts.txt", peer_dir / "contacts.txt")
        ini = folder / "TavelinkCFG.ini"
        ini.write_text(ini.read_text() + "\r\n[Peer]\r\nProcessName=Bridge.exe\r\nPath=Bridge\\Bridge.exe\r\n")
        s.reg_add(harness.PROGRAM_KEY, "TavelinkPath", s.win_path(folder))
        s.reg_add(harness.PROGRAM_KEY, "RunWithSkype", 1, "REG_DWORD")
        assert not s.reg_key_exists(SKYPE_KEY)

        skype = skype_sim.start(s, folder, attach="connected")
        port = harness.free_port()
        program = harness.start_tavelink(s, folder, env={"SKYPE_SIM_CONTROL": f"127.0.0.1:{port}"})
        program.wait_for_line(r"^SKYPE LAUNCH: C:\\Tavelink\\Bridge\\Bridge\.exe started$", timeout=30)
        program.wait_for_line(r"^FRAME: event 7$", timeout=30)
        peer = connect(port)
        # The peer announces its API when it starts; the program discovers
        # and the peer attaches it.
        peer.wait_for_command("protocol 5", timeout=60)
        program.wait_for_line(r"^!!! Connected; to terminate issue #disconnect$", timeout=30)
        # Skype.exe answered the same discovers: ignored, by the peer's name.
        program.wait_for_line(r"^!!! Attach answer from a window not of Bridge\.exe ignored$", timeout=30)
        skype.marker()
        assert skype.log() == [], skype.log()
        assert len(program.find_lines(r"^FRAME: event 7$")) == 1, program.output
        assert not s.reg_key_exists(SKYPE_KEY), "Skype's key was made"

        # The peer ends; Skype.exe runs on, and does not count.
        mark = program.mark()
        peer.request("QUIT")
        peer.close()
        program.wait_for_line(r"^FRAME: event 6$", timeout=30, start=mark)
        assert skype.process.running()
        assert harness.exit_tavelink(s, folder, program) == 0
        assert not s.reg_key_exists(SKYPE_KEY), "Skype's key was made"


if __name__ == "__main__":
    harness.main(test)
