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
ctest --output-on-failure -j "$(nproc)" "$@"
