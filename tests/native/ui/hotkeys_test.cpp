// Function-key shortcuts: parsing the registry texts, the key-name table and
// the key strokes typed.
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

// Tests put texts into the fake registry with Store, load them with LoadHotKey, then look at the
// record or at the key events typed from it.
class HotKeyTest : public UiTest {
 protected:
  // Writes the registry values without loading them. A number other than 1 means shortcut 2, the
  // same rule LoadHotKey follows.
  void Store(const std::u16string& text, std::uint32_t status = 1, int number = 1) {
    p.registry.PutDword(kProgramKey, number == 1 ? u"HotKey1Status" : u"HotKey2Status", status);
    p.registry.PutString(kProgramKey, number == 1 ? u"HotKey1" : u"HotKey2", text);
  }
  // Refers to the live record, so it shows the latest load and is no snapshot.
  static const HotKeyRecord& R1() { return Keys.HotKey1; }
};

struct ParseCase {
  const char16_t* text;
  int ctrl, alt, shift, winKey, vk;
};

// Modifier words are looked for anywhere in the text, with exact case, while the key name is what
// follows the last "-". "AltShift+Tab" therefore sets alt and shift, but its name is the whole
// text, which is not in the table, and its first unit 'A' gives 0x41.
TEST_F(HotKeyTest, TextsParseIntoModifiersAndKey) {
  const ParseCase cases[] = {
      {u"Ctrl-Alt-Delete", 1, 1, 0, 0, 0x2E},
      {u"F5", 0, 0, 0, 0, 0x74},
      {u"f5", 0, 0, 0, 0, 0x66},          // case-sensitive: falls back to 'f'
      {u"ctrl-F5", 0, 0, 0, 0, 0x74},     // "ctrl" is not "Ctrl"
      {u"Shift-", 0, 0, 1, 0, 0},         // empty key name
      {u"Ctrl-NumPad -", 1, 0, 0, 0, 0},  // the name after the last "-" is empty
      {u"Q", 0, 0, 0, 0, 0x51},
      {u"WinKey-Shift-Ctrl-Return", 1, 0, 1, 1, 0x0D},
      {u"AltShift+Tab", 0, 1, 1, 0, 0x41},  // no "-": the whole text is the name
      {u"", 0, 0, 0, 0, 0},
      {u"Ctrl-\u0141", 1, 0, 0, 0, 0x41},  // U+0141 keeps its low 8 bits
      {u"Alt-\u20AC", 0, 1, 0, 0, 0xAC},
      {u"-", 0, 0, 0, 0, 0},
      {u"Ctrl-NumPad Subtr", 1, 0, 0, 0, 0x6D},
  };
  for (const auto& c : cases) {
    // Modifier flags outlast a load, so without the reset the first row's ctrl would still be set
    // in the "F5" row.
    ResetState(Keys);
    Store(c.text);
    EXPECT_TRUE(LoadHotKey(1)) << Utf16ToUtf8(c.text);
    EXPECT_EQ(R1().enabled, 1);
    EXPECT_EQ(R1().ctrl, c.ctrl) << Utf16ToUtf8(c.text);
    EXPECT_EQ(R1().alt, c.alt) << Utf16ToUtf8(c.text);
    EXPECT_EQ(R1().shift, c.shift) << Utf16ToUtf8(c.text);
    EXPECT_EQ(R1().winKey, c.winKey) << Utf16ToUtf8(c.text);
    EXPECT_EQ(R1().virtualKey, c.vk) << Utf16ToUtf8(c.text);
  }
}

