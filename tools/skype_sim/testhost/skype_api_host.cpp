// SkypeApiHost.exe: the program's real Skype transport (SkypeApiThread, its
// window procedure, SendCommand and the notification parsers) in a small host,
// so the Wine tests can drive it against the Skype simulator without the tray
// frame, the handset or the UI loop.
//
// The host starts SkypeApiThread as the frame does (128 KiB stack) and takes
// requests on a TCP line channel on 127.0.0.1 (--control PORT):
//   send TEXT       SendCommand(TEXT) without the lock (as the settings pages)
//   locksend TEXT   the same with StateLock held (as the UI loop and the keys)
//   discover CODE   BroadcastDiscover(CODE)
//   ready           marks the contact list as loaded (call lines are read)
//   dump            the transport and model state as one JSON line
//   quit            ends the process
// Each answer is one line: "OK ..." or "ERR ...". Trace lines go to stdout.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

// The project's headers come before <windows.h> (winnt.h's STATUS_PENDING).
#include "app/shared_state.h"
#include "core/text.h"
#include "platform/platform.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "ui/hotkeys.h"
#include "ui/ui_state.h"

#include <winsock2.h>
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace {

using tl::WindowHandle;

class Events : public tl::IEventPoster {
 public:
  void PostPhoneEvent(long code) override { std::printf("PHONE EVENT %ld\n", code), std::fflush(stdout); }
  void Broadcast(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
    PostMessageW(HWND_BROADCAST, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
  }
};

class Clock : public tl::IClock {
 public:
  std::int64_t Now() override { return static_cast<std::int64_t>(std::time(nullptr)); }
  tl::LocalTime ToLocal(std::int64_t t) override {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm = *std::localtime(&tt);
    tl::LocalTime lt;
    lt.year = tm.tm_year + 1900, lt.month = tm.tm_mon + 1, lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour, lt.minute = tm.tm_min, lt.second = tm.tm_sec, lt.weekday = tm.tm_wday;
    return lt;
  }
  void SleepMs(unsigned ms) override { Sleep(ms); }
  std::uint64_t TickMs() override { return GetTickCount(); }
};

class Trace : public tl::ITrace {
 public:
  void Write(const char* utf8, std::size_t length) override {
    std::fwrite(utf8, 1, length, stdout);
    std::fflush(stdout);
  }
};

Events events;
Clock clockImpl;
Trace trace;

DWORD WINAPI ApiThreadEntry(LPVOID) {
  tl::SkypeApiThread();
  std::printf("HOST: SkypeApiThread ended\n");
  std::fflush(stdout);
  return 0;
}

std::string Json(const char16_t* s) {
  std::string u = tl::Utf16ToUtf8(s);
  std::string out = "\"";
  for (unsigned char c : u) {
    if (c == '"' || c == '\\') out += '\\';
    if (c >= 0x20) out += static_cast<char>(c);
  }
  return out + "\"";
}

std::string Dump() {
  tl::StateGuard guard(tl::StateLock);
  const auto& m = tl::Model;
  std::string calls = "[";
  for (int i = 0; i < m.CallCount && i < tl::kMaxCalls; ++i) {
    if (i) calls += ",";
    calls += "{\"id\":" + Json(m.CallId[i]) + ",\"status\":" + Json(m.CallStatusText[i]) +
             ",\"handle\":" + Json(m.CallPartnerHandle[i]) + ",\"name\":" + Json(m.CallPartnerName[i]) +
             ",\"hold\":" + std::to_string(m.CallHold[i]) + "}";
  }
  calls += "]";
  return "{\"attached\":" + std::string(tl::Api.SkypeWindow != 0 ? "true" : "false") +
         ",\"api_window\":" + std::string(tl::Api.ApiWindow != 0 ? "true" : "false") +
         ",\"class\":" + Json(tl::Api.ApiClassName) + ",\"ui_state\":" + std::to_string(tl::Ui.UiState.load()) +
         ",\"reset\":" + std::to_string(tl::App.ResetRequested.load()) +
         ",\"user_status\":" + std::to_string(m.UserStatus.load()) +
         ",\"online\":" + std::to_string(m.SkypeOnline.load()) + ",\"mic_on\":" +
         std::to_string(tl::App.MicOn.load()) + ",\"call_count\":" + std::to_string(m.CallCount) +
         ",\"calls\":" + calls + ",\"incoming_ringing\":" + std::to_string(m.IncomingRinging) +
         ",\"new_call_info_due\":" + std::to_string(m.NewCallInfoDue) + ",\"received\":" +
         std::to_string(m.ReceivedCount) + ",\"missed\":" + std::to_string(m.MissedCount) + "}";
}

std::string Handle(const std::string& line) {
  auto space = line.find(' ');
  std::string verb = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  if (verb == "send" || verb == "locksend") {
    std::u16string text = tl::Utf8ToUtf16(rest);
    std::intptr_t result;
    if (verb == "locksend") {
      tl::StateGuard guard(tl::StateLock);
      result = tl::SendCommand(text.c_str());
    } else {
      result = tl::SendCommand(text.c_str());
    }
    return "OK " + std::to_string(static_cast<long long>(result));
  }
  if (verb == "discover") {
    tl::BroadcastDiscover(std::atoi(rest.c_str()));
    return "OK";
  }
  if (verb == "ready") {
    tl::StateGuard guard(tl::StateLock);
    tl::Model.ContactsReady = 1;
    return "OK";
  }
  if (verb == "dump") return "OK " + Dump();
  if (verb == "quit") {
    std::fflush(stdout);
    ExitProcess(0);
  }
  return "ERR unknown request";
}

void Serve(SOCKET s) {
  std::string buffer;
  char chunk[1024];
  int n;
  while ((n = recv(s, chunk, sizeof chunk, 0)) > 0) {
    buffer.append(chunk, n);
    std::string::size_type nl;
    while ((nl = buffer.find('\n')) != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string answer = Handle(line) + "\n";
      send(s, answer.data(), static_cast<int>(answer.size()), 0);
    }
  }
  closesocket(s);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int port = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::wstring(argv[i]) == L"--control") port = _wtoi(argv[i + 1]);

  tl::Sys.skype = &tl::Win32SkypeWire();  // the product's own wire
  tl::Sys.events = &events;
  tl::Sys.clock = &clockImpl;
  tl::Sys.trace = &trace;

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(port));
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 2) != 0) {
    std::printf("HOST: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }

  // As the frame does it: SkypeApiThread on a 128 KiB stack.
  HANDLE thread = CreateThread(nullptr, 128 * 1024, ApiThreadEntry, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                               nullptr);
  if (thread == nullptr) return 1;
  std::printf("HOST: READY\n");
  std::fflush(stdout);

  while (true) {
    SOCKET s = accept(listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) break;
    std::thread(Serve, s).detach();
  }
  return 0;
}
