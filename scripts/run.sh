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
#
# With --sip it runs the SIP walkthrough instead (scripts/sip_demo.py): the
# shipped Windows baresip.exe (scripts/build-baresip.sh) started by the SIP
# bridge as the user's agent, a native baresip as the far party, the bridge
# as Tavelink's peer, Tavelink and the handset emulator; a call placed from
# the handset and one received, with the LCD frames and the tone measured at
# each side, in build/demo-sip/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
python3 "$root/tests/wine/wine_arch.py" --explain
"$root/scripts/build.sh"
export TAVELINK_WIN32_DIR="$root/build/win32/out"
export TAVELINK_WIN64_DIR="$root/build/win64/out"
export TAVELINK_BINARY_DIR="$root/build/native"
if [ "${1:-}" = "--sip" ]; then
  shift
  # The user's agent is the Windows baresip.exe the project ships, of the
  # width the walkthrough runs (built once, then taken from its cache).
  case "$(python3 "$root/tests/wine/wine_arch.py")" in
    x86) export TAVELINK_BARESIP_WIN32="$("$root/scripts/build-baresip.sh" --print-dir i686 | tail -n 1)" ;;
    *) export TAVELINK_BARESIP_WIN64="$("$root/scripts/build-baresip.sh" --print-dir x86_64 | tail -n 1)" ;;
  esac
  exec python3 "$root/scripts/sip_demo.py" "$@"
fi
exec python3 "$root/scripts/demo.py" "$@"
