#!/usr/bin/env bash
# The README's test command: installs what is missing, builds everything and
# runs every test in two CTest runs: first all but the Wine end-to-end tests
# (native unit and scenario tests, sanitizer builds, fuzz smoke runs), then
# the Wine tests. Each run prints CTest's summary; the script fails when
# either run has a failed test. Extra arguments go to both runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
"$root/scripts/build-extra.sh"
cd "$root/build/native"
status=0
ctest --output-on-failure -j "$(nproc)" -LE '^wine$' "$@" || status=1
# A Wine test that fails is run once more before it counts: they wait on real
# windows, processes and sockets, and a heavily loaded machine can stretch one
# past its waits, while a fault in the program fails both runs. Every test
# that needed the second run is named below, so that flakiness shows.
ctest --output-on-failure -j "$(nproc)" -L '^wine$' --repeat until-pass:2 "$@" || status=1
python3 "$root/scripts/ctest_reruns.py" Testing/Temporary/LastTest.log || true
exit "$status"
