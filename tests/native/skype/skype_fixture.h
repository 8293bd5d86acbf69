// Shared fixture of the Skype client tests: a fresh process with the test
// platform, an attached link, and helpers that feed Skype's lines through the
// real receive path and read back what was sent.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "audio/audio_state.h"
#include "core/text.h"
#include "handset/handset_state.h"
#include "skype/commands.h"
#include "skype/model.h"
#include "skype/notifications.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "tests/native/doubles.h"
#include "ui/ui_state.h"

namespace tl::test {

constexpr WindowHandle kSkypeWindow = 0x5C0;
constexpr WindowHandle kApiWindow = 0xA91;

class SkypeTest : public ::testing::Test {
 protected:
  TestPlatform platform;

  SkypeTest() {
    Api.ApiWindow = kApiWindow;
    Api.DiscoverMessage = 0xC123;
    Api.AttachMessage = 0xC124;
  }

  void Attach() { Api.SkypeWindow = kSkypeWindow; }

  // One line from Skype, as UTF-8, through HandleCopyData with its zero byte.
  std::intptr_t Receive(const std::string& utf8) {
    StateGuard g(StateLock);
    return HandleCopyData(Api.SkypeWindow, utf8.c_str(), static_cast<std::uint32_t>(utf8.size() + 1));
  }
  // One decoded line straight into the parser.
  void Parse(const std::u16string& line) {
    StateGuard g(StateLock);
    ParseNotification(line.c_str());
  }
  std::vector<std::string> Sent() { return platform.skype.Take(); }

  // A ready list of contacts (handle = name) with the given statuses.
  void LoadContacts(const std::vector<std::u16string>& handles, std::vector<int> statuses = {}) {
    ClearContacts();
    for (std::size_t i = 0; i < handles.size(); ++i) {
      TextCopy(Model.ContactHandle[i], handles[i]);
      TextCopy(Model.ContactName[i], handles[i]);
      Model.ContactStatus[i] = i < statuses.size() ? statuses[i] : 0;
    }
    Model.ContactCount = static_cast<int>(handles.size());
    Model.ContactsReady = 1;
  }

  static std::u16string U(const char16_t* s) { return std::u16string(s); }
  static std::string Utf8(const char16_t* s) { return Utf16ToUtf8(s); }
};

}  // namespace tl::test
