#!/usr/bin/env bash
# The release for Windows users: installs what is missing, builds the product
# (Release, reproducible) and writes
#   build/release/Tavelink-<version>-setup.exe   the installer
#   build/release/Tavelink-<version>-win32.zip   the portable folder
# Usage: scripts/package.sh [--no-setup] [--win64] [BUILD_FOLDER]   (default build/release)
# --win64: the same from the 64-bit test build (preset win64), a 64-bit
# installer and a -win64 zip, for the Wine tests on machines that cannot run
# 32-bit x86 code; never shipped.
# Only the release targets are built (the program, the real-device library and
# the data files); the simulators, the emulator and the test tools are not.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
setup=1
if [ "${1:-}" = "--no-setup" ]; then setup=0; shift; fi
flavour=win32
if [ "${1:-}" = "--win64" ]; then flavour=win64; shift; fi
dest="${1:-$root/build/release}"
mkdir -p "$dest"
dest="$(cd "$dest" && pwd)"

[ "$setup" = 1 ] && "$root/scripts/setup.sh"

# Time stamps from the commit, not the clock: two builds of one commit are
# byte for byte the same.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)"
fi
export SOURCE_DATE_EPOCH
version="$(sed -n 's/^#define TAVELINK_VERSION_TEXT "\(.*\)"$/\1/p' "$root/res/version.h")"
[ -n "$version" ] || { echo "package.sh: no version in res/version.h" >&2; exit 1; }

jobs="${TAVELINK_JOBS:-$(nproc)}"
# The preset's tree, in a folder of its own.
(cd "$root" && cmake --preset "$flavour" -B "$dest/$flavour" >/dev/null)
cmake --build "$dest/$flavour" -j "$jobs" --target Tavelink KelvaroReal tavelink_data
python3 "$root/installer/make_release.py" "$dest/$flavour/out" "$dest/$flavour/generated/res/tray_128.ico" \
  "$root" "$dest" "$version" "$flavour"
