"""Native baresip user agents for the SIP bridge's stories: each runs from a
configuration folder of its own (baresip -f DIR) on 127.0.0.1, with a sine
tone as its microphone (ausine) and what it sends and receives dumped to WAV
files (sndfile), and is driven over its own ctrl_tcp port.

    agent = baresip_agent.Agent.start(tmp / "far", user="5551234", tone=1000)
    agent.command("dial", "sip:near@127.0.0.1:5070")
    agent.wait_event("CALL_ESTABLISHED")
    agent.stop()

Python 3 standard library only: the dominant frequency of a dump is found
with a Goertzel scan, not numpy.
"""
import json
import math
import pathlib
import shutil
import socket
import struct
import subprocess
import threading
import time

import harness

BARESIP = shutil.which("baresip")


def require():
    if BARESIP is None:
        harness.cannot_run("no baresip (scripts/setup.sh installs baresip-core)")


def free_sip_port():
    """A port p with p and p + 1 free (baresip listens for TLS on p + 1)."""
    for _ in range(50):
        p = harness.free_port()
        try:
            with socket.socket() as a, socket.socket() as b, \
                    socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
                a.bind(("127.0.0.1", p))
                b.bind(("127.0.0.1", p + 1))
                u.bind(("127.0.0.1", p))
            return p
        except OSError:
            continue
    raise AssertionError("no free pair of ports for SIP")


def netstring(obj):
    data = json.dumps(obj).encode()
    return str(len(data)).encode() + b":" + data + b","


CONFIG = """poll_method epoll
sip_listen 127.0.0.1:{sip}
net_interface 127.0.0.1
audio_source ausine,{tone}
audio_player aubridge,sink{sip}
audio_alert aubridge,sink{sip}
ausrc_srate 48000
auplay_srate 48000
ausrc_channels 2
auplay_channels 2
module_path /usr/lib/baresip/modules
module g711.so
module ausine.so
module aubridge.so
module sndfile.so
module_app account.so
module_app menu.so
module_app contact.so
module_app presence.so
module_app ctrl_tcp.so
ctrl_tcp_listen 127.0.0.1:{ctrl}
snd_path {dumps}
"""


