#!/usr/bin/env python3
"""Bench: N calls in a row between two native Debian baresip 1.0 agents with
DTLS-SRTP required on both sides (mediaenc=dtls_srtp), each checked for both
agents' CALL_MENC "secure" event and the other side's tone in what each
received. Prints one line a call and the totals; exits 1 when any call
failed. Not a test: a reproduction bench for the DTLS-SRTP item of issue 32
(the failure rate under load is the figure it gives).

    taskset -c 0-4 python3 tools/dtls_bench/dtls_calls.py --calls 40 [--load N] [--keep DIR]
    TAVELINK_BARESIP_WIN32=$(scripts/build-baresip.sh --print-dir i686) \
      taskset -c 0-4 python3 tools/dtls_bench/dtls_calls.py --wine --calls 40

--answer-after S makes the called agent answer S seconds after the call
comes in (a person picking up), in place of answering at once.

--wine makes alice the shipped baresip.exe under Wine (a session of the Wine
tests' harness, its template prefix under /tmp/dtls-bench-wine) and bob
Debian's native baresip; calls are placed each way in turn (odd calls alice
dials, even calls bob dials), so the Windows build is DTLS server and client.

--load N runs N busy loops (Python processes spinning) pinned to the same
cores as this bench for the length of the run. --dtls-module PATH loads that
dtls_srtp.so in place of Debian's (a patched build of the module), in both
native agents. Such a build, from the sources scripts/build-baresip.sh
fetches (baresip_1.0.0.orig.tar.gz and libre_1.1.0.orig.tar.gz unpacked,
our patches applied with patch -p1), against Debian's libre0 1.1.0:

    gcc -shared -fPIC -O2 -DHAVE_INET6 -DHAVE_STDBOOL_H -DHAVE_INTTYPES_H \
      -DUSE_OPENSSL -DUSE_TLS -DUSE_DTLS -DUSE_DTLS_SRTP \
      -I baresip-1.0.0/include -I re-1.1.0/include \
      -o dtls_srtp.so baresip-1.0.0/modules/dtls_srtp/*.c

The same command on the unpatched sources gives a module that behaves as
Debian's (a first flight lost in most calls, RTCP decrypt failures).

Each call line says when each side's secure event came (from the dial, or
from the answer with --answer-after) and the tone each side heard; the
totals count failed calls, calls secure only after 1 s or more (a lost
first flight: DTLS retransmits after 1 s), and the logs' lines of DTLS
trouble ("failed to decrypt": RTCP that came in the clear).
"""
import argparse
import multiprocessing
import os
import pathlib
import re
import shutil
import struct
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "wine"))
import baresip_agent  # noqa: E402
import harness  # noqa: E402

A_TONE, B_TONE = 700, 1300
SECONDS = 2.0


def spin():
    while True:
        pass


def make_agent(folder, user, tone, dtls_module, answermode):
    sip, ctrl = baresip_agent.free_sip_port(), harness.free_port()
    a = baresip_agent.Agent(folder, user, tone, sip, ctrl, [])
    a.dumps.mkdir(parents=True, exist_ok=True)
    config = baresip_agent.CONFIG.format(sip=sip, tone=tone, ctrl=ctrl, dumps=a.dumps)
    if dtls_module:
        # baresip finds modules in one folder: Debian's, with this
        # dtls_srtp.so in place of its own.
        modules = a.folder / "modules"
        modules.mkdir(exist_ok=True)
        for so in pathlib.Path("/usr/lib/baresip/modules").glob("*.so"):
            (modules / so.name).symlink_to(so)
        (modules / "dtls_srtp.so").unlink()
        shutil.copyfile(dtls_module, modules / "dtls_srtp.so")
        config = config.replace("module_path /usr/lib/baresip/modules", f"module_path {modules}")
    config += "module dtls_srtp.so\n"
    (a.folder / "config").write_text(config)
    (a.folder / "accounts").write_text(
        f"<sip:{user}@127.0.0.1:{sip};transport=udp>;regint=0;answermode={answermode};mediaenc=dtls_srtp\n")
    (a.folder / "contacts").write_text("")
    a.launch()
    return a


class Heard:
    """What an agent received in one call: sndfile's newest decode dump for
    a native agent, aurec's file for the Windows one (removed before the
    call: a file there is this call's)."""

    def __init__(self, agent):
        self.agent = agent
        self.rec = getattr(agent, "rec", None)
        if self.rec:
            self.rec.unlink(missing_ok=True)
        else:
            self.before = agent.audio_mark()

    def ready(self):
        if self.rec:
            return wav_seconds(self.rec) >= SECONDS and self.rec
        return self.agent.heard_since(self.before, SECONDS)


def wav_seconds(path):
    try:
        raw = pathlib.Path(path).read_bytes()
    except FileNotFoundError:
        return 0
    if len(raw) < 44:
        return 0
    channels, rate = struct.unpack_from("<HI", raw, 22)
    return (len(raw) - 44) / (rate * channels * 2) if rate and channels else 0


