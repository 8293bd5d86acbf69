#!/usr/bin/env bash
# The README's run command: installs what is missing, builds, and runs the
# whole system under Wine (scripts/demo.py): the Skype simulator, the handset
# emulator and Tavelink.exe. By default a scripted walkthrough in a virtual
# display writes the handset's LCD frames, a settings screenshot and an HTML
# page that plays the frames to build/demo/, and ends; with --interactive the
# programs come up on $DISPLAY for a person to use. The 32-bit build runs
# where this machine runs 32-bit x86 code, else the 64-bit test build
# (tests/wine/wine_arch.py; TAVELINK_TEST_ARCH=x86|x64 forces); the demo
# says which.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
python3 "$root/tests/wine/wine_arch.py" --explain
"$root/scripts/build.sh"
export TAVELINK_WIN32_DIR="$root/build/win32/out"
export TAVELINK_WIN64_DIR="$root/build/win64/out"
export TAVELINK_BINARY_DIR="$root/build/native"
exec python3 "$root/scripts/demo.py" "$@"
