"""A real SIP registrar and proxy for the account stories: Debian's Kamailio
run in the foreground on 127.0.0.1 from tests/wine/kamailio/kamailio.cfg,
with the digest users of tests/wine/kamailio/db/subscriber (a db_text
folder, copied per run), registrations in memory only, and everything it
writes (pid file, control socket, log) in the folder it is given. Nothing
is installed or left on the system, no service is touched.

    with registrar.Registrar(tmp / "registrar", mode401=False) as reg:
        reg.account_line("alice", regint=30)   # for baresip's uanew
        reg.wait_contact("alice")
        reg.stop(); reg.start()                # the same ports again

In the default mode a wrong password is answered with 403; with
`mode401` it is challenged again with 401 (407 for other requests), as
many providers do. Calls to numbers starting 0900 are refused with 403.

Python 3 standard library only.
"""
import os
import pathlib
import random
import shutil
import signal
import socket
import subprocess
import time

import harness

HERE = pathlib.Path(__file__).resolve().parent / "kamailio"
CONFIG = HERE / "kamailio.cfg"
USERS_DB = HERE / "db"
DOMAIN = "tavelink.test"  # the config's alias: the users' domain
FORBIDDEN_PREFIX = "0900"  # numbers the config refuses with 403
KAMAILIO = shutil.which("kamailio") or ("/usr/sbin/kamailio" if os.path.exists("/usr/sbin/kamailio") else None)
KAMCMD = shutil.which("kamcmd") or ("/usr/sbin/kamcmd" if os.path.exists("/usr/sbin/kamcmd") else None)


def require():
    if KAMAILIO is None or KAMCMD is None:
        harness.cannot_run("no kamailio (scripts/setup.sh installs Debian's kamailio)")


def require_tls():
    """Kamailio's TLS module is Debian's kamailio-tls-modules: without it the
    TLS stories cannot run, and fail."""
    if not (list(pathlib.Path("/usr/lib").glob("*/kamailio/modules/tls.so"))
            or pathlib.Path("/usr/lib/kamailio/modules/tls.so").exists()):
        harness.cannot_run("no Kamailio TLS module (scripts/setup.sh installs kamailio-tls-modules)")


def users():
    """{user: password} as the users table holds them (UTF-8)."""
    found = {}
    lines = (USERS_DB / "subscriber").read_text(encoding="utf-8").splitlines()
    for line in lines[1:]:
        if line.strip():
            fields = line.split(":")
            found[fields[1]] = fields[3]
    return found


def free_udp_tcp_port():
    """A port free for both UDP and TCP on 127.0.0.1, below the system's
    ephemeral range: a registrar stopped for an outage starts again on its
    port, and in between any socket of a test beside it could be given an
    ephemeral port (seen: Kamailio's TCP bind refused on the restart)."""
    for _ in range(200):
        p = random.randint(20000, 32000)
        try:
            with socket.socket() as t, socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
                t.bind(("127.0.0.1", p))
                u.bind(("127.0.0.1", p))
            return p
        except OSError:
            continue
    raise AssertionError("no free port for the registrar")


