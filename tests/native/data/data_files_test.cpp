// The files installed beside the program, as the build generates them: the
// icon files against their text art, the bars they draw, the key table's
// records and bindings, the standby logo, the ring tone and the settings file.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/ini_reader.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "handset/screens.h"
#include "tests/native/doubles.h"
#include "ui/keys.h"
#include "ui/ui_state.h"

namespace tl {
namespace {

const std::string kData = TAVELINK_DATA_OUT;
const std::string kSource = TAVELINK_SOURCE_DIR;

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) lines.push_back(l);
  }
  return lines;
}

const char* const kIcons[] = {"online", "offline", "leave", "busy", "no_interrupt", "skypeme", "calling",
                              "hold_and_waiting", "be_called", "dial", "no_response", "multi_call",
                              "friend_list", "talk_status", "dial_status", "skype", "mic_on",
                              "turn_off_earphone", "volume", "volume_level", "volume_bar", "conceal",
                              "invalidate", "contrast"};

// ------------------------------------------------------------------ icons
TEST(IconFiles, EveryIconIsThirtyTwoBytesAndMatchesItsTextArt) {
  for (const char* name : kIcons) {
    SCOPED_TRACE(name);
    std::vector<unsigned char> obj = ReadBytes(kData + "/logo/" + name + ".obj");
    ASSERT_EQ(obj.size(), 32u);
    std::vector<std::string> art = ReadLines(kSource + "/data/logo/src/" + name + ".txt");
    ASSERT_EQ(art.size(), 16u);
    int ink = 0;
    for (int y = 0; y < 16; ++y) {
      ASSERT_EQ(art[y].size(), 16u) << "row " << y;
      for (int x = 0; x < 16; ++x) {
        bool dark = (obj[(y / 8) * 16 + x] >> (y % 8)) & 1;
        EXPECT_EQ(dark, art[y][x] == '#') << "pixel " << x << "," << y;
        ink += dark;
      }
    }
    EXPECT_GT(ink, 8) << "an icon needs a picture";
  }
}

TEST(IconFiles, EveryIconKindHasAFile) {
  for (int kind = 1; kind <= 25; ++kind) {
    std::string file = Utf16ToUtf8(IconFileName(kind));
    EXPECT_EQ(ReadBytes(kData + "/logo/" + file).size(), 32u) << "kind " << kind << " " << file;
  }
}

// The bars of the volume and contrast screens, drawn by the renderer from the
// real icon files: one solid segment per step, nothing beyond.
class BarScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    TextCopy(App.ProgramFolder, 200, u"C:\\Tavelink");
    for (const char* name : kIcons) {
      p.files.Put(u"C:\\Tavelink\\logo\\" + Utf8ToUtf16(name) + u".obj", ReadBytes(kData + "/logo/" + name + ".obj"));
    }
  }
  // Runs of dark pixels along screen row 56 (the middle of the bar) right of
  // the bar's icon.
  static int Segments() {
    int runs = 0;
    bool previous = false;
    for (int x = 32; x < 128; ++x) {
      bool dark = (Handset.ImageBuffer[7 * 128 + x] >> 0) & 1;  // row 56 = page 7, bit 0
      if (dark && !previous) ++runs;
      previous = dark;
    }
    return runs;
  }
  test::TestPlatform p;
};

TEST_F(BarScreens, VolumeShowsOneSegmentPerLevel) {
  for (int level : {0, 1, 2, 7, 15, 16}) {
    SCOPED_TRACE(level);
    Ui.VolumeLevel = level;
    RenderScreen(UI_VOLUME);
    // The tube's right end cap counts as a segment only while the bar is not full.
    EXPECT_EQ(Segments(), level == 16 ? 16 : level + 1);
  }
}

TEST_F(BarScreens, ContrastShowsOneSegmentPerStep) {
  App.ContrastLow = 32;
  for (int steps : {0, 1, 4, 8}) {
    SCOPED_TRACE(steps);
    App.ContrastLevel = 32 + 3 * steps;
    RenderScreen(UI_CONTRAST);
    EXPECT_EQ(Segments(), steps == 8 ? 8 : steps + 1);
  }
}

