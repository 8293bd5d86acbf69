"""Calls through the SIP bridge, timed: how long a call takes to ring on the
handset, to reach the far party, and the bridge's own share of the ring.

The stage is the SIP stories' one (tests/wine/sip_stage.py): Tavelink.exe
with the emulator build of Kelvaro.dll and the handset emulator under Wine,
the SIP bridge as its peer, the user's baresip driven by the bridge and a
native far baresip driven by this script that answers at once
(answermode=auto, so that no reaction of the script is measured). The
user's baresip is a native one ("native") or, with its folder given, the
Windows baresip.exe started by the bridge under Wine ("windows"); both in
one run by default when the Windows one is there, so that the ratio is of
one machine at one time.

All times are on one clock, this script's time.perf_counter (the Linux
monotonic clock): a command's time is taken just before it is written to
the far agent's ctrl_tcp socket or the emulator's control socket; an event
of the far agent, and every output line of the Windows programs, is
stamped as the script's reader thread receives it (a pipe or loopback
socket away from its writer; the same path for every figure).

- ring: the far party's `dial` -> Tavelink hands the handset the report
  that rings it (the loudspeaker on, the default incoming signal; the
  emulator library's `KELVARO-TIME: ... command 07 01` line);
- reached: the handset's Send on the contact list -> the far party's
  `CALL_ESTABLISHED` event;
- bridge share: the bridge's trace line of baresip's `CALL_INCOMING` ->
  its `OUT: CALL n STATUS RINGING` line (written once Tavelink has taken
  the line), both from the lines' arrival here and from the bridge's own
  log file (%LOCALAPPDATA%\Tavelink\TavelinkSipBridge.log, the bridge's
  local time to the millisecond).

    TAVELINK_WIN32_DIR=... TAVELINK_BINARY_DIR=... python3 tests/perf/sip_calls.py [CALLS] [native|windows|both]

Goals (reported, never asserted): the ring within 150 ms p95 of the dial,
the bridge's share under 20 ms.
"""
import datetime
import getpass
import re
import sys
import time

import perfkit
from perfkit import harness
import sip_stage

SPEAKER_ON = r"^KELVARO-TIME: \d+ command 07 01$"
LIST_POSITION = r"(?<![\d/])1/2(?![\d/])"


def stamp(process, regex, start, timeout=20):
    """The arrival time of the first line from `start` on matching `regex`
    (waiting for it), and the index past it."""
    index = process.wait_for_mark(regex, timeout=timeout, start=start)
    with process._cond:
        return process.stamps[index - 1], index


def far_event(agent, type_, since, timeout=20):
    return agent.wait_event(type_, since=since, timeout=timeout)["_t"]


def incoming(st):
    """One call from the far party: rung on the handset, answered with Send,
    ended by the far party. Returns (ring ms, bridge share ms)."""
    program, bridge = st.program.mark(), st.bridge.mark()
    far = st.far.mark()
    st.far.command("dial", st.near.uri)
    dialled = st.far.sent_at
    rung, _ = stamp(st.program, SPEAKER_ON, program)
    heard, after = stamp(st.bridge, r"^BARESIP< CALL_INCOMING ", bridge)
    told, _ = stamp(st.bridge, r"^OUT: CALL \d+ STATUS RINGING$", after)
    st.wait_screen("RINGING")
    st.press("send")
    st.far.wait_event("CALL_ESTABLISHED", since=far)
    st.wait_screen("IN PROGRESS...")
    st.far_hangs_up(bridge)
    return (rung - dialled) * 1000, (told - heard) * 1000


def outgoing(st):
    """One call placed from the contact list to the far party, which
    answers at once; ended on the handset. Returns the ms from Send to the
    far party's CALL_ESTABLISHED."""
    since, far = st.mark(), st.far.mark()
    st.press("ok")
    st.wait_screen(lambda t: re.search(LIST_POSITION, t) and "Far Party" in t, what="the contact list")
    pressed = time.perf_counter()
    st.press("send")
    reached = far_event(st.far, "CALL_ESTABLISHED", far)
    st.wait_screen("IN PROGRESS...")
    st.press("end")
    st.far.wait_event("CALL_CLOSED", since=far)
    st.wait_out(r"CALL \d+ STATUS FINISHED", since=since)
    st.wait_screen(sip_stage.IDLE)
    return (reached - pressed) * 1000


def log_shares(s):
    """The bridge's share of every ring from its log file: ms from each
    CALL_INCOMING line to the next RINGING line sent."""
    log = s.drive_c / "users" / getpass.getuser() / "AppData" / "Local" / "Tavelink" / "TavelinkSipBridge.log"
    shares, heard = [], None
    for line in log.read_text(errors="replace").splitlines():
        m = re.match(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) (.*)$", line)
        if not m:
            continue
        t = datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f")
        if m.group(2).startswith("BARESIP< CALL_INCOMING "):
            heard = t
        elif heard and re.match(r"^OUT: CALL \d+ STATUS RINGING$", m.group(2)):
            shares.append((t - heard).total_seconds() * 1000)
            heard = None
    return shares


def run_mode(mode, calls):
    with harness.Session(f"perf-sip-{mode}") as s:
        st = sip_stage.SipStage(s)
        try:
            st.start(program_env={"TAVELINK_HANDSET_TIMING": "1"}, far_answermode="auto", near=mode)
            since = st.mark()
            st.far.command("presence_online")
            st.wait_out(f"USER {sip_stage.FAR_USER} ONLINESTATUS ONLINE", since=since, timeout=30)
            time.sleep(1.0)
            rings, shares, reached = [], [], []
            for _ in range(calls):
                ring, share = incoming(st)
                rings.append(ring)
                shares.append(share)
                reached.append(outgoing(st))
            return {"ring": rings, "bridge share": shares, "bridge share (log)": log_shares(s),
                    "reached": reached}
        finally:
            st.close_agents()


def run():
    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    which = sys.argv[2] if len(sys.argv) > 2 else ("both" if sip_stage.windows_baresip() else "native")
    modes = ["windows", "native"] if which == "both" else [which]
    results = {}
    for mode in modes:
        results[mode] = run_mode(mode, calls)
        for what, values in results[mode].items():
            print(f"{mode}: {what}: {perfkit.fmt(perfkit.summary(values))}", flush=True)
            print(f"{mode}: {what}: all (ms): " + " ".join(f"{v:.1f}" for v in values), flush=True)
    if len(modes) == 2:
        for what in results["native"]:
            w, n = (perfkit.summary(results[m][what]) for m in modes)
            ratio = lambda key: f"{w[key] / n[key]:.2f} x" if n[key] else "n/a (native 0)"  # noqa: E731
            print(f"windows / native: {what}: median {ratio('median')}, p95 {ratio('p95')}")
    for mode in modes:
        assert len(results[mode]["bridge share (log)"]) == calls, results[mode]["bridge share (log)"]
        ring, share = (perfkit.summary(results[mode][k]) for k in ("ring", "bridge share"))
        print(f"goals, {mode}: ring p95 {ring['p95']:.1f} ms (goal 150: {'met' if ring['p95'] <= 150 else 'missed'}), "
              f"bridge share p95 {share['p95']:.1f} ms (goal 20: {'met' if share['p95'] < 20 else 'missed'})")


if __name__ == "__main__":
    harness.main(run)
