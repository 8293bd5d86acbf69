#!/usr/bin/env bash
# Builds both trees: the Windows product (build/win32) and the native core,
# tests and tools (build/native). Extra arguments go to the native configure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
cmake -S "$root" -B "$root/build/win32" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/win32" -j "$jobs"
cmake -S "$root" -B "$root/build/native" -G Ninja \
  -DTAVELINK_WIN32_DIR="$root/build/win32/out" "$@" >/dev/null
cmake --build "$root/build/native" -j "$jobs"
