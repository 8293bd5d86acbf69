// The close of a test that runs the product's threads for real: the UI loop
// on a thread of its own, and helper threads that run until a stop flag.
#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <thread>

#include "tests/native/doubles.h"

namespace tl::test {

// Lets the threads run for `ms` of wall time, then asks the UI loop to exit
// and joins it before raising `stop`: the helpers keep acknowledging and
// answering while the loop goes through its exit sequence. Then joins them.
void RunThenStop(int ms, std::thread& uiLoop, std::atomic<bool>& stop,
                 std::initializer_list<std::reference_wrapper<std::thread>> helpers);

// What every such run must end with, checked under StateLock: the loop's
// closing report was the last one written, and the call table is whole.
void ExpectLoopClosedLast(const RecordingHandsetLibrary& handset);

}  // namespace tl::test