// Looks names up directly, without the split at "-". "NumPad -" gives 0x6E here, whereas the same
// name at the end of a shortcut text is cut down to nothing. The result is also wider than the
// record's key: U+0141 gives 0x141 here and 0x41 there.
TEST_F(HotKeyTest, KeyNameTableIsExactAndCaseSensitive) {
  const std::pair<const char16_t*, int> names[] = {
      {u"PgUp", 0x21},       {u"Home", 0x24},       {u"PgDn", 0x22},     {u"Space", 0x20},
      {u"Left", 0x25},       {u"Up", 0x26},         {u"Right", 0x27},    {u"Down", 0x28},
      {u"Insert", 0x2D},     {u"Delete", 0x2E},     {u"Tab", 0x09},      {u"NumPad 0", 0x60},
      {u"NumPad 5", 0x65},   {u"NumPad 9", 0x69},   {u"F1", 0x70},       {u"F9", 0x78},
      {u"F10", 0x79},        {u"F11", 0x7A},        {u"F12", 0x7B},      {u"NumPad *", 0x6A},
      {u"NumPad +", 0x6B},   {u"NumPad Sep", 0x6C}, {u"NumPad Subtr", 0x6D},
      {u"NumPad -", 0x6E},   {u"NumPad /", 0x6F},   {u"NumLock", 0x90},  {u"Scroll", 0x91},
      {u"Escape", 0x1B},     {u"Return", 0x0D},
      // Not in the table: the first unit.
      {u"A", 0x41},          {u"7", 0x37},          {u"home", 0x68},     {u"F13", 0x46},
      {u"Up ", 0x55},        {u"", 0},              {u"\u0141x", 0x141},
  };
  for (const auto& [name, code] : names) EXPECT_EQ(VirtualKeyFromName(name), code) << Utf16ToUtf8(name);
  EXPECT_EQ(VirtualKeyFromName(nullptr), 0);
  // Every name of the table's two halves (NumPad 0..9 and F1..F12 in full).
  for (int i = 0; i <= 9; ++i) {
    std::u16string n = u"NumPad " + std::u16string(1, static_cast<char16_t>(u'0' + i));
    // The digits run on from 0x60, so "NumPad 9" is 0x69.
    EXPECT_EQ(VirtualKeyFromName(n.c_str()), 0x60 + i);
  }
  for (int i = 1; i <= 12; ++i) {
    std::u16string n = u"F" + Widen(std::to_string(i).c_str());
    // F1 is 0x70, hence the base 0x6F: F12 gives 0x6F + 12 = 0x7B.
    EXPECT_EQ(VirtualKeyFromName(n.c_str()), 0x6F + i);
  }
}

TEST_F(HotKeyTest, DisabledOrMissingStatusKeepsOtherFields) {
  Store(u"Ctrl-F5");
  ASSERT_TRUE(LoadHotKey(1));
  // Disabled now: only `enabled` changes.
  p.registry.PutDword(kProgramKey, u"HotKey1Status", 0);
  // A new text that must not be read while the status is 0: ctrl and F5 from the first load stay,
  // and alt stays 0.
  p.registry.PutString(kProgramKey, u"HotKey1", u"Alt-Q");
  EXPECT_FALSE(LoadHotKey(1));
  EXPECT_EQ(R1().enabled, 0);
  EXPECT_EQ(R1().ctrl, 1);
  EXPECT_EQ(R1().alt, 0);
  EXPECT_EQ(R1().virtualKey, 0x74);

  // Missing status counts as disabled.
  ResetState(Keys);
  // Removes the status together with the text, then the text alone comes back. The key stays 0, so
  // without a status the text is not used.
  p.registry.keys.clear();
  p.registry.PutString(kProgramKey, u"HotKey1", u"Q");
  EXPECT_FALSE(LoadHotKey(1));
  EXPECT_EQ(R1().enabled, 0);
  EXPECT_EQ(R1().virtualKey, 0);
}

TEST_F(HotKeyTest, EnabledWithoutTextGivesNoKey) {
  // Any nonzero status should count as enabled; this 7 is stored as 1.
  p.registry.PutDword(kProgramKey, u"HotKey1Status", 7);
  EXPECT_TRUE(LoadHotKey(1));
  EXPECT_EQ(R1().enabled, 1);
  EXPECT_EQ(R1().ctrl + R1().alt + R1().shift + R1().winKey, 0);
  EXPECT_EQ(R1().virtualKey, 0);
}

// A load sets the modifiers it finds but does not clear earlier ones, while the key is replaced:
// F5 (0x74) becomes F6 (0x75). A clean record needs a reset first.
TEST_F(HotKeyTest, ModifiersStickAcrossLoads) {
  Store(u"Ctrl-Shift-F5");
  ASSERT_TRUE(LoadHotKey(1));
  Store(u"Alt-F6");
  ASSERT_TRUE(LoadHotKey(1));
  EXPECT_EQ(R1().ctrl, 1);
  EXPECT_EQ(R1().shift, 1);
  EXPECT_EQ(R1().alt, 1);
  EXPECT_EQ(R1().virtualKey, 0x75);
}

