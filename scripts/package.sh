#!/usr/bin/env bash
# The release for Windows users: installs what is missing, builds the product
# (Release, reproducible) and writes
#   build/release/Tavelink-<version>.<N>-setup.exe   the installer (N: the
#                                                    fourth version number)
#   build/release/Tavelink-<version>-win32.zip   the portable folder
# Usage: scripts/package.sh [--no-setup] [--win64] [BUILD_FOLDER]   (default build/release)
# --win64: the same from the 64-bit test build (preset win64), a 64-bit
# installer and a -win64 zip, for the Wine tests on machines that cannot run
# 32-bit x86 code; never shipped.
# Signing (Authenticode, osslsigncode): set TAVELINK_SIGN_CERT and
# TAVELINK_SIGN_KEY (and TAVELINK_SIGN_PASS_FILE for a key with a password);
# Tavelink.exe, Kelvaro.dll, the installer and its uninstaller are signed.
# The signing time is the commit's (TAVELINK_SIGN_TIME to give another), so
# a signed build stays reproducible for one certificate; a time-stamp server
# (TAVELINK_SIGN_TIMESTAMP=URL) needs the network and is off by default.
# Without a certificate the release is built unsigned, and says so.
# Only the release targets are built (the program, the real-device library,
# the data files and the SIP bridge); the simulators, the emulator and the
# test tools are not.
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
if [ -n "${TAVELINK_SIGN_CERT:-}" ] && [ -n "${TAVELINK_SIGN_KEY:-}" ]; then
  export TAVELINK_SIGN_TIME="${TAVELINK_SIGN_TIME:-$SOURCE_DATE_EPOCH}"
  echo "package.sh: signing with $TAVELINK_SIGN_CERT${TAVELINK_SIGN_TIMESTAMP:+, time-stamped by $TAVELINK_SIGN_TIMESTAMP}"
else
  echo "package.sh: no signing certificate given (TAVELINK_SIGN_CERT, TAVELINK_SIGN_KEY): the release is unsigned"
fi
version="$(sed -n 's/^#define TAVELINK_VERSION_TEXT "\(.*\)"$/\1/p' "$root/res/version.h")"
[ -n "$version" ] || { echo "package.sh: no version in res/version.h" >&2; exit 1; }

# The fourth version number (1.4.1.N): the commit's count, the same in every
# full clone of the commit, and growing from commit to commit.
build="$(git -C "$root" rev-list --count HEAD 2>/dev/null || echo 0)"

# The commit, recorded beside the version (the installer's version resource
# and its uninstall entry).
commit="$(git -C "$root" rev-parse --short=12 HEAD 2>/dev/null || echo unknown)"
export TAVELINK_COMMIT="$commit"

# The shipped baresip (scripts/build-baresip.sh builds it from Debian's
# source packages once per version, cached), for the bridge's folder.
if [ -x "$root/scripts/build-baresip.sh" ]; then
  arch=i686
  [ "$flavour" = win64 ] && arch=x86_64
  TAVELINK_BARESIP_DIR="$("$root/scripts/build-baresip.sh" --print-dir "$arch" | tail -n 1)"
  [ -f "$TAVELINK_BARESIP_DIR/baresip.exe" ] || { echo "package.sh: no baresip.exe in '$TAVELINK_BARESIP_DIR'" >&2; exit 1; }
  export TAVELINK_BARESIP_DIR
else
  echo "package.sh: scripts/build-baresip.sh is missing: the release holds no baresip"
fi

jobs="${TAVELINK_JOBS:-$(nproc)}"
# The preset's tree, in a folder of its own.
(cd "$root" && cmake --preset "$flavour" -B "$dest/$flavour" -DTAVELINK_VERSION_BUILD="$build" \
  -DTAVELINK_COMMIT="$commit" >/dev/null)
cmake --build "$dest/$flavour" -j "$jobs" --target Tavelink KelvaroReal tavelink_data TavelinkSipBridge
# Debian's python3, which has python3-markdown (the guide).
/usr/bin/python3 "$root/installer/make_release.py" "$dest/$flavour/out" "$dest/$flavour/generated/res/tavelink.ico" \
  "$root" "$dest" "$version" "$build" "$flavour"
