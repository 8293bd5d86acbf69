#!/usr/bin/env python3
"""Names every test that CTest ran more than once in the run whose log is
given (Testing/Temporary/LastTest.log; `--repeat until-pass:N` runs a failed
test again), with the outcome of each of its runs, so that a test that only
passed on its second run is seen rather than hidden; and names every test
that said it skipped (a line "SKIPPED: why" in its output), with that
reason, so that the run's summary says what did not run and why:

    scripts/ctest_reruns.py [--fail-on-rerun] build/native/Testing/Temporary/LastTest.log

Prints nothing when every test ran once and none skipped. The exit status is
0 either way (CTest's own status says whether a test failed), 2 when the log
is missing; with --fail-on-rerun it is 1 when any test ran more than once,
whatever its last run gave: a test that passes only when run again has found
a fault, and CI (scripts/test.sh) fails on it.
Python 3 standard library only."""
import re
import sys

START = re.compile(r"^\d+/\d+ Test: (.+)$")


def runs(text):
    """{test name: [outcome of each run, in order]} for every test in `text`.
    A record starts with "N/M Test: name" and ends with "Test Passed." or
    "Test Failed."; the test's own output (between "Output:" and "<end of
    output>") is not read, whatever it holds."""
    result = {}
    current = None
    in_output = False
    for line in text.splitlines():
        if in_output:
            in_output = line != "<end of output>"
            continue
        if line == "Output:":
            in_output = True
            continue
        m = START.match(line)
        if m:
            current = m.group(1).strip()
            result.setdefault(current, []).append("no result")
        elif current is not None and line in ("Test Passed.", "Test Failed."):
            result[current][-1] = "passed" if line == "Test Passed." else "failed"
            current = None
    return result


SKIPPED = "SKIPPED: "


def skips(text):
    """{test name: reason} for every test whose output has a line
    "SKIPPED: reason" (the first such line)."""
    result = {}
    current = None
    in_output = False
    for line in text.splitlines():
        m = START.match(line) if not in_output else None
        if m:
            current = m.group(1).strip()
        elif line == "Output:":
            in_output = True
        elif line == "<end of output>":
            in_output = False
        elif in_output and current is not None and line.startswith(SKIPPED):
            result.setdefault(current, line[len(SKIPPED):])
    return result


def report(text):
    """The lines to print: one per test that ran more than once."""
    out = []
    for name, outcomes in runs(text).items():
        if len(outcomes) > 1:
            out.append(f"  {name}: {', '.join(outcomes)}")
    if out:
        out.insert(0, f"Tests that needed another run ({len(out)}):")
    skipped = [f"  {name}: {why}" for name, why in skips(text).items()]
    if skipped:
        out += [f"Skipped tests ({len(skipped)}):"] + skipped
    return out


def main(argv):
    args = argv[1:]
    fail_on_rerun = "--fail-on-rerun" in args
    args = [a for a in args if a != "--fail-on-rerun"]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        with open(args[0], encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError as e:
        print(f"ctest_reruns: {e}", file=sys.stderr)
        return 2
    for line in report(text):
        print(line)
    if fail_on_rerun and any(len(outcomes) > 1 for outcomes in runs(text).values()):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