TEST_F(HotKeyTest, RegistryFailureLeavesRecordsAlone) {
  Store(u"Ctrl-F5");
  ASSERT_TRUE(LoadHotKey(1));
  p.registry.failOpen = true;
  // The fake still accepts writes while opening fails. Had this status 0 been read, `enabled`
  // would have dropped to 0.
  Store(u"Alt-Q", 0);
  EXPECT_FALSE(LoadHotKey(1));
  EXPECT_EQ(R1().enabled, 1);
  EXPECT_EQ(R1().virtualKey, 0x74);
}

TEST_F(HotKeyTest, OverlongTextReadsAsEmpty) {
  Store(std::u16string(199, u'x') + u"-F5");  // 202 units: more than the reader takes
  // The status alone decides the return value, so the load succeeds and ends as it does with a
  // missing text. Read in full, the text would have given F5, 0x74.
  EXPECT_TRUE(LoadHotKey(1));
  EXPECT_EQ(R1().virtualKey, 0);
}

TEST_F(HotKeyTest, NumbersOtherThanOneSelectShortcutTwo) {
  Store(u"Ctrl-F5", 1, 1);
  Store(u"Alt-F9", 1, 2);
  EXPECT_TRUE(LoadHotKey(2));
  EXPECT_EQ(Keys.HotKey2.alt, 1);
  EXPECT_EQ(Keys.HotKey2.virtualKey, 0x78);
  EXPECT_EQ(R1().enabled, 0);
  // Clears shortcut 2, so that the key checked next must come from the load with number 0.
  ResetState(Keys);
  EXPECT_TRUE(LoadHotKey(0));
  EXPECT_EQ(Keys.HotKey2.virtualKey, 0x78);
  EXPECT_TRUE(LoadHotKey(-3));
  EXPECT_EQ(R1().enabled, 0);
}

TEST_F(HotKeyTest, SendHotKeyTypesModifiersAroundTheKey) {
  Store(u"Ctrl-Shift-F5");
  LoadHotKey(1);
  SendHotKey();
  // The strokes are nested: ctrl (0x11), shift (0x10), then the key, released in reverse, so both
  // modifiers are still down when the key goes up.
  const std::vector<KeyEvent> expected = {Down(0x11), Down(0x10), Down(0x74), Up(0x74), Up(0x10), Up(0x11)};
  EXPECT_EQ(p.keys.events, expected);
}

TEST_F(HotKeyTest, AllModifiersIncludingTheWindowsKey) {
  Store(u"WinKey-Ctrl-Alt-Shift-Q");
  LoadHotKey(1);
  SendHotKey();
  // The order is fixed and does not follow the text: WinKey is written first but pressed last of
  // the modifiers, after ctrl, alt and shift.
  const std::vector<KeyEvent> expected = {Down(0x11), Down(0x12), Down(0x10), Down(0x5B), Down(0x51),
                                          Up(0x51),   Up(0x5B),   Up(0x10),   Up(0x12),   Up(0x11)};
  EXPECT_EQ(p.keys.events, expected);
}

TEST_F(HotKeyTest, DisabledShortcutTypesNothing) {
  Store(u"Ctrl-F5", 0);
  LoadHotKey(1);
  SendHotKey();
  EXPECT_TRUE(p.keys.events.empty());
  // Shortcut 2 is its own record.
  Store(u"F7", 1, 2);
  LoadHotKey(2);
  // SendHotKey types from shortcut 1, which is still disabled, even though shortcut 2 has just
  // been loaded; SendHotKey2 is the one that types F7.
  SendHotKey();
  EXPECT_TRUE(p.keys.events.empty());
  SendHotKey2();
  const std::vector<KeyEvent> expected = {Down(0x76), Up(0x76)};
  EXPECT_EQ(p.keys.events, expected);
}

}  // namespace
}  // namespace tl::test