class Agent:
    def __init__(self, folder, user, tone, sip, ctrl, contacts, answermode="manual"):
        self.folder = pathlib.Path(folder)
        self.answermode = answermode
        self.user, self.tone, self.sip, self.ctrl = user, tone, sip, ctrl
        self.contacts = contacts
        self.dumps = self.folder / "dumps"
        self.proc = None
        self.sock = None
        self.events = []
        self.responses = {}
        self._lock = threading.Lock()
        self._token = 0
        self.sent_at = None  # perf_counter just before the last command went out

    @property
    def uri(self):
        return f"sip:{self.user}@127.0.0.1:{self.sip}"

    @classmethod
    def start(cls, folder, user, tone, contacts=(), sip=None, ctrl=None, answermode="manual"):
        """Writes the configuration (`contacts`: lines of baresip's contacts
        file) and starts the agent; answermode "auto" answers every call at
        once (for timing runs, where a test's reaction would be measured)."""
        require()
        agent = cls(folder, user, tone, sip or free_sip_port(), ctrl or harness.free_port(), list(contacts),
                    answermode)
        agent.dumps.mkdir(parents=True, exist_ok=True)
        (agent.folder / "config").write_text(CONFIG.format(sip=agent.sip, tone=tone, ctrl=agent.ctrl,
                                                           dumps=agent.dumps))
        (agent.folder / "accounts").write_text(f"<{agent.uri};transport=udp>;regint=0;answermode={agent.answermode}\n")
        (agent.folder / "contacts").write_text("".join(c + "\n" for c in agent.contacts))
        agent.launch()
        return agent

    def launch(self, timeout=30):
        """Starts baresip and connects to its ctrl_tcp port."""
        self.log = open(self.folder / "baresip.log", "ab")
        self.proc = subprocess.Popen([BARESIP, "-f", str(self.folder)], stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)

        def connected():
            if self.proc.poll() is not None:
                raise AssertionError(f"baresip ended ({self.proc.returncode}): "
                                     + (self.folder / "baresip.log").read_text(errors="replace")[-2000:])
            try:
                return socket.create_connection(("127.0.0.1", self.ctrl), timeout=1)
            except OSError:
                return None
        self.sock = harness.wait_until(connected, timeout=timeout, interval=0.1, what="baresip's ctrl_tcp port")
        self.sock.settimeout(None)
        threading.Thread(target=self._read, args=(self.sock,), daemon=True).start()

    def _read(self, sock):
        buf = b""
        while True:
            try:
                chunk = sock.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            buf += chunk
            while b":" in buf:
                length, rest = buf.split(b":", 1)
                n = int(length)
                if len(rest) < n + 1:
                    break
                msg = json.loads(rest[:n])
                msg["_t"] = time.perf_counter()  # when it arrived, for timing runs
                buf = rest[n + 1:]
                with self._lock:
                    if msg.get("event"):
                        self.events.append(msg)
                    elif msg.get("response"):
                        self.responses[msg.get("token")] = msg

    # ------------------------------------------------------------ control
    def command(self, command, params="", timeout=10):
        """Sends a command and waits for its response; returns it."""
        with self._lock:
            self._token += 1
            token = f"t{self._token}"
        data = netstring({"command": command, "params": params, "token": token})
        self.sent_at = time.perf_counter()
        self.sock.sendall(data)
        return harness.wait_until(lambda: self.responses.get(token), timeout=timeout, interval=0.05,
                                  what=f"baresip's answer to {command}")

    def mark(self):
        with self._lock:
            return len(self.events)

    def wait_event(self, type_, since=0, timeout=30, param=None):
        """Waits for an event of `type_` (from event index `since` on);
        returns it."""
        def seen():
            with self._lock:
                for e in self.events[since:]:
                    if e.get("type") == type_ and (param is None or param in str(e.get("param", ""))):
                        return e
            return None
        try:
            return harness.wait_until(seen, timeout=timeout, interval=0.1, what=f"baresip event {type_}")
        except AssertionError as e:
            with self._lock:
                seen_types = [x.get("type") for x in self.events[since:] if x.get("type") != "CALL_RTCP"]
            raise AssertionError(f"{e}; events since {since}: {seen_types}")

    def count_events(self, type_, since=0):
        """How many events of `type_` came from event index `since` on."""
        with self._lock:
            return sum(1 for e in self.events[since:] if e.get("type") == type_)

    def stop(self, kill=False, timeout=15):
        """Ends the agent (SIGKILL with `kill`, as a crash) and waits for it."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            (self.proc.kill if kill else self.proc.terminate)()
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout)
        try:
            self.sock.close()
        except OSError:
            pass
        self.log.close()
        self.proc = None

    # -------------------------------------------------------------- audio
    def audio_mark(self):
        """What wait_audio needs to tell a later call's audio: the dumps now."""
        return list(self.dumps.glob("*.wav"))

    def heard_since(self, before, seconds):
        """The newest received dump not in `before` once it holds `seconds`
        of audio; else None."""
        found = [p for p in self.dumps_since(before) if p.name.endswith("-dec.wav")]
        return found and found[-1].stat().st_size > 44 + 2 * 8000 * seconds and found[-1] or None

    def dumps_since(self, before):
        """The dump files sndfile wrote that were not in `before`."""
        return sorted(set(self.dumps.glob("*.wav")) - set(before))

    def received_dump(self, before):
        """The newest decoded (received) dump written since `before`."""
        found = [p for p in self.dumps_since(before) if p.name.endswith("-dec.wav")]
        assert found, f"no received-audio dump in {self.dumps}: {list(self.dumps.iterdir())}"
        return found[-1]


def _pcm(path):
    """(rate, channels, data bytes) of a 16-bit PCM WAV dump."""
    raw = pathlib.Path(path).read_bytes()
    assert raw[:4] == b"RIFF" and raw[8:12] == b"WAVE", f"{path} is no WAV file"
    channels, rate = struct.unpack_from("<HI", raw, 22)
    bits, = struct.unpack_from("<H", raw, 34)
    assert bits == 16, f"{path}: {bits} bits a sample"
    return rate, channels, raw[44:]


def recent_peak(path, seconds=0.2):
    """The loudest sample of the last `seconds` of a dump (the first channel)."""
    rate, channels, data = _pcm(path)
    frames = len(data) // (2 * channels)
    start = max(0, frames - int(rate * seconds))
    return max((abs(struct.unpack_from("<h", data, i * 2 * channels)[0]) for i in range(start, frames)), default=0)


def dominant_frequency(path, low=100, high=3000, step=10, seconds=0.5):
    """The frequency (Hz, to `step`) with the most energy in half a second
    from the middle of a 16-bit PCM WAV dump (the first channel). sndfile
    fills in the header's sizes only when the call ends, so the data's
    length is taken from the file, not the header."""
    rate, channels, data = _pcm(path)
    frames = len(data) // (2 * channels)
    want = int(rate * seconds)
    assert frames >= want, f"{path}: only {frames / rate:.2f} s of audio"
    start = (frames - want) // 2
    samples = [struct.unpack_from("<h", data, (start + i) * 2 * channels)[0] for i in range(want)]
    peak = max(abs(s) for s in samples)
    assert peak > 500, f"{path}: silence (peak {peak})"
    best, best_power = None, -1.0
    for f in range(low, high + 1, step):
        w = 2 * math.pi * f / rate
        coeff = 2 * math.cos(w)
        s1 = s2 = 0.0
        for x in samples:
            s1, s2 = x + coeff * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - coeff * s1 * s2
        if power > best_power:
            best, best_power = f, power
    return best


