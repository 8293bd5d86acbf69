#!/usr/bin/env bash
# Builds both trees: the Windows product (build/win32) and the native core,
# tests and tools (build/native), as the presets win32 and native of
# CMakePresets.json define them. Extra arguments go to the native configure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
cd "$root"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
cmake --preset native "$@" >/dev/null
cmake --build --preset native -j "$jobs"