// --------------------------------------------------------------- key table
// The file's reading rules: chunks of at most 19 characters, each one record;
// ';' or '#' first makes a comment; the code is the hex number from position
// 2, the function the hex number from position 7 (leading blanks and "0x"
// accepted, parsing ends at the first non-hex character); codes above 79 are
// ignored; later records replace earlier ones.
long HexAt(const std::string& chunk, std::size_t pos) {
  if (pos >= chunk.size()) return 0;
  std::size_t i = pos;
  while (i < chunk.size() && (chunk[i] == ' ' || chunk[i] == '\t')) ++i;
  if (i + 1 < chunk.size() && chunk[i] == '0' && (chunk[i + 1] == 'x' || chunk[i + 1] == 'X')) i += 2;
  long v = 0;
  for (; i < chunk.size() && std::isxdigit(static_cast<unsigned char>(chunk[i])); ++i) {
    v = v * 16 + std::stol(std::string(1, chunk[i]), nullptr, 16);
  }
  return v;
}

std::map<int, int> ReadKeyTable(const std::string& bytes, std::vector<std::string>* chunks) {
  std::map<int, int> table;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // fgets with a 20-byte buffer: up to 19 characters, ending after a newline.
    std::size_t end = at;
    while (end < bytes.size() && end - at < 19) {
      if (bytes[end++] == '\n') break;
    }
    std::string chunk = bytes.substr(at, end - at);
    at = end;
    chunks->push_back(chunk);
    if (chunk[0] == ';' || chunk[0] == '#') continue;
    long code = HexAt(chunk, 2), function = HexAt(chunk, 7);
    if (code >= 0 && code < kKeyTableSize) table[static_cast<int>(code)] = static_cast<int>(function);
  }
  return table;
}

TEST(KeyTableFile, BindsTheEmulatorKeypad) {
  std::vector<unsigned char> raw = ReadBytes(kData + "/KeyTable");
  ASSERT_FALSE(raw.empty());
  std::string bytes(raw.begin(), raw.end());
  std::vector<std::string> chunks;
  std::map<int, int> table = ReadKeyTable(bytes, &chunks);

  // Every line fits one chunk, newline included, so no line's tail is read
  // as a record of its own.
  for (const std::string& c : chunks) EXPECT_EQ(c.back(), '\n') << "line split into chunks: " << c;

  const std::map<int, int> expected = {
      {0x31, KEY_1}, {0x32, KEY_2}, {0x33, KEY_3}, {0x34, KEY_4}, {0x35, KEY_5}, {0x36, KEY_6},
      {0x37, KEY_7}, {0x38, KEY_8}, {0x39, KEY_9}, {0x30, KEY_0}, {0x2A, KEY_STAR}, {0x23, KEY_HASH},
      {0x2B, KEY_PLUS}, {0x0D, KEY_OK}, {0x26, KEY_UP}, {0x28, KEY_DOWN}, {0x08, KEY_BACK},
      {0x0A, KEY_SEND}, {0x1B, KEY_END}, {0x11, KEY_VOL_UP}, {0x12, KEY_VOL_DOWN}, {0x13, KEY_SPEAKER},
      {0x14, KEY_MUTE}, {0x15, KEY_SHORTCUT}, {0x16, KEY_CONTRAST_UP}, {0x17, KEY_CONTRAST_DOWN},
      {0x18, KEY_MUTE_RECEIVED}, {0x19, KEY_BACK2}, {0x1A, KEY_SHORTCUT2},
  };
  EXPECT_EQ(table, expected);

  // The program's own reader agrees, and leaves every other code unbound.
  test::TestPlatform p;
  TextCopy(App.ProgramFolder, 200, u"C:\\Tavelink");
  p.files.Put(u"C:\\Tavelink\\KeyTable", raw);
  ASSERT_TRUE(LoadKeyTable());
  for (int code = 0; code < kKeyTableSize; ++code) {
    auto it = expected.find(code);
    EXPECT_EQ(Keys.KeyTable[code], it == expected.end() ? KEY_NONE : it->second) << "code " << code;
  }
}

