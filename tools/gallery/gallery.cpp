// The screen gallery: composes every handset screen with representative data
// through the real renderer, the FreeType rasteriser (the pictures GDI draws
// under Wine) and the real icon files, and writes each picture as a PNG plus
// a Markdown page that shows them.
//
//   gallery <data folder> <output folder> <markdown file> [image prefix]
//
// The data folder is the native data-out/ (logo/*.obj, logo/skype_128.bmp).
// The image prefix is how the Markdown page names the output folder
// (default "screens/").
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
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
#include "tools/gallery/lcd_png.h"
#include "ui/ui_state.h"

namespace {

using namespace tl;

// A fixed wall clock (UTC): Thursday, 17 December 2026, 10:42:05.
class FixedClock : public IClock {
 public:
  std::int64_t now = 1797504125;
  std::int64_t Now() override { return now; }
  LocalTime ToLocal(std::int64_t t) override {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900, lt.month = tm.tm_mon + 1, lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour, lt.minute = tm.tm_min, lt.second = tm.tm_sec, lt.weekday = tm.tm_wday;
    return lt;
  }
  void SleepMs(unsigned) override {}
  std::uint64_t TickMs() override { return static_cast<std::uint64_t>(now) * 1000; }
};

class BuiltinStrings : public IStrings {
 public:
  std::u16string Load(unsigned id) override {
    const char16_t* s = FindBuiltinString(id);
    return s ? std::u16string(s) : std::u16string();
  }
};

template <std::size_t N>
void Put(char16_t (&dst)[N], const char* utf8) {
  TextCopy(dst, N, Utf8ToUtf16(utf8).c_str());
}

struct Contact {
  const char* handle;
  const char* name;
  int status;
};

const Contact kContacts[] = {
    {"alice.martin", "Alice Martin", STATUS_ONLINE},
    {"wang.xiaoming", "王小明", STATUS_ONLINE},
    {"chan.taiman", "陳大文", STATUS_AWAY},
    {"yamada.taro", "山田太郎", STATUS_DND},
    {"sakura.k", "さくら Sakura", STATUS_SKYPEME},
    {"bob", "Bob", STATUS_OFFLINE},
    {"long.name", "Maximilian Alexander Schwarzenberg", STATUS_NA},
    {"ghost", "Quiet Quentin", STATUS_INVISIBLE},
    {"pending", "Newcomer", STATUS_UNAUTHORISED},
};

// The common data every screen starts from: signed in, contacts loaded, one
// call in progress for the call screens, a few history entries.
void BaseData(FixedClock& clock) {
  ResetProcessState();
  Put(App.ProgramFolder, "C:\\Tavelink");
  Put(Display.LogoPath, "C:\\Tavelink\\logo\\skype_128.bmp");
  App.ContrastLow = 32;
  App.ContrastLevel = 32 + 3 * 5;
  App.MicOn = 1;
  Model.UserStatus = STATUS_ONLINE;
  Model.SkypeOnline = 1;
  Model.ContactsReady = 1;
  int n = 0;
  for (const Contact& c : kContacts) {
    Put(Model.ContactHandle[n], c.handle);
    Put(Model.ContactName[n], c.name);
    Model.ContactStatus[n] = c.status;
    ++n;
  }
  Model.ContactCount = n;
  Model.OnlineCount = 4;
  Model.ContactCursor = 2;

  Put(Model.CallId[0], "1201");
  Put(Model.CallPartnerName[0], "山田太郎");
  Put(Model.CallPartnerHandle[0], "yamada.taro");
  Put(Model.CallStatusText[0], "INPROGRESS");
  Model.CallStart[0] = clock.now - (12 * 60 + 34);
  Model.CallCount = 1;

  const char* dialed[][3] = {{"Alice Martin", "alice.martin", "09:15 17/12"}, {"王小明", "wang.xiaoming", "18:02 16/12"}};
  for (auto& d : dialed) {
    auto& e = Model.DialedList[Model.DialedCount++];
    Put(e.Name, d[0]), Put(e.Handle, d[1]), Put(e.Time, d[2]);
  }
  const char* received[][3] = {{"陳大文", "chan.taiman", "08:47 17/12"}};
  for (auto& d : received) {
    auto& e = Model.ReceivedList[Model.ReceivedCount++];
    Put(e.Name, d[0]), Put(e.Handle, d[1]), Put(e.Time, d[2]);
  }
  const char* missed[][3] = {{"さくら Sakura", "sakura.k", "07:30 17/12"}, {"Bob", "bob", "22:10 15/12"}};
  for (auto& d : missed) {
    auto& e = Model.MissedList[Model.MissedCount++];
    Put(e.Name, d[0]), Put(e.Handle, d[1]), Put(e.Time, d[2]);
    e.MissedUnseen = 0;
  }
}

// Not a UiState: all icon files side by side.
constexpr int kIconSheet = -1;

struct Screen {
  std::string file;   // PNG name without extension
  std::string title;  // caption
  int state;          // UiState passed to RenderScreen; 15 = standby logo
  std::function<void()> setup;
};

std::vector<Screen> Screens(FixedClock& clock) {
  std::vector<Screen> s;
  auto missedUnseen = [] {
    Model.MissedList[0].MissedUnseen = 1;
    Model.MissedList[1].MissedUnseen = 1;
  };
  s.push_back({"idle", "1 idle", UI_IDLE, [] {}});
  s.push_back({"idle_missed", "1 idle, two unseen missed calls", UI_IDLE, missedUnseen});
  s.push_back({"idle_muted", "1 idle, microphone muted", UI_IDLE, [] { App.MicOn = 0; }});
  s.push_back({"idle_away", "1 idle, own status away", UI_IDLE, [] { Model.UserStatus = STATUS_AWAY; }});
  s.push_back({"dial", "2 dial", UI_DIAL, [] { Put(Model.TargetHandle, "+4930123456789"); }});
  s.push_back({"dial_long", "2 dial, 40 characters", UI_DIAL,
               [] { Put(Model.TargetHandle, "0123456789012345678901234567890123456789"); }});
  s.push_back({"incoming", "3 incoming call", UI_INCOMING, [] {
                 Put(Model.CallPartnerName[0], "陳大文");
                 Put(Model.CallStatusText[0], "RINGING");
               }});
  s.push_back({"talk", "4 talk, 12:34 into the call", UI_TALK, [] {}});
  s.push_back({"talk_held", "4 talk, held here", UI_TALK, [] {
                 Model.CallHold[0] = 1;
                 Put(Model.CallStatusText[0], "LOCALHOLD");
               }});
  s.push_back({"talk_muted", "4 talk, microphone muted", UI_TALK, [] { App.MicOn = 0; }});
  s.push_back({"outgoing", "13 outgoing call", UI_OUTGOING, [] {
                 Put(Model.CallPartnerName[0], "Alice Martin");
                 Put(Model.CallStatusText[0], "ROUTING");
               }});
  s.push_back({"contacts", "5 contact list", UI_CONTACTS, [] {}});
  s.push_back({"contacts_first", "5 contact list, first contact", UI_CONTACTS, [] { Model.ContactCursor = 0; }});
  s.push_back({"contacts_japanese", "5 contact list, Japanese names", UI_CONTACTS, [] { Model.ContactCursor = 4; }});
  s.push_back({"contacts_empty", "5 contact list, empty", UI_CONTACTS, [] { Model.ContactCount = 0; Model.OnlineCount = 0; }});
  auto twoCalls = [] {
    Put(Model.CallId[1], "1202");
    Put(Model.CallPartnerName[1], "Alice Martin");
    Put(Model.CallStatusText[1], "LOCALHOLD");
    Model.CallHold[1] = 1;
    Model.CallCount = 2;
    Model.CallIndex = 1;
  };
  s.push_back({"two_calls", "6 two calls", UI_TWO_CALLS, twoCalls});
  s.push_back({"conference", "7 conference", UI_CONFERENCE, [twoCalls] {
                 twoCalls();
                 Put(Model.CallStatusText[1], "INPROGRESS");
                 Model.CallHold[1] = 0;
                 Model.CallIndex = 0;
               }});
  s.push_back({"call_waiting", "10 call waiting", UI_WAITING, [twoCalls] {
                 twoCalls();
                 Put(Model.CallPartnerName[1], "王小明");
                 Put(Model.CallStatusText[1], "RINGING");
                 Model.CallHold[1] = 0;
               }});
  s.push_back({"talk_contacts", "8 contacts during a call", UI_TALK_CONTACTS, [] { Model.ContactCursor = 1; }});
  s.push_back({"dialed", "9 dialled calls", UI_DIALED, [] {}});
  s.push_back({"missed", "11 missed calls", UI_MISSED, [] {}});
  s.push_back({"received", "31 received calls", UI_RECEIVED, [] {}});
  s.push_back({"received_empty", "31 received calls, none", UI_RECEIVED, [] { Model.ReceivedCount = 0; }});
  s.push_back({"call_error", "12 call error", UI_CALL_ERROR, [] { Put(Model.CallStatusText[0], "INVALID    PSTN Number"); }});
  s.push_back({"search", "14 contact focused in Skype", UI_SEARCH, [] { Put(Model.FocusHandle, "yamada.taro"); }});
  s.push_back({"search_not_found", "14 focused contact not in the list", UI_SEARCH, [] {
                 Put(Model.FocusHandle, "stranger");
                 Put(Model.ShownName, "Stranger Danger");
                 Ui.SearchLetter = u'S';
               }});
  s.push_back({"talk_search", "18 contact focused during a call", UI_TALK_SEARCH, [] {
                 Put(Model.FocusHandle, "wang.xiaoming");
                 Model.ShownStatus = STATUS_ONLINE;
               }});
  s.push_back({"volume", "16 volume 11/16", UI_VOLUME, [] { Ui.VolumeLevel = 11; }});
  s.push_back({"volume_full", "16 volume 16/16", UI_VOLUME, [] { Ui.VolumeLevel = 16; }});
  s.push_back({"volume_one", "16 volume 1/16", UI_VOLUME, [] { Ui.VolumeLevel = 1; }});
  s.push_back({"contrast", "17 contrast 5/8", UI_CONTRAST, [] {}});
  s.push_back({"contrast_full", "17 contrast 8/8", UI_CONTRAST, [] { App.ContrastLevel = 32 + 24; }});
  s.push_back({"loading", "21 loading contacts", UI_LOADING, [] {
                 Model.ContactsReady = 0;
                 Model.ContactCursor = 3;
                 Model.ContactLoadTimer = 7;
               }});
  s.push_back({"loading_offline", "21 loading, Skype offline", UI_LOADING, [] { Model.UserStatus = STATUS_OFFLINE; }});
  s.push_back({"disconnected", "30 Skype disconnected", UI_DISCONNECTED, [] { Model.UserStatus = STATUS_OFFLINE; }});
  s.push_back({"disconnected_missed_muted", "30 disconnected, missed calls, muted", UI_DISCONNECTED, [missedUnseen] {
                 missedUnseen();
                 App.MicOn = 0;
               }});
  s.push_back({"standby", "15 standby logo (logo/skype_128.bmp)", UI_STANDBY, [] {}});
  s.push_back({"icons", "the 24 icon files: kinds 1-11 and 13-25 in order, six a row", kIconSheet, [] {}});
  // The four languages on the screens with the most text.
  struct Lang {
    int index;
    const char* tag;
    const char* name;
  };
  const Lang langs[] = {{1, "zh_cn", "Simplified Chinese"}, {2, "zh_tw", "Traditional Chinese"}, {6, "ja", "Japanese"}};
  for (const Lang& l : langs) {
    int index = l.index;
    s.push_back({std::string("idle_missed_") + l.tag, std::string("1 idle, missed calls, ") + l.name, UI_IDLE,
                 [index, missedUnseen] {
                   App.LanguageIndex = static_cast<std::int16_t>(index);
                   missedUnseen();
                 }});
    s.push_back({std::string("talk_") + l.tag, std::string("4 talk, ") + l.name, UI_TALK,
                 [index] { App.LanguageIndex = static_cast<std::int16_t>(index); }});
    s.push_back({std::string("volume_") + l.tag, std::string("16 volume, ") + l.name, UI_VOLUME, [index] {
                   App.LanguageIndex = static_cast<std::int16_t>(index);
                   Ui.VolumeLevel = 6;
                 }});
    s.push_back({std::string("disconnected_") + l.tag, std::string("30 disconnected, ") + l.name, UI_DISCONNECTED,
                 [index] {
                   App.LanguageIndex = static_cast<std::int16_t>(index);
                   Model.UserStatus = STATUS_OFFLINE;
                 }});
  }
  (void)clock;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: gallery <data folder> <output folder> <markdown file> [image prefix]\n");
    return 2;
  }
  std::string data = argv[1], outDir = argv[2], markdown = argv[3];
  std::string prefix = argc == 5 ? argv[4] : "screens/";
  std::string error;
  std::unique_ptr<FreeTypeGlyphs> glyphs = FreeTypeGlyphs::Open("", &error);
  if (!glyphs) {
    std::fprintf(stderr, "gallery: %s\n", error.c_str());
    return 1;
  }
  ProgramFolderFiles files(data);
  FixedClock clock;
  BuiltinStrings strings;
  Sys.glyphs = glyphs.get();
  Sys.files = &files;
  Sys.clock = &clock;
  Sys.strings = &strings;