# The Windows baresip.exe as the user's agent: the bridge starts it through
# its INI's [Baresip] Start= and Config=, as an installed bridge does. The
# modules are built into the exe; the config's module lines choose them. Its
# microphone is a sine tone (ausine) and what it plays is recorded (aurec,
# which truncates its file when a call opens the player).
WINDOWS_CONFIG = """poll_method select
sip_listen 127.0.0.1:{sip}
net_interface 127.0.0.1
audio_source {source}
audio_player {player}
audio_alert {alert}
ausrc_srate 48000
auplay_srate 48000
ausrc_channels 2
auplay_channels 2
module g711.so
module ausine.so
module aurec.so
{winwave}module_app account.so
module_app contact.so
module_app menu.so
module_app presence.so
module_app ctrl_tcp.so
ctrl_tcp_listen 127.0.0.1:{ctrl}
"""


def windows_baresip(arch):
    """The folder of the Windows baresip.exe of `arch` ("x86" or "x64") that
    the build made (scripts/build-baresip.sh --print-dir), from
    TAVELINK_BARESIP_WIN32 / TAVELINK_BARESIP_WIN64; None when not given."""
    import os
    value = os.environ.get("TAVELINK_BARESIP_WIN32" if arch == "x86" else "TAVELINK_BARESIP_WIN64", "")
    return pathlib.Path(value) if value and (pathlib.Path(value) / "baresip.exe").exists() else None


class WindowsAgent:
    """The user's own baresip.exe, in `folder` (the bridge's baresip folder):
    the exe and its licences copied from `build`, and the configuration
    folder `config` beside it. The test never speaks to it: the bridge does,
    and the bridge's job ends it with the bridge."""

    def __init__(self, folder, user, tone, sip, ctrl, contacts, win_path):
        self.folder = pathlib.Path(folder)
        self.user, self.tone, self.sip, self.ctrl = user, tone, sip, ctrl
        self.contacts = list(contacts)
        self.config = self.folder / "config"
        self.dumps = self.config / "recorded"
        self.heard = self.dumps / "heard.wav"
        self.win_path = win_path

    @property
    def uri(self):
        return f"sip:{self.user}@127.0.0.1:{self.sip}"

    @classmethod
    def prepare(cls, build, folder, user, tone, contacts, win_path, sip=None, ctrl=None, sound=None):
        """Copies baresip.exe (and its licences) and writes its configuration;
        `win_path` turns a Unix path into the Wine one; `sound`: (source,
        player) in baresip's module,device form instead of the tone and the
        recorder (e.g. winwave devices). Returns the agent; the bridge
        starts it."""
        agent = cls(folder, user, tone, sip or free_sip_port(), ctrl or harness.free_port(), contacts, win_path)
        agent.dumps.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(pathlib.Path(build) / "baresip.exe", agent.folder / "baresip.exe")
        if (pathlib.Path(build) / "licences").is_dir():
            shutil.copytree(pathlib.Path(build) / "licences", agent.folder / "licences", dirs_exist_ok=True)
        source, player = sound or (f"ausine,{tone}", "aurec," + win_path(agent.heard))
        # winwave only where a story plays through Windows' sound: without
        # a sound server it finds no device, which the bridge rightly reports
        # as a baresip that cannot make calls.
        winwave = "module winwave.so\n" if "winwave" in source + player else ""
        (agent.config / "config").write_text(WINDOWS_CONFIG.format(
            sip=agent.sip, ctrl=agent.ctrl, source=source, player=player, winwave=winwave,
            alert="aurec," + win_path(agent.dumps / "alert.wav")))
        (agent.config / "accounts").write_text(f"<{agent.uri};transport=udp>;regint=0\n")
        (agent.config / "contacts").write_text("".join(c + "\n" for c in agent.contacts))
        return agent

    def audio_mark(self):
        """Moves the last recording aside, so that the next call's player
        makes a new one; a player still closing writes on in the old file
        (moved from the Unix side, its open handle follows it)."""
        self._marks = getattr(self, "_marks", 0) + 1
        if self.heard.exists():
            self.heard.rename(self.dumps / f"heard-{self._marks}.wav")
        return self._marks

    def heard_since(self, mark, seconds):
        """The recording made after audio_mark() gave `mark` once it holds
        `seconds` of audio; else None."""
        assert mark == self._marks, "a newer audio_mark() moved that recording aside"
        try:
            rate, channels, data = _pcm(self.heard)
        except (OSError, AssertionError, struct.error):
            return None
        return self.heard if len(data) >= 2 * channels * rate * seconds else None

    def stop(self, kill=False, timeout=15):
        pass
