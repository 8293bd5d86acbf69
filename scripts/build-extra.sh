#!/usr/bin/env bash
# Builds the two extra native trees that the main test run drives
# (tests/sanitizers/): with clang,
#   build/asan  AddressSanitizer + UndefinedBehaviorSanitizer, with the
#               libFuzzer targets (every object carries libFuzzer's coverage
#               instrumentation, so the fuzzers see the whole core);
#   build/tsan  ThreadSanitizer, for the threaded scenario and stress tests.
# Native only: the Windows product is not part of either tree. Extra
# arguments go to both configures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
export CC=clang CXX=clang++

cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVELINK_SANITIZE=address -DTAVELINK_FUZZ=ON \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link "$@" >/dev/null
cmake --build "$root/build/asan" -j "$jobs"

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVELINK_SANITIZE=thread "$@" >/dev/null
cmake --build "$root/build/tsan" -j "$jobs"
