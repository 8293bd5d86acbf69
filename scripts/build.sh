#!/usr/bin/env bash
# Builds the trees: the Windows product (build/win32), the 64-bit Windows
# test build (build/win64, for the Wine tests on machines that cannot run
# 32-bit x86 code, and their 64-bit smoke set elsewhere) and the native
# core, tests and tools (build/native), as the presets win32, win64 and
# native of CMakePresets.json define them, and the shipped baresip.exe of
# both widths (scripts/build-baresip.sh, cached). Extra arguments go to the native
# configure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
cd "$root"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
# The baresip.exe the bridge ships, both widths (cached: built once per
# version), named to the native tree for the Wine tests.
baresip_win32="$("$root/scripts/build-baresip.sh" --print-dir i686)"
baresip_win64="$("$root/scripts/build-baresip.sh" --print-dir x86_64)"
cmake --preset native -DTAVELINK_BARESIP_WIN32="$baresip_win32" -DTAVELINK_BARESIP_WIN64="$baresip_win64" "$@" >/dev/null
cmake --build --preset native -j "$jobs"