class Registrar:
    def __init__(self, folder, mode401=False, port=None, tls=None):
        """`tls`: a tls_certs.Pair, the certificate the registrar presents
        on its TLS port (`tls_port`); None: no TLS."""
        self.folder = pathlib.Path(folder)
        self.mode401 = mode401
        self.port = port or free_udp_tcp_port()
        self.tls = tls
        self.tls_port = harness.free_port() if tls else None
        self.proc = None
        self.log = None
        self.starts = 0

    # ------------------------------------------------------------ addresses
    @property
    def host(self):
        return f"127.0.0.1:{self.port}"

    def proxy(self, transport="udp"):
        """The outbound proxy an account names."""
        if transport == "tls":
            return f"sip:127.0.0.1:{self.tls_port};transport=tls"
        return f"sip:{self.host};transport={transport}"

    @staticmethod
    def aor(user):
        return f"sip:{user}@{DOMAIN}"

    def account_line(self, user, password=None, transport="udp", regint=60, extra=""):
        """baresip's account line for `user` (its password from the users
        table unless given): registers through this registrar."""
        password = users()[user] if password is None else password
        return (f'<{self.aor(user)};transport={transport}>;auth_pass={password};'
                f'outbound="{self.proxy(transport)}";regint={regint}{extra}')

    @property
    def ctl(self):
        return self.folder / "run" / "kamailio_ctl"

    @property
    def log_path(self):
        return self.folder / "kamailio.log"

    # ------------------------------------------------------------ running
    def start(self, timeout=30):
        """Starts Kamailio (again on the same port after a stop) and waits
        until it answers on its control socket."""
        require()
        assert self.proc is None, "the registrar runs already"
        run = self.folder / "run"
        run.mkdir(parents=True, exist_ok=True)
        db = self.folder / "db"
        if not db.exists():
            shutil.copytree(USERS_DB, db)
        args = [KAMAILIO, "-DD", "-E", "-f", str(CONFIG),
                "-l", f"udp:{self.host}", "-l", f"tcp:{self.host}",
                "-P", str(self.folder / "kamailio.pid"), "-Y", str(run), "-w", str(self.folder),
                "-m", "32", "-M", "4",
                "-A", f'DBURL="text://{db}"', "-A", f'CTL="unix:{self.ctl}"']
        if self.mode401:
            args += ["-A", "MODE401"]
        if self.tls:
            require_tls()
            tls_cfg = self.folder / "tls.cfg"
            tls_cfg.write_text("[server:default]\nmethod = TLSv1.2+\nverify_certificate = no\n"
                               "require_certificate = no\n"
                               f"private_key = {self.tls.key}\ncertificate = {self.tls.cert}\n")
            args += ["-l", f"tls:127.0.0.1:{self.tls_port}", "-A", "WITH_TLS", "-A", f'TLSCFG="{tls_cfg}"']
        self.log = open(self.log_path, "ab")
        self.log.write(f"--- start {self.starts + 1}: {' '.join(args)}\n".encode())
        self.log.flush()
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.starts += 1

        def ready():
            if self.proc.poll() is not None:
                raise AssertionError(f"kamailio ended ({self.proc.returncode}): {self.tail()}")
            return self.ctl.exists() and self.rpc("core.uptime", check=False).returncode == 0
        harness.wait_until(ready, timeout=timeout, interval=0.1, what="kamailio's control socket",
                           detail=self.tail)
        return self

    def stop(self, timeout=15):
        """Ends Kamailio and all its children; its ports are free after."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(timeout)
        # The children go with the main process; wait until the port is free
        # so that a start right after binds it.
        harness.wait_until(lambda: self._port_free(), timeout=timeout, interval=0.1,
                           what=f"registrar's port {self.port} free")
        self.proc = None
        self.log.close()

    def _port_free(self):
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
                u.bind(("127.0.0.1", self.port))
            return True
        except OSError:
            return False

    def set_mode401(self, on):
        """Switches the running registrar between answering a wrong password
        with 403 and challenging it again (401); `mode401` follows, so that a
        later start keeps the mode."""
        self.rpc("pv.shvSet", "mode401", "int", "1" if on else "0")
        self.mode401 = on

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def tail(self, n=3000):
        try:
            return self.log_path.read_text(errors="replace")[-n:]
        except OSError:
            return ""

    # ---------------------------------------------------------- inspecting
    def rpc(self, *command, check=True):
        r = subprocess.run([KAMCMD, "-s", f"unix:{self.ctl}", *command], capture_output=True, text=True,
                           timeout=10)
        if check:
            assert r.returncode == 0, f"kamcmd {' '.join(command)}: {r.stdout}{r.stderr}"
        return r

    def contacts(self, user):
        """The contacts registered for `user` right now (the Address lines
        of the location table)."""
        r = self.rpc("ul.lookup", "location", user, check=False)
        return [line.split(":", 1)[1].strip() for line in r.stdout.splitlines()
                if line.strip().startswith("Address:")]

    def wait_contact(self, user, timeout=20):
        return harness.wait_until(lambda: self.contacts(user), timeout=timeout, interval=0.2,
                                  what=f"{user}'s registration at the registrar", detail=self.tail)

    def wait_no_contact(self, user, timeout=20):
        harness.wait_until(lambda: not self.contacts(user), timeout=timeout, interval=0.2,
                           what=f"{user} gone from the registrar", detail=self.tail)

    def log_lines(self, text):
        return [line for line in self.tail(1 << 20).splitlines() if text in line]


# ------------------------------------------------------ native far agents
def agent(folder, user, tone, contacts=(), account=None):
    """A native baresip agent (baresip_agent.Agent) named `user`, sending a
    `tone` Hz sine. With `account` (an account line) the agent registers it
    as it starts, before any control client can see the events: the way
    for a presence watcher, whose subscriptions are made at start and find
    no agent otherwise. Without, it starts with no agent at all, and the
    test adds one with `register()` after connecting, so that it sees every
    registration event."""
    import baresip_agent
    baresip_agent.require()
    folder = pathlib.Path(folder)
    a = baresip_agent.Agent(folder, user, tone, baresip_agent.free_sip_port(), harness.free_port(), list(contacts))
    a.dumps.mkdir(parents=True, exist_ok=True)
    (folder / "config").write_text(baresip_agent.CONFIG.format(sip=a.sip, tone=tone, ctrl=a.ctrl, dumps=a.dumps))
    (folder / "accounts").write_text((account + "\n") if account else "")
    (folder / "contacts").write_text("".join(c + "\n" for c in a.contacts))
    a.launch()
    return a


def register(a, line, want="REGISTER_OK", timeout=20):
    """Adds the account `line` to agent `a` at run time (uanew) and waits
    for its first registration outcome; returns that event. `want`:
    REGISTER_OK or REGISTER_FAIL; the other one fails at once."""
    aor = line[1:line.index(";")] if line.startswith("<") else line.split(";")[0]
    since = a.mark()
    r = a.command("uanew", line)
    assert r.get("ok"), f"uanew refused: {r}"
    other = "REGISTER_FAIL" if want == "REGISTER_OK" else "REGISTER_OK"

    def outcome():
        with a._lock:
            for e in a.events[since:]:
                if e.get("accountaor") == aor and e.get("type") in (want, other):
                    return e
        return None
    e = harness.wait_until(outcome, timeout=timeout, interval=0.1, what=f"{aor}'s registration outcome")
    assert e["type"] == want, f"{aor}: {e['type']} {e.get('param')!r}, want {want}"
    return e
