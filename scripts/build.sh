#!/usr/bin/env bash
# Builds the trees: the Windows product (build/win32), the 64-bit Windows
# test build (build/win64, for the Wine tests on machines that cannot run
# 32-bit x86 code, and their 64-bit smoke set elsewhere) and the native
# core, tests and tools (build/native), as the presets win32, win64 and
# native of CMakePresets.json define them. Extra arguments go to the native
# configure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
cd "$root"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
cmake --preset native "$@" >/dev/null
cmake --build --preset native -j "$jobs"
