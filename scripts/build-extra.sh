#!/usr/bin/env bash
# Builds the two extra native trees that the main test run drives
# (tests/sanitizers/): with clang,
#   build/asan  AddressSanitizer + UndefinedBehaviorSanitizer, with the
#               libFuzzer targets (every object carries libFuzzer's coverage
#               instrumentation, so the fuzzers see the whole core);
#   build/tsan  ThreadSanitizer, for the threaded scenario and stress tests.
# Native only: the Windows product is not part of either tree. The trees
# are the presets asan and tsan of CMakePresets.json. Extra arguments go to
# both configures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
cd "$root"

cmake --preset asan "$@" >/dev/null
cmake --build --preset asan -j "$jobs"

cmake --preset tsan "$@" >/dev/null
cmake --build --preset tsan -j "$jobs"
