// Shared set-up of the fuzz targets: the platform doubles of the native tests,
// installed once per process, and the invariants every outside input must
// leave intact.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "tests/native/doubles.h"

namespace tl::fuzz {

// The doubles live for the whole fuzzing run (state persists across inputs
// unless a target resets it). Each call also empties the recorders (trace,
// reports, commands...) so that memory stays flat over a long run.
test::TestPlatform& Platform();

// Aborts (a finding) when a shared buffer or counter is out of its range.
void CheckModelInvariants();

}  // namespace tl::fuzz
