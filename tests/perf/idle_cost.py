"""Idle cost under Wine: the CPU time and the resident memory of Tavelink.exe
left alone for a minute with the simulator attached and the emulator
plugged in.

Phase A (baseline): the simulator and the emulator alone, 30 s: the CPU time
of their processes and of the session's wineserver. Phase B: Tavelink.exe
started, its contact list loaded and the handset gone to standby (the logo,
14 s after the last activity), then 60 s of nothing: the CPU time of the
program's process (all its threads, from /proc/<pid>/stat), per thread, the
wake-ups of each thread (voluntary context switches from
/proc/<pid>/task/<tid>/status: each is a wait that ended), and
of the wineserver, whose extra work over the baseline is the program's too
(a Wine Sleep, message or socket call is a request to it).

    TAVELINK_WIN32_DIR=<win32 build>/out python3 tests/perf/idle_cost.py [SECONDS] [EXE]
"""
import sys
import time

import perfkit
from perfkit import harness


def cpu(pids):
    total = 0.0
    for p in pids:
        try:
            u, s = perfkit.cpu_seconds(p)
            total += u + s
        except OSError:
            pass
    return total


def run():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 60
    exe = sys.argv[2] if len(sys.argv) > 2 else "Tavelink.exe"
    with harness.Session("perf-idle") as s:
        folder = s.install()
        emu = perfkit.handset_emu.HandsetEmu.start(s, folder, ["--headless"])
        book = s.root / "contacts.txt"
        perfkit.contacts_file(book, 12)
        sim = perfkit.skype_sim.start(s, folder, contacts=book, attach="connected")
        time.sleep(3)
        server = perfkit.wineserver_pids(s.prefix)
        helpers = perfkit.find_windows_process("HandsetEmu.exe", s.prefix) + \
            perfkit.find_windows_process("Skype.exe", s.prefix)
        base = 30.0
        a0, h0, t0 = cpu(server), cpu(helpers), time.monotonic()
        time.sleep(base)
        a1, h1, t1 = cpu(server), cpu(helpers), time.monotonic()
        server_base = (a1 - a0) / (t1 - t0)
        helper_base = (h1 - h0) / (t1 - t0)

        program = s.run(folder / exe, env=emu.library_env())
        world = perfkit.World.__new__(perfkit.World)
        world.program, world.sim = program, sim
        perfkit.World.wait_loaded(world, 12)
        time.sleep(20)  # backlight off, standby logo shown
        pids = perfkit.find_windows_process(exe, s.prefix)
        if not pids:
            raise AssertionError(f"no process for {exe}")
        pid = pids[0]
        threads0 = perfkit.thread_cpu(pid)
        switches0 = perfkit.thread_switches(pid)
        p0, a0, h0, t0 = cpu([pid]), cpu(server), cpu(helpers), time.monotonic()
        images0 = emu.state()["images"]
        time.sleep(seconds)
        p1, a1, h1, t1 = cpu([pid]), cpu(server), cpu(helpers), time.monotonic()
        images1 = emu.state()["images"]
        threads1 = perfkit.thread_cpu(pid)
        switches1 = perfkit.thread_switches(pid)
        elapsed = t1 - t0
        rss = perfkit.rss_kib(pid)
        prog = (p1 - p0) / elapsed
        server_rate = (a1 - a0) / elapsed
        helper_rate = (h1 - h0) / elapsed
        print(f"program {exe} idle for {elapsed:.0f} s (standby; images sent meanwhile: {images1 - images0})")
        print(f"  Tavelink.exe process: {prog * 100:.2f} % of one core "
              f"({prog * 60:.2f} s of CPU a minute); resident memory {rss / 1024:.1f} MiB")
        print(f"  wineserver: {server_rate * 100:.2f} % with the program, {server_base * 100:.2f} % before it"
              f" (the program's share {max(0.0, server_rate - server_base) * 100:.2f} %)")
        print(f"  simulator and emulator: {helper_rate * 100:.2f} % now, {helper_base * 100:.2f} % before")
        total = prog + max(0.0, server_rate - server_base)
        print(f"  the program's idle cost, its process and its wineserver share: {total * 100:.2f} % of one core")
        busy = []
        for tid, (name, t) in threads1.items():
            before = threads0.get(tid, (name, 0.0))[1]
            if t - before > 0:
                busy.append(((t - before) / elapsed * 100, tid, name))
        for share, tid, name in sorted(busy, reverse=True)[:8]:
            print(f"    thread {tid} ({name}): {share:.2f} %")
        # Wake-ups: the voluntary context switches of each thread, in the
        # order the threads were started (the main thread first).
        print("  wake-ups a second (voluntary context switches), threads in start order:")
        total_wakeups = 0.0
        for tid, (start, n1) in sorted(switches1.items(), key=lambda kv: (kv[1][0], kv[0])):
            n0 = switches0.get(tid, (start, 0))[1]
            rate = (n1 - n0) / elapsed
            total_wakeups += rate
            cpu_share = (threads1.get(tid, ("", 0.0))[1] - threads0.get(tid, ("", 0.0))[1]) / elapsed * 100
            main = " (main thread)" if tid == pid else ""
            print(f"    thread {tid}{main}: {rate:7.2f} a second, {cpu_share:.2f} % CPU")
        print(f"  wake-ups a second in all: {total_wakeups:.2f}")


if __name__ == "__main__":
    harness.main(run)
