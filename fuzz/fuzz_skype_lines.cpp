// Skype's lines through the receive path and both parsers. The model is kept
// across inputs, so a run explores sequences of lines from whatever state the
// earlier inputs left; each input is one or more lines separated by newlines.
//
// An input whose first byte is 0x01 starts from a chosen state instead: the
// next four bytes pick the handset screen, whether the contact list is loaded,
// Skype's online flag, whether a call recovery awaits Skype's list, and how many of a fixed set of contacts and calls are
// already there (so that lines about known handles and call ids are reached
// without the fuzzer having to build them up first).
#include <cstring>
#include <string>

#include "app/shared_state.h"
#include "core/text.h"
#include "fuzz/fuzz_common.h"
#include "skype/model.h"
#include "skype/notifications.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "ui/ui_state.h"

namespace {

constexpr int kScreens[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 30, 31};
const char* const kHandles[] = {"alice.w", "li.wei", "tanaka.h", "grace.p", "+4930123456", "x"};

void Deliver(const std::string& text) {
  std::string line = text;
  line.push_back('\0');
  {
    tl::StateGuard guard(tl::StateLock);
    tl::HandleCopyData(0x1234, line.data(), static_cast<std::uint32_t>(line.size()));
  }
  tl::fuzz::CheckModelInvariants();
}

void ChosenState(const std::uint8_t* s) {
  tl::ResetProcessState();
  tl::Api.SkypeWindow = 0x1234;
  tl::Api.ApiWindow = 0x5678;
  int contacts = s[2] % 7;
  std::string users = "USERS";
  for (int i = 0; i < contacts && i < 6; ++i) users += std::string(i ? ", " : " ") + kHandles[i];
  if (contacts) Deliver(users);
  tl::Model.ContactsReady = s[1] & 1;
  tl::Model.SkypeOnline = (s[1] >> 1) & 1;
  // A call recovery awaits Skype's list of active calls, so that "CALLS"
  // lines and the answers about the listed calls are read.
  tl::Model.AwaitActiveCalls = (s[1] >> 2) & 1;
  // Calls come in through their own lines, so the call table is one the
  // parser itself built.
  int calls = s[3] % 3;
  if (calls && tl::Model.ContactsReady) {
    for (int i = 0; i < calls; ++i) {
      std::string id = std::to_string(1001 + i);
      Deliver("CALL " + id + " STATUS " + ((s[3] >> 4) & 1 ? "RINGING" : "INPROGRESS"));
      Deliver("CALL " + id + " PARTNER_HANDLE " + kHandles[i]);
    }
  }
  tl::Ui.UiState = kScreens[s[0] % (sizeof kScreens / sizeof kScreens[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& platform = tl::fuzz::Platform();
  static int inputs = 0;
  // Start afresh now and then so that early states stay reachable.
  if (inputs++ % 5000 == 0) {
    tl::ResetProcessState();
    tl::Model.ContactsReady = 1;  // lets CALL lines through
  }
  tl::Api.SkypeWindow = 0x1234;
  tl::Api.ApiWindow = 0x5678;
  if (size >= 5 && data[0] == 0x01) {
    ChosenState(data + 1);
    data += 5, size -= 5;
  }
  platform.skype.sent.clear();
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    Deliver(std::string(p, lineEnd));
    p = nl ? nl + 1 : end;
  }
  return 0;
}
