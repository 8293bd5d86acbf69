// The portable private-profile reader and the INI helpers over ProgramFolder.
#include <gtest/gtest.h>

#include "app/shared_state.h"
#include "config/ini_reader.h"
#include "config/settings.h"
#include "core/text.h"
#include "tests/native/doubles.h"

namespace tl {
namespace {

// App is global and some tests change its ProgramFolder, so SetUp writes the folder again before
// each test.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override { TextCopy(App.ProgramFolder, u"C:\\Program Files\\Tavelink"); }
  // The path must equal what IniPath builds from the folder set in SetUp. If the two drift apart
  // the reads find no file and quietly return their defaults.
  void PutIni(const std::string& text) { p.files.Put(u"C:\\Program Files\\Tavelink\\TavelinkCFG.ini", text); }
  test::TestPlatform p;
};

TEST_F(IniTest, PathIsBuiltOnProgramFolder) {
  EXPECT_EQ(IniPath(App.ProgramFolder), u"C:\\Program Files\\Tavelink\\TavelinkCFG.ini");
  // An empty folder is not replaced by anything: the result is the separator and the file name.
  TextClear(App.ProgramFolder);
  EXPECT_EQ(IniPath(App.ProgramFolder), u"\\TavelinkCFG.ini");
}

// No INI is put in place here, so each read has to hand back the default it was given. The device
// name is spelled out in the expectation, so a change to the constant shows up too.
TEST_F(IniTest, MissingFileGivesEveryDefault) {
  struct IntCase {
    const char16_t* section;
    const char16_t* key;
    int def;
  } ints[] = {
      {cfg::kSectionPageSet, cfg::kKeyAudioSet, 1},   {cfg::kSectionPageSet, cfg::kKeyPhoneSet, 1},
      {cfg::kSectionPageSet, cfg::kKeyRingSet, 1},    {cfg::kSectionPageSet, cfg::kKeyVersionSet, 1},
      {cfg::kSectionPhoneSet, cfg::kKeyVid, 6408},    {cfg::kSectionPhoneSet, cfg::kKeyPid, 5001},
      {cfg::kSectionPhoneSet, cfg::kKeyContrastLow, 32},
  };
  for (const auto& c : ints) EXPECT_EQ(IniReadInt(App.ProgramFolder, c.section, c.key, c.def), c.def);
  for (const char16_t* key : {cfg::kKeyAudioOut, cfg::kKeyAudioIn, cfg::kKeyRinger})
    EXPECT_EQ(IniReadString(App.ProgramFolder, cfg::kSectionMultiMedia, key, cfg::kDefaultSoundDevice),
              u"Windows Default Device");
}

// Blanks are trimmed around section names, keys and values, and a surrounding pair of single or
// double quotes is removed. "[ phoneset ]" is therefore found as PhoneSet, and "0x10" reads as 16.
TEST_F(IniTest, ReadsSectionsAndKeysWithoutRegardToCase) {
  PutIni("; installation file\r\n"
         "[PageSet]\r\nAudioSet=0\r\nPhoneSet = 2 \r\n"
         "[ phoneset ]\r\nvid=1234\r\nPID=0x10\r\n"
         "[MultiMedia]\r\naudioout = \"USB Audio Handset\"\r\nringer='Speakers'\r\naudioin=  plain text  \r\n");
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PageSet", u"AudioSet", 1), 0);
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PAGESET", u"phoneset", 1), 2);
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PageSet", u"RingSet", 1), 1);  // absent in a present section
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"VID", 6408), 1234);
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"PID", 5001), 16);
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"MultiMedia", u"audioout", u"d"), u"USB Audio Handset");
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"MultiMedia", u"ringer", u"d"), u"Speakers");
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"MultiMedia", u"audioin", u"d"), u"plain text");
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"Other", u"audioin", u"fallback"), u"fallback");
}

