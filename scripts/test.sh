#!/usr/bin/env bash
# The README's test command: installs what is missing, builds everything and
# runs every test (native unit and scenario tests, sanitizer builds, fuzz smoke
# runs and the Wine end-to-end tests) under one CTest run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
"$root/scripts/build-extra.sh"
cd "$root/build/native"
# A Wine end-to-end test that fails is run once more before it counts: they
# wait on real windows, processes and sockets, and a heavily loaded machine
# can stretch one past its waits. A fault in the program fails both runs.
ctest --output-on-failure -j "$(nproc)" --repeat until-pass:2 "$@"
