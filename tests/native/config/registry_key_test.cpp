// CRegistryKey over the fake registry: the open pattern, the 400-byte string
// buffer, DWORD reads of values of any type, and writes with their sizes.
#include <gtest/gtest.h>

#include "config/registry_key.h"
#include "config/settings.h"
#include "tests/native/doubles.h"

namespace tl {
namespace {

using test::kProgramKey;

// googletest builds a new fixture object for each test, so the platform double is constructed
// afresh each time.
class RegistryKeyTest : public ::testing::Test {
 protected:
  test::TestPlatform p;
};

TEST_F(RegistryKeyTest, OpenByResourceCreatesTheProgramKeyEmpty) {
  CRegistryKey key;
  EXPECT_FALSE(key.IsOpen());
  ASSERT_EQ(key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY), 0);
  EXPECT_TRUE(key.IsOpen());
  // Path keeps the spelling and the trailing backslash it was opened with, while the fake files
  // the key in lower case without the backslash. Lookups in registry.keys must use that second
  // form.
  EXPECT_EQ(key.Path(), u"software\\Tavelink\\");
  EXPECT_EQ(p.registry.keys.count(u"software\\tavelink"), 1u);
  // Indexing a map creates a missing entry, so the count above has to come first; the other way
  // round it would pass even if Open had created nothing.
  EXPECT_TRUE(p.registry.keys[u"software\\tavelink"].empty());

  // Both variables start with recognisable values to show that a failed read, here 2
  // (ERROR_FILE_NOT_FOUND), leaves them alone. Callers can thus preset their defaults.
  std::uint32_t syn = 77;
  std::u16string path = u"unchanged";
  EXPECT_EQ(key.ReadDword(cfg::kValueSyn, &syn), 2);
  EXPECT_EQ(key.ReadString(cfg::kValueTavelinkPath, &path), 2);
  EXPECT_EQ(syn, 77u);
  EXPECT_EQ(path, u"unchanged");
  key.Close();
  EXPECT_FALSE(key.IsOpen());
}

TEST_F(RegistryKeyTest, FailedOpenLeavesEveryReadAndWriteUndone) {
  p.registry.failOpen = true;
  CRegistryKey key;
  EXPECT_NE(key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY), 0);
  std::uint32_t v = 5;
  EXPECT_NE(key.ReadDword(u"Syn", &v), 0);
  EXPECT_NE(key.WriteDword(u"Syn", 1), 0);
  EXPECT_EQ(v, 5u);
  p.registry.failOpen = false;
  // Looks into the registry itself, so a write that returned an error but still stored something
  // would be caught.
  EXPECT_FALSE(p.registry.Has(kProgramKey, u"Syn"));
}

// An empty path would name the root itself, so Open has to fail instead of opening that.
TEST_F(RegistryKeyTest, MissingKeyPathStringFailsTheOpen) {
  p.strings.overrides[IDS_REGISTRY_KEY] = u"";
  CRegistryKey key;
  EXPECT_NE(key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY), 0);
  EXPECT_FALSE(key.IsOpen());
}

// The 400-byte buffer holds 200 UTF-16 units, one of them the terminator. 199 characters fill it
// exactly; 200 need 402 bytes and fail with no partial text handed out.
TEST_F(RegistryKeyTest, StringBoundaryIs199Characters) {
  struct Case {
    std::size_t length;
    bool readsWhole;
  } cases[] = {{0, true}, {1, true}, {198, true}, {199, true}, {200, false}, {500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::u16string stored(c.length, u'x');
    // The different last character reveals a text that lost its end. The length check keeps the
    // empty case from indexing at -1.
    if (c.length) stored[c.length - 1] = u'z';
    p.registry.PutString(kProgramKey, u"IconPath", stored);
    CRegistryKey key;
    ASSERT_EQ(key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY), 0);
    std::u16string value = u"before";
    long rc = key.ReadString(u"IconPath", &value);
    if (c.readsWhole) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(value, stored);
    } else {
      EXPECT_EQ(rc, 234);  // ERROR_MORE_DATA
      EXPECT_EQ(value, u"before");
    }
  }
}

TEST_F(RegistryKeyTest, StringStopsAtFirstNulAndNeverReadsPastTheBuffer) {
  // Embedded NUL: the text up to it.
  p.registry.PutRaw(kProgramKey, u"A", REG_TYPE_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0});
  // 400 bytes without a terminator (a REG_BINARY written by someone else).
  p.registry.PutRaw(kProgramKey, u"B", REG_TYPE_BINARY, std::vector<unsigned char>(400, 'q'));
  // An odd byte count.
  p.registry.PutRaw(kProgramKey, u"C", REG_TYPE_SZ, {'h', 0, 'i'});
  CRegistryKey key;
  ASSERT_EQ(key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY), 0);
  std::u16string a, b, c;
  EXPECT_EQ(key.ReadString(u"A", &a), 0);
  EXPECT_EQ(a, u"a");
  EXPECT_EQ(key.ReadString(u"B", &b), 0);
  // The 400 bytes fit, so the read succeeds, but they hold 200 units without a NUL. The last unit
  // is given up for the terminator, which leaves 199.
  EXPECT_EQ(b.size(), 199u);
  EXPECT_EQ(key.ReadString(u"C", &c), 0);
  // Three bytes are one whole unit and half of another; the half is dropped.
  EXPECT_EQ(c, u"h");
}

