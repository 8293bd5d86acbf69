"""Which Windows build the Wine tests run: the one decision every script that
starts Wine takes from here (tests/wine/harness.py and so every Wine test,
the perf scripts and the demo; scripts/test.sh and scripts/run.sh through
this file's command line).

Tavelink is a 32-bit program, and where this machine runs 32-bit x86 code
the tests use that build, the one users get. Some machines of the same kind
refuse every 32-bit x86 program (no Wine prefix or program of that width can
start there); they run the 64-bit test build in a 64-bit prefix instead.
TAVELINK_TEST_ARCH=x86 or x64 forces either; x86 on a machine that cannot run
it is refused at once, saying why.

The machine is asked directly: a 100-byte 32-bit x86 Linux program, made
here, has to run and end with its own exit status. That says nothing about
Wine, so a half-installed Wine cannot fool it; whether Wine's 32-bit half is
there is checked afterwards, and its absence is an error, not a reason to
fall back to the other width.

    python3 tests/wine/wine_arch.py            # x86 or x64, one line
    python3 tests/wine/wine_arch.py --explain  # "Wine tests: ... (why)"

Exit status 0 with the choice, 2 with the reason it cannot be made.
TAVELINK_X86_PROBE names another program to run as the probe (it must
exit with status 42 to count as "runs"), so the probe's refusal can be tested
on a machine that runs 32-bit code.

Python 3 standard library only.
"""

import functools
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

PROBE_STATUS = 42
ARCHES = ("x86", "x64")
LOADER_X86 = "/usr/lib/wine/wine"
LOADER_X64 = "/usr/lib/wine/wine64"


# The Wine tests that need 32-bit code by their nature, each with the reason.
# On a 64-bit run they end as skipped (CTest's skip, with one line naming the
# test and the reason); every other test runs on either width, and any other
# skip fails the run.
ONLY_32BIT = {
    "test_release_wow64": "what the shipped 32-bit installer does on 64-bit Windows (its PE32 files, the "
                          "registry views of a 32-bit program) exists only for a 32-bit program",
    "test_release_upgrade": "1.4.1's installer, which the upgrade starts from, was a 32-bit program (so is its "
                            "fixture) and left its all-users entry in the 32-bit view (WOW6432Node)",
}


class ArchError(RuntimeError):
    """The width asked for (or needed) cannot be used on this machine."""


def x86_probe_program():
    """An i386 ELF executable that does exit(42) through int 0x80: one
    program header, no libraries, no interpreter."""
    base = 0x08048000
    code = bytes.fromhex("b801000000" "bb2a000000" "cd80")  # mov eax,1; mov ebx,42; int 0x80
    header_size, ph_size = 52, 32
    size = header_size + ph_size + len(code)
    ident = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)  # 32-bit, little-endian, version 1
    header = ident + struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, base + header_size + ph_size, header_size, 0, 0,
                                 header_size, ph_size, 1, 0, 0, 0)
    program_header = struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000)
    return header + program_header + code


def run_probe(program):
    """(True, "") when `program` ran and exited with PROBE_STATUS, else
    (False, what happened)."""
    try:
        done = subprocess.run([str(program)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, timeout=30)
    except OSError as e:
        return False, e.strerror or str(e)
    except subprocess.TimeoutExpired:
        return False, "the probe did not end within 30 s"
    if done.returncode == PROBE_STATUS:
        return True, ""
    if done.returncode < 0:
        return False, f"the probe died with signal {-done.returncode}"
    return False, f"the probe ended with status {done.returncode}, not {PROBE_STATUS}"


def machine_runs_x86(probe=None):
    """Whether this machine executes 32-bit x86 code: (bool, detail); with
    `probe`, that program's run is the answer instead of the built-in's."""
    if probe:
        return run_probe(probe)
    with tempfile.TemporaryDirectory(prefix="tavelink-x86-probe-") as folder:
        path = pathlib.Path(folder) / "probe"
        path.write_bytes(x86_probe_program())
        path.chmod(0o700)
        return run_probe(path)


class Choice:
    """The width the Wine tests use and how to run Wine for it."""

    def __init__(self, arch, why):
        self.arch = arch
        self.why = why
        self.bits = 32 if arch == "x86" else 64

    @property
    def line(self):
        return f"Wine tests: {self.bits}-bit build ({self.why})"

    @property
    def loader(self):
        """The Wine program to start Windows programs with. /usr/bin/wine
        tries the 32-bit loader first, so the 64-bit one is called by path."""
        return "wine" if self.arch == "x86" else LOADER_X64

    @property
    def out_variable(self):
        """The environment variable naming this width's Windows output folder."""
        return "TAVELINK_WIN32_DIR" if self.arch == "x86" else "TAVELINK_WIN64_DIR"

    def __repr__(self):
        return f"Choice({self.arch!r}, {self.why!r})"


def choose(environ=None, probe=None, check=True):
    """The Choice for this machine and environment; ArchError when the width
    asked for cannot run here or (with `check`) Wine lacks the half it
    needs."""
    environ = os.environ if environ is None else environ
    forced = environ.get("TAVELINK_TEST_ARCH", "").strip()
    if forced and forced not in ARCHES:
        raise ArchError(f"TAVELINK_TEST_ARCH={forced}: it takes x86 or x64")
    runs, detail = machine_runs_x86(probe or environ.get("TAVELINK_X86_PROBE"))
    if forced == "x64":
        choice = Choice("x64", "TAVELINK_TEST_ARCH=x64")
    elif forced == "x86":
        if not runs:
            raise ArchError(f"TAVELINK_TEST_ARCH=x86, but this machine cannot run 32-bit x86 code ({detail})")
        choice = Choice("x86", "TAVELINK_TEST_ARCH=x86")
    elif runs:
        choice = Choice("x86", "this machine runs 32-bit x86 code")
    else:
        choice = Choice("x64", "this machine cannot run 32-bit x86 code")
    if check:
        check_wine(choice)
    return choice


def check_wine(choice):
    """Wine's half for the chosen width must be installed: the machine's
    answer stands, a missing package is the machine's setup to fix."""
    if choice.arch == "x86":
        runs, detail = run_wine_version(LOADER_X86)
        if not runs:
            raise ArchError(f"{choice.line}, but Wine's 32-bit loader {LOADER_X86} does not run ({detail}); "
                            "install wine32:i386 (scripts/setup.sh)")
    elif not os.access(LOADER_X64, os.X_OK):
        raise ArchError(f"{choice.line}, but there is no {LOADER_X64}; install wine64 (scripts/setup.sh)")


def run_wine_version(loader):
    if not os.access(loader, os.X_OK):
        return False, "missing"
    try:
        done = subprocess.run([loader, "--version"], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    except OSError as e:
        return False, e.strerror or str(e)
    except subprocess.TimeoutExpired:
        return False, "no answer within 60 s"
    if done.returncode != 0:
        return False, (done.stderr.decode("utf-8", "replace").strip() or f"status {done.returncode}")
    return True, ""


@functools.lru_cache(maxsize=None)
def _cached():
    try:
        return choose(), None
    except ArchError as e:
        return None, e


def current():
    """This process's Choice, decided once (ArchError when there is none)."""
    choice, error = _cached()
    if error:
        raise error
    return choice


def main(argv):
    try:
        choice = choose()
    except ArchError as e:
        print(f"Wine tests: cannot run: {e}", file=sys.stderr)
        return 2
    print(choice.line if "--explain" in argv else choice.arch)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