  std::string md =
      "# Handset screens\n\n"
      "Every screen of the handset's LCD as the renderer composes it, drawn by the\n"
      "native build with the LCD font (GNU Unifont through FreeType, the same\n"
      "cells GDI draws under Wine; see [glyphs.md](glyphs.md)) and the icon files\n"
      "of `data/logo/`. The clock reads 10:42 on Thursday, 17 December 2026.\n"
      "Generated by `tools/gallery` (`ninja gallery_docs` in a native build);\n"
      "do not edit by hand.\n\n"
      "| Screen | Picture |\n|---|---|\n";
  int failures = 0;
  for (const Screen& screen : Screens(clock)) {
    BaseData(clock);
    screen.setup();
    {
      StateGuard g(StateLock);
      Ui.UiState = screen.state;
      std::memset(Handset.ImageBuffer, 0, sizeof Handset.ImageBuffer);
      if (screen.state == UI_STANDBY) {
        UploadLogo();
      } else if (screen.state == kIconSheet) {
        std::memset(Display.LcdCanvas, 0, sizeof Display.LcdCanvas);
        int n = 0;
        for (int kind = 1; kind <= 25; ++kind) {
          if (kind == ICON_CALLING2) continue;  // the same file as ICON_CALLING
          DrawIcon(kind, 2 * (n / 6), 4 + 21 * (n % 6));
          ++n;
        }
        std::memcpy(Handset.ImageBuffer, Display.LcdCanvas, sizeof Handset.ImageBuffer);
      } else {
        RenderScreen(static_cast<UiStateValue>(screen.state));
      }
    }
    std::string path = outDir + "/" + screen.file + ".png";
    if (!WriteLcdPng(Handset.ImageBuffer, path, 3)) {
      std::fprintf(stderr, "gallery: cannot write %s\n", path.c_str());
      ++failures;
      continue;
    }
    md += "| " + screen.title + " | ![" + screen.file + "](" + prefix + screen.file + ".png) |\n";
  }
  std::FILE* f = std::fopen(markdown.c_str(), "wb");
  if (!f || std::fwrite(md.data(), 1, md.size(), f) != md.size()) {
    std::fprintf(stderr, "gallery: cannot write %s\n", markdown.c_str());
    if (f) std::fclose(f);
    return 1;
  }
  std::fclose(f);
  return failures ? 1 : 0;
}