TEST(KeyTableFile, ReaderFollowsTheRecordRules) {
  // The test's own reader, checked on the rules' corner cases, so that the
  // bindings above mean what the program will read.
  struct Case {
    const char* text;
    std::map<int, int> table;
  } cases[] = {
      {"0x0A 0x04\n", {{10, 4}}},
      {"0x30 0x05\n0x50 0x05\n", {{48, 5}}},                  // code 80 ignored
      {"; 0x0A 0x04\n# 0x0B 0x04\n", {}},                      // comments
      {"0x0A 0x04\n0x0A 0x06\n", {{10, 6}}},                   // later record wins
      {"  0D   1\n", {{13, 1}}},                               // blanks, no 0x
      {"0x0A 0x04 ;Send\n", {{10, 4}}},                        // trailing text
      {"0x0A 0x04 ;Send key\n", {{0, 0}, {10, 4}}},            // 20 characters: "\n" alone binds code 0
      {"; a comment that is far too long\n", {{10, 0}}},       // the tail " far..." binds code 0xA
  };
  for (const Case& c : cases) {
    std::vector<std::string> chunks;
    EXPECT_EQ(ReadKeyTable(c.text, &chunks), c.table) << c.text;
  }
}

// -------------------------------------------------------------- logo, tone
std::uint32_t U32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(StandbyLogo, IsA128By64TwentyFourBitBmpThatShowsItsTextArt) {
  std::vector<unsigned char> bmp = ReadBytes(kData + "/logo/skype_128.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  EXPECT_EQ(U32(bmp, 18), 128u);
  EXPECT_EQ(U32(bmp, 22), 64u);
  EXPECT_EQ(U16(bmp, 28), 24u);
  EXPECT_EQ(U32(bmp, 30), 0u);  // uncompressed
  EXPECT_EQ(U32(bmp, 10) + 128u * 3 * 64, bmp.size());

  // Converted as the handset shows it, it is the picture of its source.
  test::TestPlatform p;
  p.files.Put(u"logo\\skype_128.bmp", bmp);
  UploadLogo();
  std::vector<std::string> art = ReadLines(kSource + "/data/logo/skype_128.txt");
  ASSERT_EQ(art.size(), 64u);
  int ink = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) {
      bool dark = (Display.LcdCanvas[(y / 8) * 128 + x] >> (y % 8)) & 1;
      ASSERT_EQ(dark, art[y][x] == '#') << "pixel " << x << "," << y;
      ink += dark;
    }
  }
  EXPECT_GT(ink, 500);
  EXPECT_LT(ink, 128 * 64 / 2);
}

TEST(RingTone, IsSeveralSecondsOfSixteenBitPcm) {
  std::vector<unsigned char> wav = ReadBytes(kData + "/Ring/ringtone.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(U16(wav, 20), 1u);   // PCM
  EXPECT_EQ(U16(wav, 34), 16u);  // bits per sample
  std::uint32_t rate = U32(wav, 24), bytesPerSecond = U32(wav, 28);
  EXPECT_EQ(bytesPerSecond, rate * U16(wav, 22) * 2);
  ASSERT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  double seconds = static_cast<double>(U32(wav, 40)) / bytesPerSecond;
  EXPECT_GE(seconds, 2.0);
  EXPECT_LE(seconds, 10.0);
  // Not silence.
  int loud = 0;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) loud += std::abs(static_cast<std::int16_t>(U16(wav, i))) > 4000;
  EXPECT_GT(loud, static_cast<int>(rate / 4));
}

// ---------------------------------------------------------- settings file
TEST(SettingsFile, HoldsTheInstallationDefaults) {
  test::TestPlatform p;
  TextCopy(App.ProgramFolder, 200, u"C:\\Tavelink");
  p.files.Put(IniPath(App.ProgramFolder), ReadBytes(kData + "/TavelinkCFG.ini"));
  for (const char16_t* page : {u"AudioSet", u"PhoneSet", u"RingSet", u"VersionSet"}) {
    EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PageSet", page, -1), 1) << Utf16ToUtf8(page);
  }
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"VID", -1), 6408);
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"PID", -1), 5001);
  EXPECT_EQ(IniReadInt(App.ProgramFolder, u"PhoneSet", u"contrastlow", -1), 32);
  for (const char16_t* key : {u"audioout", u"audioin", u"ringer"}) {
    EXPECT_EQ(IniReadString(App.ProgramFolder, u"MultiMedia", key, u"none"), u"Windows Default Device")
        << Utf16ToUtf8(key);
  }
}

}  // namespace
}  // namespace tl