// The stored bytes are taken as a little-endian number whatever the type says. A shorter value is
// widened with zeros: {7} gives 7, with none of the 0xAA bytes left over. More than four bytes
// give 234 and leave the variable as it was.
TEST_F(RegistryKeyTest, DwordReadIgnoresTheTypeAndRejectsLongValues) {
  struct Case {
    const char16_t* name;
    std::uint32_t type;
    std::vector<unsigned char> bytes;
    long rc;
    std::uint32_t value;  // after the read, starting from 0xAAAAAAAA
  } cases[] = {
      {u"Dword", REG_TYPE_DWORD, {1, 0, 0, 0}, 0, 1},
      {u"Zero", REG_TYPE_DWORD, {0, 0, 0, 0}, 0, 0},
      {u"Binary4", REG_TYPE_BINARY, {0x78, 0x56, 0x34, 0x12}, 0, 0x12345678},
      {u"Sz", REG_TYPE_SZ, {'6', 0, 0, 0}, 0, 0x36},  // the bytes, not the number
      {u"Short", REG_TYPE_BINARY, {7}, 0, 7},
      {u"Long", REG_TYPE_BINARY, {1, 2, 3, 4, 5}, 234, 0xAAAAAAAA},
      {u"LongSz", REG_TYPE_SZ, {'1', 0, '2', 0, 0, 0}, 234, 0xAAAAAAAA},
  };
  for (const auto& c : cases) p.registry.PutRaw(kProgramKey, c.name, c.type, c.bytes);
  CRegistryKey key;
  ASSERT_EQ(key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(tl::Utf16ToUtf8(c.name));
    std::uint32_t v = 0xAAAAAAAA;
    EXPECT_EQ(key.ReadDword(c.name, &v), c.rc);
    EXPECT_EQ(v, c.value);
  }
  std::int32_t signedValue = -1;
  // The signed form keeps the same rule: an absent value leaves -1 in place.
  EXPECT_EQ(key.ReadDword(u"Absent", &signedValue), 2);
  EXPECT_EQ(signedValue, -1);
}

TEST_F(RegistryKeyTest, WritesStoreTypesAndSizesWithTheTerminator) {
  CRegistryKey key;
  ASSERT_EQ(key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY), 0);
  EXPECT_EQ(key.WriteDword(cfg::kValueContrast, 0), 0);
  EXPECT_EQ(key.WriteDword(cfg::kValueSyn, 0x01020304), 0);
  EXPECT_EQ(key.WriteString(cfg::kValueMusicPath, u"C:\\a.wav"), 0);
  EXPECT_EQ(key.WriteString(u"Empty", u""), 0);
  auto& values = p.registry.keys[u"software\\tavelink"];
  EXPECT_EQ(values[u"Contrast"].type, REG_TYPE_DWORD);
  EXPECT_EQ(values[u"Contrast"].bytes, (std::vector<unsigned char>{0, 0, 0, 0}));
  // 0x01020304 is stored low byte first.
  EXPECT_EQ(values[u"Syn"].bytes, (std::vector<unsigned char>{4, 3, 2, 1}));
  EXPECT_EQ(values[u"MusicPath"].type, REG_TYPE_SZ);
  // Eight characters and the terminator, two bytes each, make 18 bytes.
  EXPECT_EQ(values[u"MusicPath"].bytes.size(), 2u * (8 + 1));
  // An empty string still stores its two-byte terminator, so it differs from an absent value.
  EXPECT_EQ(values[u"Empty"].bytes, (std::vector<unsigned char>{0, 0}));
  EXPECT_EQ(p.registry.GetString(kProgramKey, u"MusicPath"), u"C:\\a.wav");

  // Round trip through a second key object, as the next reader would.
  CRegistryKey again;
  // Opens by path text instead of by resource number; both ways must reach the same key.
  ASSERT_EQ(again.Open(RegRoot::CurrentUser, kProgramKey), 0);
  std::int32_t contrast = 99;
  std::u16string music;
  EXPECT_EQ(again.ReadDword(cfg::kValueContrast, &contrast), 0);
  EXPECT_EQ(contrast, 0);
  // The stored 0 comes back as 0 and becomes 32 only in EffectiveContrast, which leaves 45
  // unchanged. Code that uses the raw value would miss that step.
  EXPECT_EQ(cfg::EffectiveContrast(static_cast<unsigned>(contrast)), 32);
  EXPECT_EQ(cfg::EffectiveContrast(45), 45);
  EXPECT_EQ(again.ReadString(cfg::kValueMusicPath, &music), 0);
  EXPECT_EQ(music, u"C:\\a.wav");
}

// The inner block ends the first object's life before the second opens, so its destructor has run
// by then.
TEST_F(RegistryKeyTest, EveryKeyObjectClosesWhatItOpened) {
  {
    CRegistryKey a;
    ASSERT_EQ(a.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY), 0);
    ASSERT_EQ(a.Open(RegRoot::CurrentUser, cfg::kSkypeKey), 0);  // re-open closes the first
    // Path must follow the second Open and not keep the first key's text.
    EXPECT_EQ(a.Path(), cfg::kSkypeKey);
  }
  // The fake rejects queries on closed handles; a fresh key still works.
  CRegistryKey b;
  ASSERT_EQ(b.Open(RegRoot::CurrentUser, cfg::kSkypeKey), 0);
  EXPECT_EQ(p.registry.keys.count(u"software\\skype\\phone"), 1u);
}

}  // namespace
}  // namespace tl
