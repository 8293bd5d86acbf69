// The first start's balloon: due once per user, its texts, and where a click
// on it leads.
#include "app/first_run.h"

#include <gtest/gtest.h>

#include "tests/native/doubles.h"

namespace tl::test {
namespace {

// Each test gets a new TestPlatform, whose fake registry holds the marker that FirstRunDue looks
// for and MarkFirstRunShown writes. The tests of the due rule change that registry and then ask,
// so their order of calls matters. The text and click tests pass their whole input as arguments.
class FirstRunTest : public ::testing::Test {
 protected:
  TestPlatform p;
};

TEST_F(FirstRunTest, DueUntilMarkedThenNeverAgain) {
  EXPECT_TRUE(FirstRunDue());
  EXPECT_TRUE(FirstRunDue());  // asking does not mark
  MarkFirstRunShown();
  EXPECT_TRUE(p.registry.Has(kProgramKey, kValueFirstRunShown));
  EXPECT_EQ(p.registry.GetDword(kProgramKey, kValueFirstRunShown), 1u);
  EXPECT_FALSE(FirstRunDue());
}

TEST_F(FirstRunTest, AnyStoredValueCountsAsShown) {
  // Written by hand (or by the harness) with another value or type: shown.
  p.registry.PutDword(kProgramKey, kValueFirstRunShown, 0);
  // Presence decides, not the number: a stored 0 does not make the balloon due again.
  EXPECT_FALSE(FirstRunDue());
  // A second platform with its own registry keeps the number stored above out of the text case.
  TestPlatform fresh;
  fresh.registry.PutString(kProgramKey, kValueFirstRunShown, u"yes");
  EXPECT_FALSE(FirstRunDue());
}

TEST_F(FirstRunTest, ARegistryThatCannotBeOpenedShowsNothing) {
  // A failed open must not pass for a missing marker, which would make the balloon due.
  p.registry.failOpen = true;
  EXPECT_FALSE(FirstRunDue());
}

TEST_F(FirstRunTest, TextsNameTheNextStepInEveryLanguage) {
  // Exact wording is checked for language 0 only; the loop below checks the others by size and
  // difference.
  const FirstRunBalloon bridge = ComposeFirstRunBalloon(true, 0), skype = ComposeFirstRunBalloon(false, 0);
  EXPECT_EQ(bridge.title, u"Tavelink is running");
  EXPECT_NE(bridge.text.find(u"notification area"), std::u16string::npos);
  EXPECT_NE(bridge.text.find(u"plug in the handset"), std::u16string::npos);
  EXPECT_NE(bridge.text.find(u"SIP account"), std::u16string::npos);
  EXPECT_NE(skype.text.find(u"start Skype"), std::u16string::npos);
  EXPECT_EQ(skype.text.find(u"SIP"), std::u16string::npos);
  for (int language : {0, 1, 2, 6}) {
    for (bool b : {true, false}) {
      const FirstRunBalloon x = ComposeFirstRunBalloon(b, language);
      EXPECT_FALSE(x.title.empty()) << language;
      EXPECT_FALSE(x.text.empty()) << language;
      // Windows' tray balloon fields hold 64 and 256 UTF-16 units, terminator included.
      EXPECT_LE(x.title.size(), 63u) << language;
      EXPECT_LE(x.text.size(), 255u) << language;
      EXPECT_NE(x.text, ComposeFirstRunBalloon(!b, language).text) << language;
    }
  }
}

TEST_F(FirstRunTest, AClickOpensTheStepNamed) {
  // With bridge set, running makes no difference; without it, running decides between StartPeer
  // and SettingsSheet.
  const struct {
    bool bridge, running;
    BalloonStep step;
  } cases[] = {{true, false, BalloonStep::AccountPage},
               {true, true, BalloonStep::AccountPage},
               {false, false, BalloonStep::StartPeer},
               {false, true, BalloonStep::SettingsSheet}};
  for (const auto& c : cases)
    EXPECT_EQ(FirstRunClickStep(c.bridge, c.running), c.step) << c.bridge << c.running;
}

}  // namespace
}  // namespace tl::test
