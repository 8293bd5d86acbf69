// Input reports from the handset library: any bytes in EP1Return, handed to
// the frame's dispatcher as WM_PHONE_EVENT 1 (report in the buffer) or as
// WM_PHONE_REPORT (type and first byte in wParam), with either key handler
// and with Skype running or not. The handset user interface's state is kept
// across inputs, so key sequences reach every screen; the UI loop runs one
// pass after each input so that the keys' requests are carried out too.
//
// Input: byte 0 flags (bit 0 WM_PHONE_REPORT, bit 1 synchronous key handler,
// bit 2 Skype not running), then up to 64 bytes of EP1Return. A longer input
// is several reports in a row, 9 bytes each (flags + 8 report bytes).
#include <algorithm>
#include <cstring>

#include "app/dispatcher.h"
#include "app/frame_services.h"
#include "app/shared_state.h"
#include "core/text.h"
#include "fuzz/fuzz_common.h"
#include "handset/handset_state.h"
#include "skype/skype_state.h"
#include "tests/native/quiet_frame.h"
#include "ui/keys.h"
#include "ui/ui_loop.h"
#include "ui/ui_state.h"

namespace {

using tl::test::QuietFrame;

class QuietServices : public tl::IFrameServices {
 public:
  void ShowContrast() override {}
  void VolumeUp() override { tl::ShowVolume(8); }
  void VolumeDown() override { tl::ShowVolume(7); }
  void ShowMute() override {}
};

const char kKeyTable[] =
    "0x31 0x07\n0x32 0x08\n0x33 0x09\n0x34 0x0A\n0x35 0x0B\n0x36 0x0C\n0x37 0x0D\n"
    "0x38 0x0E\n0x39 0x0F\n0x2A 0x10\n0x30 0x11\n0x23 0x12\n0x2B 0x1A\n"
    "0x0D 0x01\n0x26 0x02\n0x08 0x03\n0x0A 0x04\n0x28 0x05\n0x1B 0x06\n"
    "0x11 0x13\n0x12 0x14\n0x13 0x18\n0x14 0x19\n0x15 0x17\n0x16 0x22\n0x17 0x25\n"
    "0x18 0x23\n0x19 0x26\n0x1A 0x16\n";

QuietFrame* Frame() {
  static QuietFrame* frame = new QuietFrame();
  return frame;
}

void FreshProcess(tl::test::TestPlatform& platform) {
  static QuietServices services;
  tl::ResetProcessState();
  tl::FrameServices = &services;
  tl::TextCopy(tl::App.ProgramFolder, u"C:\\T");
  platform.files.Put(u"C:\\T\\KeyTable", std::string(kKeyTable));
  tl::LoadKeyTable();
  tl::Api.SkypeWindow = 0x1234;
  tl::Api.ApiWindow = 0x5678;
  tl::Model.ContactsReady = 1;
  tl::Model.SkypeOnline = 1;
  tl::Model.UserStatus = tl::STATUS_ONLINE;
  tl::Ui.UiState = tl::UI_IDLE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& platform = tl::fuzz::Platform();
  static int inputs = 0;
  if (inputs++ % 2000 == 0) FreshProcess(platform);
  unsigned char* ep1 = platform.handset.EP1Return();

  auto deliver = [&](std::uint8_t flags, const std::uint8_t* report, std::size_t n) {
    std::memset(ep1, 0, 64);
    std::memcpy(ep1, report, std::min<std::size_t>(n, 64));
    Frame()->m_nSyn = (flags & 2) ? 1 : 0;
    tl::App.SkypeRunning = (flags & 4) ? 0 : 1;
    if (flags & 1) {
      std::uintptr_t wParam = (static_cast<std::uintptr_t>(ep1[1]) << 16) | (static_cast<std::uintptr_t>(ep1[2]) << 8);
      Frame()->OnPhoneReport(wParam);
    } else {
      Frame()->OnPhoneEvent(tl::EVENT_INPUT_REPORT);
    }
    tl::fuzz::CheckModelInvariants();
  };

  if (size == 0) return 0;
  if (size <= 65) {
    deliver(data[0], data + 1, size - 1);
  } else {
    for (std::size_t at = 0; at + 9 <= size; at += 9) deliver(data[at], data + at + 1, 8);
  }
  tl::UiLoopPass();
  tl::fuzz::CheckModelInvariants();
  return 0;
}
