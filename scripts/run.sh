#!/usr/bin/env bash
# The README's run command: installs what is missing, builds, and runs the
# program's main job under Wine in a virtual display (scripts/demo.py): the
# tray program starts, adds its tray icon, is shown alive (screenshots in
# build/demo/) and exits cleanly through its Exit command.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
export TAVELINK_WIN32_DIR="$root/build/win32/out"
export TAVELINK_BINARY_DIR="$root/build/native"
exec python3 "$root/scripts/demo.py" "$@"
