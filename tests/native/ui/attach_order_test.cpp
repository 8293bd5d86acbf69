// The program and its peer (Skype, or the SIP bridge playing it) start,
// stop and attach in any order: the program comes online in each. The peer
// here says its connection status only when asked, as a bridge does that
// lost its word while nobody was attached; a restarted peer attaches from a
// new window.
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

struct Step {
  std::int64_t atMs;  // virtual time since the program started
  enum Kind { kAttach, kGone, kOnlineSilently, kOnlineSaid } kind;
  const char* connStatus = "ONLINE";  // kAttach: the new peer's status
};

struct Order {
  const char* what;
  std::vector<Step> steps;
};

class AttachOrderTest : public UiTest, public ::testing::WithParamInterface<Order> {
 protected:
  WindowHandle window = 0x5C0;

  void Apply(const Step& s) {
    switch (s.kind) {
      case Step::kAttach: {
        p.skype.result = 1;
        skype.connStatus = s.connStatus;
        App.SkypeRunning = 1;
        StateGuard g(StateLock);
        HandleAttachAnswer(window, ATTACH_API_AVAILABLE, nullptr);
        HandleAttachAnswer(window, ATTACH_SUCCESS, nullptr);
        break;
      }
      case Step::kGone:
        // Its window is gone: every send fails. The watcher sees the process go.
        p.skype.result = 0;
        skype.connStatus = "OFFLINE";
        App.SkypeRunning = 0;
        App.SkypeLost = 1;
        ++window;
        break;
      case Step::kOnlineSilently:
        skype.connStatus = "ONLINE";
        break;
      case Step::kOnlineSaid:
        skype.connStatus = "ONLINE";
        skype.Say("CONNSTATUS ONLINE");
        break;
    }
  }
};

TEST_P(AttachOrderTest, ComesOnline) {
  const Order& order = GetParam();
  Contacts({"ann", "bob"});
  const std::int64_t start = p.clock.epochMs;
  std::size_t next = 0;
  p.clock.onSleep = [&](unsigned ms) {
    while (next < order.steps.size() && p.clock.epochMs - start >= order.steps[next].atMs) Apply(order.steps[next++]);
    if (ms == 3 || ms == 500) skype.Deliver();
    if (p.clock.epochMs - start > 60000) App.ExitRequested = 1;  // a wait that never ends
  };
  UiLoopStart();
  ASSERT_EQ(App.ExitRequested, 0) << "still waiting to go online a minute after the start";
  ASSERT_TRUE(RunUntil([&] { return next == order.steps.size(); }, 60000));
  EXPECT_TRUE(RunUntil([] { return Model.SkypeOnline == 1 && Model.ContactsReady == 1 && Ui.UiState == UI_IDLE; },
                       30000))
      << "online " << Model.SkypeOnline << ", state " << Ui.UiState << ", contacts ready " << Model.ContactsReady;
}

const Order kOrders[] = {
    {"the peer attaches online after the start", {{2000, Step::kAttach}}},
    {"the peer attaches offline and goes online, saying so",
     {{1000, Step::kAttach, "OFFLINE"}, {4000, Step::kOnlineSaid}}},
    {"the peer attaches offline and goes online without a word",
     {{1000, Step::kAttach, "OFFLINE"}, {4000, Step::kOnlineSilently}}},
    // The program has never been online since its start.
    {"the peer attaches offline, is restarted and attaches online",
     {{1000, Step::kAttach, "OFFLINE"}, {3000, Step::kGone}, {5000, Step::kAttach}}},
    {"the peer attaches offline, is restarted, attaches offline and goes online without a word",
     {{1000, Step::kAttach, "OFFLINE"},
      {3000, Step::kGone},
      {5000, Step::kAttach, "OFFLINE"},
      {8000, Step::kOnlineSilently}}},
    {"the peer is restarted twice before it comes online",
     {{500, Step::kAttach, "OFFLINE"},
      {1500, Step::kGone},
      {2000, Step::kAttach, "OFFLINE"},
      {2500, Step::kGone},
      {4000, Step::kAttach}}},
    // Once online, the loop's own questions bring it back.
    {"the peer is online, is restarted and attaches online",
     {{500, Step::kAttach}, {20000, Step::kGone}, {22000, Step::kAttach}}},
    {"the peer is online, is restarted, attaches offline and goes online without a word",
     {{500, Step::kAttach}, {20000, Step::kGone}, {22000, Step::kAttach, "OFFLINE"}, {25000, Step::kOnlineSilently}}},
};

std::string OrderName(const ::testing::TestParamInfo<Order>& info) {
  std::string name;
  for (const char* s = info.param.what; *s; ++s)
    if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Orders, AttachOrderTest, ::testing::ValuesIn(kOrders), OrderName);

}  // namespace
}  // namespace tl::test