// Digits are taken up to the first character that does not fit: "12abc" gives 12 and "0XfFz" gives
// 255. Text without digits gives 0, not the default, which is used only for an empty value.
// Overflow wraps at 32 bits, so 4294967297, which is 2^32 + 1, gives 1.
TEST_F(IniTest, IntegerParsingFollowsTheSystemReader) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"42", 42},    {"-7", -7},    {"+5", 5},      {"12abc", 12}, {"abc", 0},        {"0x1F", 31},
      {"0XfFz", 255}, {"0x", 0},    {"4294967297", 1}, {"  9", 9},  {"", 99 /*default*/},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PutIni(std::string("[PhoneSet]\nVID=") + c.text + "\n");
    EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"VID", 99), c.value);
  }
}

TEST_F(IniTest, FirstOccurrenceWinsAndLinesWithoutEqualsAreKeys) {
  PutIni("[PhoneSet]\nVID=1\nVID=2\n[PhoneSet]\nPID=3\nPID=4\nlonely\n");
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"VID", 0), 1);
  // PID stands only in the second [PhoneSet], so the search must not end with the first section of
  // that name.
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"PID", 0), 3);
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"lonely", 8), 8);  // present but empty: the default
  // The string read differs from the integer read above: the key exists, so its empty value is
  // returned and the default is not used.
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"PhoneSet", u"lonely", u"def"), u"");
}

// The size includes the terminator: 257 leaves room for 256 characters, 5 for four and 1 for none.
// A size of 0 has no room even for the terminator and must still give an empty string.
TEST_F(IniTest, StringsAreCutToTheBuffer) {
  PutIni("[MultiMedia]\naudioout=" + std::string(300, 'a') + "\n");
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"MultiMedia", u"audioout", u"", 257).size(), 256u);
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"MultiMedia", u"audioout", u"", 5), u"aaaa");
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"MultiMedia", u"audioout", u"", 1), u"");
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"MultiMedia", u"audioout", u"", 0), u"");
  char16_t out[4];
  // A default is cut like a stored value, and the returned count leaves out the terminator: 4
  // units hold "lon" and give 3.
  EXPECT_EQ(p.ini.ReadString(u"MultiMedia", u"absent", u"longdefault", out, 4, IniPath(App.ProgramFolder)), 3u);
  EXPECT_TRUE(TextEquals(out, u"lon"));
}

TEST_F(IniTest, EncodingsAndGarbageNeverBreakTheReader) {
  // UTF-8 with a byte-order mark.
  PutIni("\xEF\xBB\xBF[MultiMedia]\naudioout=Haut-parleurs \xC3\xA9\n");
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"MultiMedia", u"audioout", u""), u"Haut-parleurs \u00e9");
  // UTF-16LE with a byte-order mark.
  std::u16string wide = u"[PhoneSet]\r\nVID=77\r\n";
  std::vector<unsigned char> bytes = {0xFF, 0xFE};
  // Writes the low byte and then a zero high byte, which is correct only because the text is plain
  // ASCII.
  for (char16_t c : wide) bytes.push_back(static_cast<unsigned char>(c)), bytes.push_back(0);
  p.files.Put(u"C:\\Program Files\\Tavelink\\TavelinkCFG.ini", bytes);
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"VID", 0), 77);
  // Binary garbage, an unterminated section, NULs and invalid UTF-8.
  static const char kGarbage[] = "\x00\xFF\xFE\x80[Phone\n=\n[PhoneSet\nVID=\xC3(5\n\x00\x01=2\n";
  // The length is passed explicitly because the literal starts with a NUL and would otherwise give
  // an empty string; the 1 taken off is the literal's own terminator.
  std::string garbage(kGarbage, sizeof kGarbage - 1);
  PutIni(garbage);
  // The garbage does contain a [PhoneSet] line but no PID, so the default is the right answer even
  // if that section is recognised.
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"PID", 5001), 5001);
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PageSet", u"AudioSet", 1), 1);
  PutIni("");
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"VID", 6408), 6408);
}

TEST_F(IniTest, WithoutAReaderTheDefaultsStand) {
  // Swaps the test's reader for the platform's default one; reads must then fall back to the
  // caller's defaults.
  Sys.ini = PlatformDefaults().ini;
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"VID", 6408), 6408);
  EXPECT_EQ(IniReadString(App.ProgramFolder, u"MultiMedia", u"ringer", cfg::kDefaultSoundDevice),
            u"Windows Default Device");
}

}  // namespace
}  // namespace tl