def wine_session():
    """A Wine session of the tests' harness for the shipped baresip.exe of
    TAVELINK_BARESIP_WIN32 (its folder stands in for the Windows build)."""
    folder = os.environ.get("TAVELINK_BARESIP_WIN32", "")
    if not (pathlib.Path(folder) / "baresip.exe").is_file():
        sys.exit("TAVELINK_BARESIP_WIN32 names no folder with baresip.exe")
    os.environ.setdefault("TAVELINK_WIN32_DIR", folder)
    os.environ.setdefault("TAVELINK_BINARY_DIR", "/tmp/dtls-bench-wine")
    s = harness.Session("dtls-bench", display=False)
    s.__enter__()
    return s


def wine_agent(session, answermode):
    from test_baresip_windows_build import WinAgent
    installed = session.drive_c / "baresip"
    shutil.copytree(os.environ["TAVELINK_BARESIP_WIN32"], installed)
    a = WinAgent(session, installed / "baresip.exe", session.drive_c / "alice", "alice", "dtls_srtp", "ausine")
    (a.folder / "accounts").write_text(f"<{a.uri};transport=udp>;regint=0;answermode={answermode};mediaenc=dtls_srtp\n")
    a.launch()
    return a


def one_call(a, b, n, answer_after=None):
    """a dials b (which answers at once, or `answer_after` seconds after
    the call came in); returns (ok, what) for call n."""
    ma, mb = a.mark(), b.mark()
    heard_a, heard_b = Heard(a), Heard(b)
    t0 = time.monotonic()
    r = a.command("dial", b.uri)
    if not r.get("ok"):
        return False, f"dial refused: {r}"
    what = []
    ok = True
    try:
        if answer_after is not None:
            b.wait_event("CALL_INCOMING", since=mb, timeout=20)
            time.sleep(answer_after)  # a person taking the call
            t0 = time.monotonic()     # secure times count from the answer
            b.command("accept")
        for agent, since in ((a, ma), (b, mb)):
            agent.wait_event("CALL_ESTABLISHED", since=since, timeout=20)
        for agent, since in ((a, ma), (b, mb)):
            e = agent.wait_event("CALL_MENC", since=since, timeout=20)
            what.append(f"{agent.user} menc {e.get('param')!r} at {time.monotonic() - t0:.2f}s")
        for agent, heard, want in ((a, heard_a, b.tone), (b, heard_b, a.tone)):
            dump = harness.wait_until(heard.ready, timeout=20, interval=0.1,
                                      what=f"{agent.user} hearing {SECONDS} s")
            f = baresip_agent.dominant_frequency(dump)
            if abs(f - want) > 20:
                ok = False
                what.append(f"{agent.user} heard {f} Hz, want {want}")
            else:
                what.append(f"{agent.user} heard {f} Hz")
    except AssertionError as e:
        ok = False
        what.append(str(e)[:300])
    a.command("hangup")
    for agent, since in ((a, ma), (b, mb)):
        try:
            agent.wait_event("CALL_CLOSED", since=since, timeout=20)
        except AssertionError as e:
            what.append(f"{agent.user} not closed: {str(e)[:200]}")
            ok = False
    return ok, "; ".join(what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--calls", type=int, default=40)
    ap.add_argument("--load", type=int, default=0)
    ap.add_argument("--keep")
    ap.add_argument("--dtls-module")
    ap.add_argument("--wine", action="store_true")
    ap.add_argument("--answer-after", type=float,
                    help="the called agent answers this many seconds after the call comes in (else at once)")
    args = ap.parse_args()
    folder = pathlib.Path(args.keep or tempfile.mkdtemp(prefix="dtls-bench-"))
    load = [multiprocessing.Process(target=spin, daemon=True) for _ in range(args.load)]
    for p in load:
        p.start()
    session = a = b = None
    mode = "auto" if args.answer_after is None else "manual"
    failed = slow = 0
    try:
        if args.wine:
            session = wine_session()
            a = wine_agent(session, mode)
        else:
            a = make_agent(folder / "alice", "alice", A_TONE, args.dtls_module, mode)
        b = make_agent(folder / "bob", "bob", B_TONE, args.dtls_module, mode)
        for n in range(1, args.calls + 1):
            caller, callee = (a, b) if not args.wine or n % 2 else (b, a)
            ok, what = one_call(caller, callee, n, args.answer_after)
            failed += not ok
            slow += bool(re.search(r"menc \S+ at ([1-9]|\d\d)", what))
            print(f"call {n}: {caller.user} dials: {'ok' if ok else 'FAILED'}: {what}", flush=True)
    finally:
        for agent in (a, b):
            if agent:
                agent.stop()
        if session:
            if a and a.win:
                (folder / "alice-wine.log").write_text("\n".join(a.win.lines))
            session.close()
        for p in load:
            p.terminate()
    print(f"calls {args.calls}, failed {failed}, secure after 1 s or more {slow}, load {args.load} spinners, "
          f"cpus {sorted(os.sched_getaffinity(0))}, logs {folder}", flush=True)
    # What the agents' logs say, over the whole run.
    logs = [p.read_text(errors="replace") for p in folder.glob("**/*.log")]
    for what in ("failed to decrypt", "dtls-connection closed", "mediaenc failed",
                 "handshake done, waiting for the answer"):
        print(f"log lines '{what}': {sum(log.count(what) for log in logs)}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
