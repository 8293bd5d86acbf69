"""A short real-time soak of Tavelink.exe under Wine: call cycles through the
handset (answered, missed, refused), handset replugs and Skype restarts, with
the program's resident memory read from /proc before and after. The program
must answer the last call as it answered the first, and its memory must stay
within a fixed margin of what it used after the first cycles (the figures
are printed; docs/reliability.md records them).

Then the churn phase: Skype.exe ends and starts again while the handset is
pulled out and plugged in again, round after round; each round waits until
the program has seen all four events and has attached to the new Skype. The
program's memory is sampled before, in the middle and at the end, and the
tray's icons must have been loaded once each over the whole run.

TAVELINK_SOAK_CYCLES sets the number of call cycles (default 30),
TAVELINK_SOAK_CHURN the number of churn rounds (default 5; scripts/soak-long.sh
runs 1,000, the figures of docs/reliability.md)."""
import os
import re
import time

import harness
import handset_emu as he
import skype_sim

MARGIN_KIB = 8 * 1024  # growth allowed over the whole run
# Growth allowed over the churn rounds, however many: before the program
# owned its tray icons, mixer objects and thread handles, 1,000 rounds grew
# it by about 6 MiB (docs/reliability.md).
CHURN_MARGIN_KIB = 2 * 1024


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def program_pid(process):
    """The Linux process that runs Tavelink.exe (the wine loader execs into it)."""
    pid = process.popen.pid
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        assert b"Tavelink.exe" in f.read(), "the program runs in another process"
    return pid


# Lines after which the UI loop restarts the Skype side on its next pass
# (UiReset: the model, and so the contact list, starts over): the API window
# made, the handset plugged in, Skype's announcement.
RESTARTS = r"^(Success to get the thread!|FRAME: event 2|!!! Try connect now .*)$"


def loaded(sim, program, mark, timeout=120):
    """Waits until the contact list of the last restart since `mark` is in:
    its "search friends", its twelve names and then its twelve buddy-status
    answers, every one handled. Call lines that come before are not read."""
    program.wait_for_line(r"^TOTAL NO OF NAME = 12 $", timeout=timeout, start=mark)
    sim.program_marker(program)  # every restart line written so far is read
    restarts = [i for i in range(mark, program.mark()) if re.search(RESTARTS, program.lines[i])]
    since = restarts[-1] + 1 if restarts else mark
    while True:
        loading = program.wait_for_mark(r"^SENDMESSAGE: search friends$", timeout=timeout, start=since)
        if program.find_lines(r"^SENDMESSAGE: search friends$", start=loading):
            since = loading  # begun again: follow the newest
            continue
        total = program.wait_for_mark(r"^TOTAL NO OF NAME = 12 $", timeout=timeout, start=loading)
        program.wait_for_count(r"^RECEIVE: \tUSER \S+ BUDDYSTATUS \d$", 12, timeout=timeout, start=total)
        sim.program_marker(program)
        if not program.find_lines(r"^SENDMESSAGE: search friends$", start=loading):
            return
        since = loading


def cycle(sim, emu, program, i):
    handle = ("li.wei", "tanaka.h", "alice.w", "grace.p")[i % 4]
    mark = program.mark()
    call = sim.incoming(handle)
    program.wait_for_line(rf"^User <{re.escape(handle)}> is Calling ! $", timeout=30, start=mark)
    kind = i % 3
    if kind == 0:
        emu.press("send")
        program.wait_for_line(r"^CALL STATUS = INPROGRESS$", timeout=20, start=mark)
        sim.program_marker(program)
        sim.hangup(call)
        program.wait_for_line(r"^CALL STATUS = FINISHED$", timeout=20, start=mark)
    elif kind == 1:
        sim.hangup(call)
        program.wait_for_line(r"^CALL STATUS = MISSED$", timeout=20, start=mark)
        emu.press("back")
        emu.key_marker(program)  # handled now, not on the next call's ringing screen
    else:
        emu.press("end")
        sim.wait_for_command(f"set call {call} status finished", timeout=20)
        program.wait_for_line(r"^CALL STATUS = REFUSED$", timeout=20, start=mark)
    sim.program_marker(program)  # the call's last lines are handled before the next rings


