#!/usr/bin/env bash
# The long Wine soak behind the figures in docs/reliability.md: the call
# cycles of test_soak_program.py, then 1,000 rounds of a Skype.exe restart
# together with a handset replug (about 40 minutes). CI runs the same test
# with 5 rounds. Needs the Windows build (scripts/build.sh).
#   scripts/soak-long.sh [ROUNDS] [CALL_CYCLES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export TAVELINK_WIN32_DIR="${TAVELINK_WIN32_DIR:-$root/build/win32/out}"
export TAVELINK_WIN64_DIR="${TAVELINK_WIN64_DIR:-$root/build/win64/out}"
export TAVELINK_SOAK_CHURN="${1:-1000}"
export TAVELINK_SOAK_CYCLES="${2:-30}"
exec python3 "$root/tests/wine/test_soak_program.py"
