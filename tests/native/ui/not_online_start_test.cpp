// A start whose peer attaches but never comes online: the loop's passes have
// not begun, yet the handset's not-connected screen must name the problem a
// SIP bridge reports meanwhile (a refused password keeps it offline for good).
// With a real Skype, which never says SIPSTATE, the start's screen stays the
// only one.
#include "skype/transport.h"
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

// Text line `line` (1..3) of a sent picture, read back as PatternGlyphs drew
// it; '?' for a cell that is no character.
std::u16string TextLine(const std::vector<unsigned char>& image, int line) {
  std::u16string out;
  for (int cell = 0; cell < 16; ++cell) {
    const int offset = 256 * line + 8 * cell;
    char16_t found = u'?';
    for (char16_t c = 32; c < 127 && found == u'?'; ++c) {
      bool same = true;
      for (int x = 0; x < 8 && same; ++x) {
        const auto column = static_cast<std::uint16_t>(image[offset + x] | image[offset + 128 + x] << 8);
        same = column == PatternGlyphs::Column(c, x);
      }
      if (same) found = c;
    }
    out += found;
  }
  return out;
}

std::u16string Padded(std::u16string s) {
  s.resize(16, u' ');
  return s;
}

struct Case {
  const char* what;
  const char* sipState;  // said by the peer 1 s after it attached; null: a real Skype
  const char16_t* reason;  // the third line of the last picture the handset got
  int pictures;  // pictures sent while the start waits
};

class NotOnlineStartTest : public UiTest, public ::testing::WithParamInterface<Case> {};

TEST_P(NotOnlineStartTest, TheNotConnectedScreenNamesTheProblem) {
  const Case& c = GetParam();
  Contacts({"ann"});
  skype.connStatus = "OFFLINE";
  const std::int64_t start = p.clock.epochMs;
  bool attached = false, said = false;
  p.clock.onSleep = [&](unsigned ms) {
    if (ms != 500) return;
    const std::int64_t at = p.clock.epochMs - start;
    if (!attached && at >= 1000) {
      attached = true;
      p.skype.result = 1;
      StateGuard g(StateLock);
      HandleAttachAnswer(0x5C0, ATTACH_API_AVAILABLE, nullptr);
      HandleAttachAnswer(0x5C0, ATTACH_SUCCESS, nullptr);
      skype.Say("CONNSTATUS OFFLINE");
    }
    if (c.sipState && attached && !said && at >= 2000) {
      said = true;
      skype.Say(c.sipState);
    }
    skype.Deliver();
    Acknowledge();  // the handset's reader thread does so in the program
    if (at > 10000) App.ExitRequested = 1;
  };
  UiLoopStart();
  ASSERT_EQ(App.ExitRequested, 1) << "came online although the peer never was";
  ASSERT_TRUE(attached);

  std::vector<HandsetOp> images;
  for (const HandsetOp& op : NewReports())
    if (op.opcode == OP_IMAGE_BEGIN) images.push_back(op);
  ASSERT_FALSE(images.empty());
  ASSERT_EQ(images.back().image.size(), static_cast<std::size_t>(kImageBytes));
  EXPECT_EQ(U8(TextLine(images.back().image, 3).c_str()), U8(Padded(c.reason).c_str()));
  EXPECT_EQ(static_cast<int>(images.size()), c.pictures);
}

const Case kCases[] = {
    {"a refused password", "SIPSTATE REFUSED alice@tavelink.test 403", u"WRONG PASSWORD", 2},
    {"no registrar", "SIPSTATE NOANSWER 127.0.0.1:5060", u"NO REGISTRAR", 2},
    {"a real Skype", nullptr, u"", 1},
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* s = info.param.what; *s; ++s)
    if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Starts, NotOnlineStartTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace tl::test
