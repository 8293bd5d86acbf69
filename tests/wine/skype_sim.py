"""Client for the Skype simulator (out/tools/Skype.exe) and its control channel.

    import harness, skype_sim
    with harness.Session("x") as s:
        folder = s.install()
        sim = skype_sim.start(s, folder, attach="pending,connected")
        ...
        sim.wait_for_command("protocol 5")
        call_id = sim.incoming("li.wei")
        sim.answer(call_id)

The simulator prints every command it receives ("CMD: ..."), every line it
delivers ("OUT: ... -> result") and every control request on its standard
output; the control channel (one text line per request and per answer, TCP on
127.0.0.1) is what the tests assert on. See docs/skype-simulator.md.

Python 3 standard library only.
"""

import json
import pathlib
import re
import shutil
import socket
import time

import harness


class SimError(AssertionError):
    pass


class SkypeSim:
    def __init__(self, process, port):
        self.process = process
        self.port = port
        self._sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self._file = self._sock.makefile("rwb")

    # ------------------------------------------------------------- channel
    def request(self, line):
        """Sends one control line; returns the answer after "OK" ("" when
        bare). An "ERR ..." answer raises SimError."""
        self._file.write(line.encode("utf-8") + b"\n")
        self._file.flush()
        answer = self._file.readline().decode("utf-8").rstrip("\r\n")
        if not answer:
            raise SimError(f"simulator closed the control channel after {line!r}")
        if answer.startswith("ERR"):
            raise SimError(f"simulator refused {line!r}: {answer}")
        return answer[3:] if answer.startswith("OK ") else ""

    def _json(self, line):
        return json.loads(self.request(line))

    def close(self):
        try:
            self._file.close()
            self._sock.close()
        except OSError:
            pass

    # ------------------------------------------------------------- queries
    def log(self):
        """Every command received so far, in order (UTF-8 decoded)."""
        return self._json("LOG")

    def clear_log(self):
        self.request("CLEARLOG")

    def sent(self):
        """[(line, result the client returned)] for every delivered line;
        result -1 means the delivery failed."""
        return [tuple(x) for x in self._json("SENT")]

    def state(self):
        return self._json("STATE")

    def calls(self):
        return self._json("CALLS")

    def messages(self):
        return [tuple(x) for x in self._json("MESSAGES")]

    def client(self):
        return self._json("CLIENT")

    def count(self, command):
        return sum(1 for c in self.log() if c == command)

    def count_matching(self, pattern):
        """How many commands so far match the compiled regex `pattern`."""
        return sum(1 for c in self.log() if pattern.search(c))

    def wait_for_command(self, command, count=1, timeout=30):
        """Waits until `command` (exact text, or a compiled regex) has been
        received `count` times; returns the log."""
        def seen():
            log = self.log()
            if isinstance(command, re.Pattern):
                n = sum(1 for c in log if command.search(c))
            else:
                n = sum(1 for c in log if c == command)
            return log if n >= count else None
        try:
            return harness.wait_until(seen, timeout=timeout, interval=0.1,
                                      what=f"command {command!r} x{count}")
        except AssertionError as e:
            raise AssertionError(f"{e}; log: {self.log()}")

    def marker(self):
        """A control request whose trace line the simulator writes after
        everything it was asked or sent before has been handled (one window
        thread does it all, in order); returns the index past that line in
        the simulator's output."""
        before = self.process.mark()
        self.request("PING")
        return self.process.wait_for_mark(r"^CTL: PING -> OK PONG$", timeout=30, start=before)

    def program_marker(self, program, timeout=30):
        """Delivers "PONG" (a line the program reads and ignores) to the
        attached program; it arrives after every line queued before it, and
        the window procedure handles lines one by one, so once its
        "RECEIVE:" trace line is in, everything delivered before has been
        handled. Returns the index past that line in `program`'s output."""
        before = program.mark()
        self.send("PONG")
        return program.wait_for_mark(r"^RECEIVE: \tPONG$", timeout=timeout, start=before)

    def wait_attached(self, timeout=30):
        harness.wait_until(lambda: self.client()["attached"], timeout=timeout, interval=0.1,
                           what="client attached")

    # -------------------------------------------------------------- events
    def incoming(self, handle, name=None):
        """A call comes in from `handle`; returns its id."""
        return self.request(f"INCOMING {handle}" + (f" {name}" if name else ""))

    def answer(self, call_id=""):
        return self.request(f"ANSWER {call_id}".strip())

    def hold(self, call_id=""):
        return self.request(f"HOLD {call_id}".strip())

    def resume(self, call_id=""):
        return self.request(f"RESUME {call_id}".strip())

    def hangup(self, call_id=""):
        return self.request(f"HANGUP {call_id}".strip())

    def refuse(self, call_id=""):
        return self.request(f"REFUSE {call_id}".strip())

    def call_status(self, call_id, word):
        self.request(f"CALLSTATUS {call_id} {word}")

    def contact_status(self, handle, word):
        self.request(f"CONTACT {handle} {word}")

    def buddy(self, handle, value):
        self.request(f"BUDDY {handle} {value}")

    def user_status(self, word):
        self.request(f"USERSTATUS {word}")

    def conn_status(self, word):
        self.request(f"CONNSTATUS {word}")

    def api_gone(self):
        self.request("API_GONE")

    def api_back(self):
        self.request("API_BACK")

    def announce(self):
        self.request("ANNOUNCE")

    def set_attach(self, sequence):
        self.request(f"ATTACH {sequence}")

    def error_next(self, code, text=""):
        self.request(f"ERROR_NEXT {code} {text}".rstrip())

    def zero_next(self, n=1):
        self.request(f"ZERO_NEXT {n}")

    def answer_case(self, mode):
        """The handle's letter case in the answers to "get user H fullname",
        displayname, onlinestatus and buddystatus: "asis", "upper", "lower"
        or "swap"."""
        self.request(f"ANSWERCASE {mode}")

    def sync(self, on=True):
        self.request("SYNC " + ("on" if on else "off"))

    def send(self, line):
        """A raw reply or notification line to the attached client."""
        self.request(f"SEND {line}")

    def foreign(self, line):
        """Sends `line` as WM_COPYDATA from a window that is not Skype's API
        window; returns the client's result."""
        return int(self.request(f"FOREIGN {line}"))

    def flood(self, n, line):
        """The next command is answered with `n` copies of `line`, each sent
        from inside that command's send."""
        self.request(f"FLOOD {int(n)} {line}")

    def hang(self, ms):
        """The simulator's window thread stops answering for `ms` (it pumps
        no messages: sends to it wait, posts queue up)."""
        self.request(f"HANG {int(ms)}")

    def slow(self, ms):
        """The next command from the client is taken and carried out only
        after `ms`, inside its send (a busy Skype, not a hung one)."""
        self.request(f"SLOW {int(ms)}")

    def quit(self):
        try:
            self.request("QUIT")
        except (SimError, OSError):
            pass
        self.close()


