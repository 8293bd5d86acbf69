#!/usr/bin/env bash
# The README's test command: installs what is missing, builds everything and
# runs every test in two CTest runs: first all but the Wine end-to-end tests
# (native unit and scenario tests, sanitizer builds, fuzz smoke runs), then
# the Wine tests. Each run prints CTest's summary; the script fails when
# either run has a failed test, or a Wine test needed a second run to pass.
# Extra arguments go to both runs.
#
# The Wine tests run the 32-bit build where this machine runs 32-bit x86
# code, with the 64-bit smoke set (wine64_*) beside it, and the 64-bit build
# where it cannot (tests/wine/wine_arch.py; TAVELINK_TEST_ARCH=x86|x64
# forces). Which, and why, is printed at the start and beside each summary;
# the skipped tests, each with its reason, are listed at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
# Decided before the long builds, so that a width this machine cannot run
# fails at once.
width="$(python3 "$root/tests/wine/wine_arch.py" --explain)"
echo "$width"
"$root/scripts/build.sh"
"$root/scripts/build-extra.sh"
cd "$root/build/native"
status=0
ctest --output-on-failure -j "$(nproc)" -LE '^wine$' "$@" || status=1
echo "$width"
# A Wine test that fails is run once more, for diagnosis only: whether the
# second run passes tells a fault that shows now and then from one that shows
# every time. Either way the run fails: a test that needs a second run has
# found a fault. Every test that ran twice is named below.
ctest --output-on-failure -j "$(nproc)" -L '^wine$' --repeat until-pass:2 "$@" || status=1
echo "$width"
python3 "$root/scripts/ctest_reruns.py" --fail-on-rerun Testing/Temporary/LastTest.log || status=1
exit "$status"
