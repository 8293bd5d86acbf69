/*
 * Shuts a threaded run down in a fixed order, UI loop before helpers, then checks from the
 * recorded reports and the call count how the loop ended.
 */
#include "tests/native/threaded_run.h"

#include <chrono>

#include <gtest/gtest.h>

#include "app/shared_state.h"
#include "handset/protocol.h"
#include "skype/skype_state.h"

namespace tl::test {

void RunThenStop(int ms, std::thread& uiLoop, std::atomic<bool>& stop,
                 std::initializer_list<std::reference_wrapper<std::thread>> helpers) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  App.ExitRequested = 1;
  uiLoop.join();
  stop = true;
  for (std::thread& t : helpers) t.join();
}

void ExpectLoopClosedLast(const RecordingHandsetLibrary& handset) {
  StateGuard g(StateLock);
  // A fatal assert returns at once, so back() is not reached on an empty list.
  ASSERT_FALSE(handset.reports.empty());
  EXPECT_EQ(handset.reports.back().bytes[0], kReportId);
  EXPECT_EQ(handset.reports.back().bytes[1], OP_STOP);
  EXPECT_GE(Model.CallCount, 0);
  EXPECT_LE(Model.CallCount, 2);
}

}  // namespace tl::test
