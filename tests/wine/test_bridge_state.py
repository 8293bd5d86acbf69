"""The SIP bridge with the shipped Windows baresip.exe, which the bridge
starts itself (Start=, Config=): that baresip's output reaches the bridge's
log file through its pipe; the account in the INI, its password protected
as Tavelink's account page protects it, goes to baresip over ctrl_tcp and
shows in SIPSTATE, and a registrar that does not answer shows as NOANSWER;
the INI read again without the account makes the bridge peer to peer; a SIP
port another program holds, no sound device, and a program that cannot be
started, each give their SIPSTATE. The password is in no trace line and no log line.

The baresip.exe folder is TAVELINK_BARESIP_WIN32 (32-bit runs) or
TAVELINK_BARESIP_WIN64 (64-bit runs), else what scripts/build-baresip.sh
--print-dir gives."""
import os
import pathlib
import re
import socket
import subprocess

import harness
from baresip_agent import free_sip_port

WM_CLOSE = 0x0010
API_CLASS = "tTavelinkSipBridgeAPI"
PASSWORD = "Tl-6f2a-secret"

CONFIG = """sip_listen 127.0.0.1:{sip}
net_interface 127.0.0.1
audio_source ausine,440
audio_player aurec,{rec}
audio_alert aurec,{rec}
ausrc_srate 48000
auplay_srate 48000
ausrc_channels 2
auplay_channels 2
module g711
module ausine
module aurec
module_app account
module_app menu
module_app contact
module_app ctrl_tcp
ctrl_tcp_listen 127.0.0.1:{ctrl}
"""


def baresip_exe(arch):
    """The shipped baresip.exe: from the variable, else from the build
    script, which builds it when its cache has none."""
    variable = "TAVELINK_BARESIP_WIN32" if arch == "x86" else "TAVELINK_BARESIP_WIN64"
    value = os.environ.get(variable, "")
    if not value:
        script = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "build-baresip.sh"
        done = subprocess.run([str(script), "--print-dir", "i686" if arch == "x86" else "x86_64"],
                              capture_output=True, text=True, timeout=3000)
        value = done.stdout.strip().splitlines()[-1] if done.returncode == 0 and done.stdout.strip() else ""
    folder = pathlib.Path(value)
    if not value or not (folder / "baresip.exe").is_file():
        harness.cannot_run(f"no baresip.exe ({variable} unset, scripts/build-baresip.sh --print-dir gave none)")
    return folder / "baresip.exe"