def test():
    cycles = int(os.environ.get("TAVELINK_SOAK_CYCLES", "30"))
    with harness.Session("soak-program") as s:
        folder = s.install()
        emu = he.HandsetEmu.start(s, folder)
        sim = skype_sim.start(s, folder, attach="connected")
        program = s.run(folder / "Tavelink.exe", env=emu.library_env())
        loaded(sim, program, 0)
        pid = program_pid(program)

        for i in range(3):
            cycle(sim, emu, program, i)
        start_rss = rss_kib(pid)
        peak = start_rss
        started = time.monotonic()

        for i in range(3, cycles):
            cycle(sim, emu, program, i)
            if i % 10 == 5:
                # the handset pulled out and plugged in again
                mark = program.mark()
                emu.unplug()
                program.wait_for_line(r"^FRAME: event 3$", timeout=30, start=mark)
                emu.plug()
                program.wait_for_line(r"^FRAME: event 2$", timeout=30, start=mark)
                loaded(sim, program, mark)
            if i % 15 == 10:
                # Skype.exe ends and starts again
                mark = program.mark()
                sim.process.kill()
                sim.close()
                program.wait_for_line(r"^FRAME: event 6$", timeout=30, start=mark)
                sim = skype_sim.start(s, folder, attach="connected")
                program.wait_for_line(r"^FRAME: event 7$", timeout=30, start=mark)
                sim.announce()  # again, after the program has seen it run
                loaded(sim, program, mark)
            peak = max(peak, rss_kib(pid))

        end_rss = rss_kib(pid)
        print(f"SOAK: {cycles} call cycles in {time.monotonic() - started:.0f} s; "
              f"RSS after 3 cycles {start_rss} KiB, peak {peak} KiB, at the end {end_rss} KiB", flush=True)
        assert program.running()
        assert 0 < end_rss <= start_rss + MARGIN_KIB, (start_rss, end_rss)
        assert all(result == 1 for _, result in sim.sent()), [x for x in sim.sent() if x[1] != 1]

        sim = churn(s, folder, sim, emu, program, pid, int(os.environ.get("TAVELINK_SOAK_CHURN", "5")))
        # The handset and Skype still work: one more call, answered.
        cycle(sim, emu, program, 0)
        # Each tray picture loaded once, however often the state changed.
        loads = [m.group(1) for m in program.find_lines(r"^TRAY: icon (\d+) loaded$")]
        assert sorted(loads) == sorted(set(loads)) and len(loads) <= 3, loads
        assert program.running()


def churn(s, folder, sim, emu, program, pid, rounds):
    """Skype restarts and handset replugs together, `rounds` times; returns
    the simulator that runs at the end."""
    if rounds <= 0:
        return sim
    samples = {}
    started = time.monotonic()
    mark = 0
    for i in range(rounds):
        if i in (0, rounds // 2):
            samples[i] = rss_kib(pid)
        mark = program.mark()
        sim.process.kill()
        sim.close()
        emu.unplug()
        program.wait_for_line(r"^FRAME: event 6$", timeout=30, start=mark)
        program.wait_for_line(r"^FRAME: event 3$", timeout=30, start=mark)
        sim = skype_sim.start(s, folder, attach="connected")
        emu.plug()
        program.wait_for_line(r"^FRAME: event 7$", timeout=30, start=mark)
        program.wait_for_line(r"^FRAME: event 2$", timeout=30, start=mark)
        sim.announce()  # again, after the program has seen it and the handset back
        sim.wait_attached(30)
        if (i + 1) % 100 == 0:
            print(f"SOAK CHURN: {i + 1} rounds, {time.monotonic() - started:.0f} s, RSS {rss_kib(pid)} KiB",
                  flush=True)
    # Settled: the contact list of the last Skype is in.
    loaded(sim, program, mark)
    samples[rounds] = rss_kib(pid)
    before, middle, end = samples[0], samples[rounds // 2], samples[rounds]
    print(f"SOAK CHURN: {rounds} Skype restarts and {rounds} replugs in {time.monotonic() - started:.0f} s; "
          f"RSS before {before} KiB, in the middle {middle} KiB, at the end {end} KiB", flush=True)
    assert 0 < end <= before + CHURN_MARGIN_KIB, (before, middle, end)
    return sim


if __name__ == "__main__":
    harness.main(test)
