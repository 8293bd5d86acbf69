// The start of a contact-list load shared by the loading benchmarks: the
// program folder with its key table and logo, Skype running and known, and a
// peer whose book holds `contacts` friends with long names, all online.
#pragma once

#include <string>

#include "tests/native/ui/ui_fixture.h"

namespace tl::bench {

inline void SeedLoadingWorld(test::TestPlatform& p, test::ScriptedSkype& skype, int contacts) {
  TextCopy(App.ProgramFolder, test::kUiFolder.c_str());
  Api.ApiWindow = 0xA91;
  Api.DiscoverMessage = 0xC123;
  Api.AttachMessage = 0xC124;
  App.SkypeRunning = 1;
  p.files.Put(test::kUiFolder + u"\\KeyTable", test::HandsetKeyTable());
  p.files.Put(test::kUiFolder + u"\\logo\\skype_128.bmp", test::BlackBmp(128, 64));
  for (int i = 0; i < contacts; ++i) {
    std::string h = "friend." + std::to_string(1000 + i);
    skype.contacts.push_back({h, "Friend Number " + std::to_string(i) + " Example", h + " Shown", "ONLINE"});
  }
}

}  // namespace tl::bench