def unused_udp_port():
    """A UDP port nobody listens on: a registrar that does not answer."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
        u.bind(("127.0.0.1", 0))
        return u.getsockname()[1]


class Stage:
    def __init__(self, session, folder):
        self.s = session
        self.bridge = folder / "bridge" / "TavelinkSipBridge.exe"
        self.ini = self.bridge.parent / "TavelinkSipBridge.ini"
        self.helper = folder / "testing" / "PostMessage.exe"
        self.protect = folder / "testing" / "BridgeProtect.exe"
        for exe in (self.bridge, self.helper, self.protect):
            if not exe.exists():
                harness.cannot_run(f"no {exe.name} in the build")

    def baresip_folder(self, name, sip, ctrl):
        folder = self.s.drive_c / "sip" / name
        folder.mkdir(parents=True)
        (folder / "config").write_text(CONFIG.format(sip=sip, ctrl=ctrl, rec=self.s.win_path(folder / "heard.wav")))
        (folder / "accounts").write_text("")
        (folder / "contacts").write_text("<sip:bob@127.0.0.1:5999>;presence=p2p\n")
        return folder

    def stop(self, p):
        rc, _ = self.s.run_sync(self.helper, [API_CLASS, WM_CLOSE, 0, 0], timeout=60)
        assert rc == 0, "the bridge's API window was not found"
        p.wait_for_line(r"^EXIT$", timeout=30)
        assert p.wait(30) == 0


def test():
    arch = harness.width().arch
    exe = None
    with harness.Session("bridge-state") as s:
        st = Stage(s, s.install())
        exe = s.win_path(baresip_exe(arch))
        rc, out = s.run_sync(st.protect, [PASSWORD], timeout=60)
        assert rc == 0, out
        blob = out.strip().splitlines()[-1]
        assert re.fullmatch(r"[A-Za-z0-9+/=]{40,}", blob), out

        # 1. The account, with a registrar that does not answer.
        sip, ctrl, registrar = free_sip_port(), harness.free_port(), unused_udp_port()
        folder = st.baresip_folder("one", sip, ctrl)
        aor = f"alice@127.0.0.1:{registrar}"
        base = (f"[Baresip]\nPort={ctrl}\nStart={exe}\nConfig={s.win_path(folder)}\n"
                f"[Bridge]\nPresencePollMs=500\n")
        st.ini.write_text(base + f"[Account]\nAddress=sip:{aor}\nPasswordDpapi={blob}\nRegisterSeconds=60\n")
        p = s.run(st.bridge, name="bridge")
        log_line = p.wait_for_line(r"^LOG: (.*)$", timeout=60)
        p.wait_for_line(r"^BARESIP-STARTED: pid \d+$", timeout=60)
        p.wait_for_line(r"^BARESIP-OUT: .*baresip is ready", timeout=60)
        p.wait_for_line(r"^BARESIP: connected$", timeout=60)
        p.wait_for_line(r"^BARESIP> uafind sip:" + re.escape(aor) + "$", timeout=30)
        p.wait_for_line(r"^BARESIP> uanew <sip:" + re.escape(aor) + r">;auth_pass=\*\*\*;regint=60$", timeout=30)
        p.wait_for_line(r"^STATE: SIPSTATE REGISTERING " + re.escape(aor) + "$", timeout=30)
        p.wait_for_line(r"^STATE: SIPSTATE NOANSWER 127\.0\.0\.1:%d$" % registrar, timeout=90)
        p.assert_no_line(r"CONNSTATUS ONLINE", what="online while the account is not registered")

        # 2. The INI without the account, read again: peer to peer.
        mark = p.mark()
        st.ini.write_text(base)
        p.wait_for_line(r"^SETTINGS: .* changed, read again$", start=mark, timeout=30)
        p.wait_for_line(r"^BARESIP> uadel sip:" + re.escape(aor) + "$", start=mark, timeout=30)
        p.wait_for_line(r"^STATE: SIPSTATE READY$", start=mark, timeout=30)
        p.wait_for_line(r"^DROP \(no attached client\): CONNSTATUS ONLINE$", start=mark, timeout=30)
        st.stop(p)

        # The log: the bridge's traces and baresip's output, no password.
        log = pathlib.Path(str(s.drive_c) + log_line.group(1)[2:].replace("\\", "/"))
        text = log.read_text(errors="replace")
        assert "BARESIP-OUT: " in text and "STATE: SIPSTATE NOANSWER" in text, text[-2000:]
        assert PASSWORD not in text, "the password in the log"
        assert PASSWORD not in p.output, "the password in the trace"
        assert "auth_pass=***" in text, text[-2000:]
        print(f"figure: log {log.stat().st_size} bytes", flush=True)

        # 3. The SIP port held by another program: another baresip.exe.
        sip, ctrl = free_sip_port(), harness.free_port()
        holder = s.run(exe, ["-f", s.win_path(st.baresip_folder("holder", sip, harness.free_port()))],
                       name="holder")
        holder.wait_for_line(r"baresip is ready", timeout=60)
        folder = st.baresip_folder("busy", sip, ctrl)
        st.ini.write_text(f"[Baresip]\nPort={ctrl}\nStart={exe}\nConfig={s.win_path(folder)}\n")
        p = s.run(st.bridge, name="bridge-busy")
        p.wait_for_line(r"^STATE: SIPSTATE PORTBUSY %d$" % sip, timeout=60)
        st.stop(p)
        holder.kill()

        # 4. Windows' own sound module: no devices (as in a prefix without
        # sound) is NOSOUND over READY; devices are READY.
        sip, ctrl = free_sip_port(), harness.free_port()
        folder = st.baresip_folder("sound", sip, ctrl)
        config = folder / "config"
        config.write_text(config.read_text().replace("module aurec\n", "module aurec\nmodule winwave\n"))
        st.ini.write_text(f"[Baresip]\nPort={ctrl}\nStart={exe}\nConfig={s.win_path(folder)}\n")
        p = s.run(st.bridge, name="bridge-sound")
        devices = p.wait_for_line(r"^BARESIP-OUT: winwave: output devices: (\d+), input devices: (\d+)", timeout=60)
        p.wait_for_line(r"^BARESIP: connected$", timeout=60)
        if "0" in devices.groups():
            p.wait_for_line(r"^STATE: SIPSTATE NOSOUND$", timeout=30)
            p.wait_for_line(r"^DROP \(no attached client\): SIPSTATE NOSOUND$", timeout=30)
            p.assert_no_line(r"CONNSTATUS ONLINE", what="online without a sound device")
        else:
            p.wait_for_line(r"^STATE: SIPSTATE READY$", timeout=30)
        print(f"figure: {devices.group(0)}", flush=True)
        st.stop(p)

        # 5. A program that is not there.
        st.ini.write_text(f"[Baresip]\nPort={harness.free_port()}\nStart=C:\\nowhere\\baresip.exe\n")
        p = s.run(st.bridge, name="bridge-nostart")
        p.wait_for_line(r"^STATE: SIPSTATE NOSTART baresip\.exe$", timeout=60)
        st.stop(p)


if __name__ == "__main__":
    harness.main(test)
