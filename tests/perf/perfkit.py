"""Shared pieces of the timed runs under Wine (tests/perf/*.py).

These are measurements, not tests: each script prints its figures and a
summary line, and fails only when the run itself could not be made (a
program did not start, a picture never came). They reuse the Wine test
harness (tests/wine/harness.py): one prefix and one Xvfb per run, stopped by
pid and `wineserver -k` at the end.

    TAVELINK_WIN32_DIR=<win32 build>/out TAVELINK_WIN64_DIR=<win64 build>/out \
      python3 tests/perf/<script>.py

(the 64-bit build where this machine cannot run 32-bit x86 code, or with
TAVELINK_TEST_ARCH=x64; the first line printed says which).

Python 3 standard library only.
"""

import os
import pathlib
import statistics
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "wine"))

import harness  # noqa: E402
import handset_emu  # noqa: E402
import skype_sim  # noqa: E402

# The figures are of one width's build; say which, and why, first.
print(harness.width().line, flush=True)

CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def percentile(values, p):
    """The p-th percentile (0..100) by the nearest-rank method."""
    if not values:
        return float("nan")
    ordered = sorted(values)
    rank = max(1, min(len(ordered), int(-(-p * len(ordered) // 100))))
    return ordered[rank - 1]


def summary(values):
    return {
        "n": len(values),
        "mean": statistics.fmean(values) if values else float("nan"),
        "median": statistics.median(values) if values else float("nan"),
        "p95": percentile(values, 95),
        "max": max(values) if values else float("nan"),
    }


def fmt(s, unit="ms"):
    return (f"n={s['n']} mean={s['mean']:.2f} {unit} median={s['median']:.2f} "
            f"p95={s['p95']:.2f} max={s['max']:.2f}")


# ----------------------------------------------------------- processes
def children(pid):
    """Every descendant pid of `pid` (from /proc)."""
    kids = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            kids.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        for c in kids.get(p, []):
            out.append(c)
            todo.append(c)
    return out


def find_windows_process(exe_name, prefix):
    """Pids of the Wine processes running `exe_name` under WINEPREFIX `prefix`
    (their command line names the .exe; their environment names the prefix)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            cmd = open(f"/proc/{entry}/cmdline", "rb").read().split(b"\0")
            if not any(c.lower().endswith(exe_name.lower().encode()) for c in cmd if c):
                continue
            env = open(f"/proc/{entry}/environ", "rb").read().split(b"\0")
            if f"WINEPREFIX={prefix}".encode() in env:
                found.append(int(entry))
        except OSError:
            continue
    return found


def cpu_seconds(pid):
    """User and system CPU time of one process, in seconds (its own threads,
    not its children)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) / CLK_TCK, int(fields[12]) / CLK_TCK


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def thread_cpu(pid):
    """{thread id: (name, user+system seconds)} of a process."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                text = f.read()
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text.rsplit(")", 1)[1].split()
            out[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / CLK_TCK)
        except (OSError, ValueError):
            continue
    return out


def thread_switches(pid):
    """{thread id: (start time in clock ticks, voluntary context switches)}
    of a process: a voluntary switch is a wait that ended, so their rate is
    the thread's wake-ups a second."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                start = int(f.read().rsplit(")", 1)[1].split()[19])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        out[int(tid)] = (start, int(line.split()[1]))
        except (OSError, ValueError, IndexError):
            continue
    return out


def wineserver_pids(prefix):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            cmd = open(f"/proc/{entry}/cmdline", "rb").read().split(b"\0")
            if not cmd or not os.path.basename(cmd[0]).startswith(b"wineserver"):
                continue
            env = open(f"/proc/{entry}/environ", "rb").read().split(b"\0")
            if f"WINEPREFIX={prefix}".encode() in env:
                pids.append(int(entry))
        except OSError:
            continue
    return pids


def contacts_file(path, count, seed_names=True):
    """A contact book of `count` friends, every one online, names of 20-30
    characters (a few in Chinese)."""
    lines = []
    for i in range(count):
        handle = f"f{i:04d}"
        if seed_names and i % 7 == 3:
            full = f"\u738b\u5c0f\u660e {i}"
        else:
            full = f"Friend Number {i:04d} Example"
        lines.append(f"{handle}\t{full}\t{full}\tONLINE\t3")
    pathlib.Path(path).write_text("\n".join(lines) + "\n", encoding="utf-8")


# ----------------------------------------------------- timed output lines
def _timed_read(self):
    """WinProcess's reader, noting when each line arrived (perf_counter)."""
    import time as _time
    self.stamps = []
    for raw in iter(self.popen.stdout.readline, b""):
        arrived = _time.perf_counter()
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        with self._cond:
            self.lines.append(line)
            self.stamps.append(arrived)
            self._cond.notify_all()
    with self._cond:
        self._closed = True
        self._cond.notify_all()


harness.WinProcess._read = _timed_read


def timed_lines(process, regex, start=0):
    """[(perf_counter seconds, match)] for the lines from `start` matching."""
    import re
    pattern = re.compile(regex)
    with process._cond:
        pairs = list(zip(process.stamps[start:], process.lines[start:]))
    return [(t, m) for t, m in ((t, pattern.search(l)) for t, l in pairs) if m]


# ------------------------------------------------------ the whole program
class World:
    """The program, the handset emulator and the Skype simulator in one
    session, brought to the idle screen with the contact list loaded."""

    def __init__(self, session, contacts=None, program_env=None, emulator_args=(), sim_args=(),
                 program="Tavelink.exe"):
        self.session = session
        self.folder = session.install()
        self.emu = handset_emu.HandsetEmu.start(session, self.folder, list(emulator_args))
        book = contacts
        if isinstance(contacts, int):
            book = session.root / f"contacts-{contacts}.txt"
            contacts_file(book, contacts)
        self.sim = skype_sim.start(session, self.folder, contacts=book, attach="connected", args=list(sim_args))
        env = dict(self.emu.library_env())
        env.update(program_env or {})
        self.program = session.run(self.folder / program, env=env)

    def wait_loaded(self, count, timeout=120):
        """Waits until the program has asked for every contact's buddy status
        and the last answer has been delivered."""
        import time as _time
        deadline = _time.monotonic() + timeout
        m = self.program.wait_for_line(r"^TOTAL NO OF NAME = (\d+) $", timeout=timeout)
        if int(m.group(1)) != count:
            raise AssertionError(f"the program took {m.group(1)} of the {count} contacts")
        while _time.monotonic() < deadline:
            log = self.sim.log()
            asked = sum(1 for c in log if c.endswith(" buddystatus"))
            if asked >= count and self.sim.client()["queued"] == 0:
                return log
            _time.sleep(0.2)
        raise AssertionError(f"contact list of {count} not loaded within {timeout} s")

    def program_pids(self):
        return find_windows_process("Tavelink.exe", self.session.prefix)


# ------------------------------------------------ the library's time stamps
def link_events(process, start=0):
    """The KELVARO-TIME lines of the emulator build of Kelvaro.dll (written
    when TAVELINK_HANDSET_TIMING=1): [(microseconds, what, value)] with what
    'key' (value the raw code), 'image' (a header given to WriteReport) or
    'check' (value the picture's CRC)."""
    out = []
    for _, m in timed_lines(process, r"^KELVARO-TIME: (\d+) (\w+)(?: (\w+))?$", start):
        out.append((int(m.group(1)), m.group(2), m.group(3)))
    return out


def pictures(events):
    """[(microseconds of the header, CRC)] of every complete image sent."""
    out, header = [], None
    for t, what, value in events:
        if what == "image":
            header = t
        elif what == "check" and header is not None:
            out.append((header, value))
            header = None
    return out


def key_latencies(events, quiet_ms=10.0):
    """For every key handed to the program, the milliseconds until the header
    of the first picture that differs from the one last sent before the key.
    Returns (all latencies, those of keys that found the link quiet -- no
    header in the `quiet_ms` before the key, so no transfer or re-send of an
    earlier picture was under way --, keys that brought no new picture)."""
    pics = pictures(events)
    latencies, quiet, missing = [], [], 0
    for t, what, _ in events:
        if what != "key":
            continue
        before = [(h, crc) for h, crc in pics if h < t]
        shown = before[-1][1] if before else None
        after = [h for h, crc in pics if h >= t and crc != shown]
        if not after:
            missing += 1
            continue
        ms = (after[0] - t) / 1000.0
        latencies.append(ms)
        if not before or (t - before[-1][0]) / 1000.0 > quiet_ms:
            quiet.append(ms)
    return latencies, quiet, missing