def start(session, folder, contacts=None, attach="pending,connected", args=(), name="Skype.exe",
          image="Skype.exe"):
    """Starts the simulator from the installed output folder `folder` (Unix
    path) with the sample contact book (or `contacts`, a Unix path) and
    returns a connected SkypeSim. With another `image` the simulator runs
    from a copy under that file name."""
    exe = pathlib.Path(folder) / "tools" / "Skype.exe"
    if not exe.exists():
        harness.cannot_run(f"no simulator at {exe}")
    book = pathlib.Path(contacts) if contacts else exe.parent / "contacts.txt"
    if image != "Skype.exe":
        # In a folder of its own: Wine finds files ignoring letter case.
        copy = exe.parent / ("image-" + image.lower()) / image
        copy.parent.mkdir(exist_ok=True)
        shutil.copyfile(exe, copy)
        exe = copy
    port = harness.free_port()
    argv = ["--contacts", session.win_path(book), "--control", f"127.0.0.1:{port}",
            "--attach", attach, *args]
    process = session.run(exe, argv, name=name)
    process.wait_for_line(r"^READY", timeout=60)
    return SkypeSim(process, port)


class ApiHost:
    """The program's Skype transport in a small host (out/testing/SkypeApiHost.exe):
    SkypeApiThread with its hidden window, SendCommand and the notification
    parsers, driven over a line channel. `process` holds its trace lines."""

    def __init__(self, process, port):
        self.process = process
        self._sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self._file = self._sock.makefile("rwb")

    def request(self, line):
        self._file.write(line.encode("utf-8") + b"\n")
        self._file.flush()
        answer = self._file.readline().decode("utf-8").rstrip("\r\n")
        if not answer.startswith("OK"):
            raise SimError(f"host answered {answer!r} to {line!r}")
        return answer[3:]

    def send(self, text, locked=False):
        """SendCommand(text) (with StateLock held when `locked`); returns its result."""
        return int(self.request(("locksend " if locked else "send ") + text))

    def discover(self, code=0):
        self.request(f"discover {code}")

    def ready(self):
        """Marks the contact list as loaded, so that call lines are read."""
        self.request("ready")

    def dump(self):
        return json.loads(self.request("dump"))

    def marker(self, sim):
        """`sim` answers a fresh discover with "pending", which changes
        nothing on either side; its answers are posted in order and the
        window procedure takes them in order, so once that answer's trace
        line is in, everything `sim` posted before has been handled and every
        line the host wrote before has been read. Returns the index past that
        line. Leaves `sim`'s attach sequence at "pending"."""
        sim.set_attach("pending")
        before = self.process.mark()
        self.discover(0)
        return self.process.wait_for_mark(r"^!!! Pending authorization$", timeout=30, start=before)

    def wait_dump(self, predicate, timeout=20, what="host state"):
        last = {}
        def check():
            last["d"] = self.dump()
            return predicate(last["d"])
        try:
            harness.wait_until(check, timeout=timeout, interval=0.1, what=what)
        except AssertionError as e:
            raise AssertionError(f"{e}; last state: {last.get('d')}")
        return last["d"]


def start_host(session, folder):
    exe = pathlib.Path(folder) / "testing" / "SkypeApiHost.exe"
    if not exe.exists():
        harness.cannot_run(f"no transport host at {exe}")
    port = harness.free_port()
    process = session.run(exe, ["--control", str(port)], name="SkypeApiHost.exe")
    process.wait_for_line(r"^HOST: READY", timeout=60)
    process.wait_for_line(r"^Success to get the thread!$", timeout=30)
    return ApiHost(process, port)


def attached_pair(session, folder, attach="connected", sim_args=()):
    """A simulator and a transport host, attached ("protocol 5" sent)."""
    sim = start(session, folder, attach=attach, args=sim_args)
    host = start_host(session, folder)
    host.discover(0)
    sim.wait_for_command("protocol 5")
    host.wait_dump(lambda d: d["attached"], what="attached")
    return sim, host
