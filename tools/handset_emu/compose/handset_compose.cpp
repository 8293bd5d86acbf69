// handset_compose: the picture the program's renderer makes for one screen,
// composed natively (FreeType with Unifont, the cells GDI draws under Wine)
// at a given local time, printed as the 1024 bytes in hex. The emulator tests
// compare it with what the handset emulator received from the Windows build.
//
//   handset_compose <program folder> <screen> <YYYY-MM-DDTHH:MM:SS>
//
// The program folder holds logo/*.obj and logo/skype_128.bmp. Screens:
//   startup  the screen the UI loop sends first (disconnected, status offline)
//   standby  the standby logo (logo/skype_128.bmp)
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "core/text.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "handset/screens.h"
#include "platform/native/freetype_glyphs.h"
#include "platform/native/program_folder_files.h"
#include "platform/platform.h"
#include "res/builtin_strings.h"
#include "skype/skype_state.h"
#include "ui/ui_state.h"

namespace {

using namespace tl;

// The wall clock stands still at the given local time.
class FixedClock : public IClock {
 public:
  explicit FixedClock(const std::tm& local) : local_(local) {}
  std::int64_t Now() override { return 0; }
  LocalTime ToLocal(std::int64_t) override {
    LocalTime t;
    t.year = local_.tm_year + 1900;
    t.month = local_.tm_mon + 1;
    t.day = local_.tm_mday;
    t.hour = local_.tm_hour;
    t.minute = local_.tm_min;
    t.second = local_.tm_sec;
    t.weekday = local_.tm_wday;
    return t;
  }
  void SleepMs(unsigned) override {}
  std::uint64_t TickMs() override { return 0; }

 private:
  std::tm local_;
};

class BuiltinStrings : public IStrings {
 public:
  std::u16string Load(unsigned id) override {
    const char16_t* s = FindBuiltinString(id);
    return s ? std::u16string(s) : std::u16string();
  }
};

bool ParseTime(const char* text, std::tm* out) {
  std::tm tm{};
  if (std::sscanf(text, "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec) != 6)
    return false;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // The weekday of that calendar date.
  std::time_t t = timegm(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  gmtime_r(&t, out);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::tm local{};
  if (argc != 4 || !ParseTime(argv[3], &local)) {
    std::fprintf(stderr, "usage: handset_compose <program folder> startup|standby <YYYY-MM-DDTHH:MM:SS>\n");
    return 2;
  }
  const std::string screen = argv[2];
  std::string error;
  std::unique_ptr<FreeTypeGlyphs> glyphs = FreeTypeGlyphs::Open("", &error);
  if (!glyphs) {
    std::fprintf(stderr, "handset_compose: %s\n", error.c_str());
    return 1;
  }
  ProgramFolderFiles files(argv[1]);
  FixedClock clock(local);
  BuiltinStrings strings;
  Sys.glyphs = glyphs.get();
  Sys.files = &files;
  Sys.clock = &clock;
  Sys.strings = &strings;
  TextCopy(App.ProgramFolder, u"C:\\Tavelink");

  {
    StateGuard g(StateLock);
    std::memset(Handset.ImageBuffer, 0, sizeof Handset.ImageBuffer);
    if (screen == "startup") {
      // As the UI loop's start sets it before its first picture.
      Ui.UiState = UI_IDLE;
      Model.UserStatus = 0;
      App.MicOn = 1;
      RenderScreen(UI_DISCONNECTED);
    } else if (screen == "standby") {
      TextCopy(Display.LogoPath, u"C:\\Tavelink\\logo\\skype_128.bmp");
      UploadLogo();
    } else {
      std::fprintf(stderr, "handset_compose: unknown screen %s\n", screen.c_str());
      return 2;
    }
  }
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : Handset.ImageBuffer) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  std::printf("%s\n", hex.c_str());
  return 0;
}
