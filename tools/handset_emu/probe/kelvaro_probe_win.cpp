// KelvaroProbe.exe: a small stand-in for the program, for the link-level tests
// of the emulator build of Kelvaro.dll. It imports the library by name, like
// the program, calls its exports when told to over a TCP line channel, and
// records the notifications that reach its window.
//
// Usage: KelvaroProbe.exe --port N     ("PROBE: ready" once it listens)
// Requests (one line each, answer "OK ..." or "ERR ..."):
//   sendid VID PID | start | init | io | write HEX32 | image HEX2048 CRC
//   consume 0|1 | event TIMEOUT_MS | ep1 | quit
// Events: "1:<EP1Return bytes 0..7 in hex>", "3", "R:<wParam in hex>:<bytes>".
#include <winsock2.h>
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kelvaro/kelvaro.h"
#include "kelvaro/stdout_trace.h"

namespace {

using kelvaro::Trace;

// Lets a test drive the library's exports and read back what the library tells its window. A
// control thread serves one client at a time and runs each request itself, while the main thread
// only pumps messages for a hidden window. The window procedure turns notifications into strings
// in g_events, guarded by g_mutex, and the event request takes them out, oldest first. The window
// must exist before the control thread starts, because the start request hands it to the library.
constexpr UINT kPhoneEvent = WM_PHONE_EVENT;
constexpr UINT kPhoneReport = WM_PHONE_REPORT;

HWND g_window = nullptr;
std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<std::string> g_events;
// Set by the control thread and read by the window's thread. While false, EP1Return keeps its
// bytes after a notification, as if the program had not handled the report.
volatile bool g_consume = true;

std::string Hex(const unsigned char* data, int n) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += d[data[i] >> 4];
    s += d[data[i] & 15];
  }
  return s;
}

bool FromHex(const std::string& hex, std::vector<unsigned char>* out) {
  // Fails on an odd length or a character that is not a hex digit: for "1G" strtol stops at the G,
  // so *end is not zero. Empty text succeeds with no bytes, which is why callers check the size as
  // well.
  if (hex.size() % 2) return false;
  out->clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    std::string two = hex.substr(i, 2);
    long v = std::strtol(two.c_str(), &end, 16);
    if (*end) return false;
    out->push_back(static_cast<unsigned char>(v));
  }
  return true;
}

void Record(const std::string& e) {
  Trace("PROBE: event %s\n", e.c_str());
  std::lock_guard<std::mutex> g(g_mutex);
  g_events.push_back(e);
  g_cv.notify_all();
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPhoneEvent) {
    if (lParam == KELVARO_EVENT_INPUT) {
      // Recorded before the two bytes are cleared, so the event shows the report as it arrived.
      Record("1:" + Hex(EP1Return, 8));
      // What the program's dispatcher does once it has handled the report.
      if (g_consume) {
        EP1Return[1] = 0;
        EP1Return[2] = 0;
      }
    } else {
      Record(std::to_string(static_cast<long>(lParam)));
    }
    return 0;
  }
  if (message == kPhoneReport) {
    char w[16];
    std::snprintf(w, sizeof w, "%06lX", static_cast<unsigned long>(wParam));
    Record(std::string("R:") + w + ":" + Hex(EP1Return, 8));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::string Handle(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd == "sendid") {
    int vid = 0, pid = 0;
    in >> vid >> pid;
    SendID(vid, pid);
    return "OK";
  }
  if (cmd == "start") {
    StartSendMessage(g_window);
    return "OK";
  }
  if (cmd == "init") {
    DWORD t0 = GetTickCount();
    unsigned char r = InitHIDDev();
    // Answers with the export's result and the milliseconds the call took. The unsigned difference
    // stays right even when the tick count wraps.
    return "OK " + std::to_string(r) + " " + std::to_string(GetTickCount() - t0);
  }
  if (cmd == "io") {
    // The flag makes 128 KB the reserved stack size; without it the figure would be the amount
    // committed at the start.
    HANDLE t = CreateThread(nullptr, 128 * 1024, StaticIO_Thread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                            nullptr);
    if (!t) return "ERR CreateThread";
    CloseHandle(t);
    return "OK";
  }
  if (cmd == "write") {
    std::string hex;
    in >> hex;
    std::vector<unsigned char> bytes;
    if (!FromHex(hex, &bytes) || bytes.size() != 16) return "ERR write needs 16 bytes";
    WriteReport(bytes.data());
    return "OK";
  }
  if (cmd == "image") {
    // The program's transfer: header, a pause of 1 ms, 64 raw blocks, check.
    std::string hex;
    unsigned crc = 0;
    in >> hex >> std::hex >> crc;
    std::vector<unsigned char> pic;
    if (!FromHex(hex, &pic) || pic.size() != 1024) return "ERR image needs 1024 bytes";
    unsigned char r[16] = {0xBD, 6, 0, 0, 0xFF, 0x03};
    WriteReport(r);
    Sleep(1);
    for (int k = 0; k < 64; ++k) {
      // Block k carries picture bytes 16k to 16k + 15, so 64 blocks cover all 1024. A block has no
      // report id or number, so only the order of sending tells where it belongs.
      std::memcpy(r, pic.data() + 16 * k, 16);
      WriteReport(r);
    }
    // The CRC goes low byte first: 0x1234 is sent as 0x34, 0x12. It comes from the request and is
    // not computed here, so a test can send a wrong one on purpose.
    unsigned char check[16] = {0xBD, 9, static_cast<unsigned char>(crc & 0xFF), static_cast<unsigned char>(crc >> 8)};
    WriteReport(check);
    return "OK";
  }
  if (cmd == "consume") {
    int on = 1;
    in >> on;
    g_consume = on != 0;
    return "OK";
  }
  if (cmd == "event") {
    int timeout = 0;
    in >> timeout;
    std::unique_lock<std::mutex> lock(g_mutex);
    // The wait releases the mutex, so Record can add an event meanwhile. The condition is tested
    // first, so an event already queued is returned at once, and a timeout of 0 just polls.
    if (!g_cv.wait_for(lock, std::chrono::milliseconds(timeout), [] { return !g_events.empty(); }))
      return "ERR timeout";
    std::string e = g_events.front();
    g_events.pop_front();
    return "OK " + e;
  }
  if (cmd == "ep1") return "OK " + Hex(EP1Return, 8);
  if (cmd == "quit") {
    Trace("PROBE: quit\n");
    // The process ends before an answer is sent, so the client sees the connection close instead
    // of an OK line.
    ExitProcess(0);
  }
  return "ERR unknown request";
}

DWORD WINAPI ControlThread(LPVOID param) {
  SOCKET listener = static_cast<SOCKET>(reinterpret_cast<UINT_PTR>(param));
  for (;;) {
    // The next client is accepted only after this one has gone. Events not yet fetched stay queued
    // for it.
    SOCKET s = accept(listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) continue;
    std::string pending;
    char buffer[4096];
    for (;;) {
      std::size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string answer = Handle(line) + "\n";
        send(s, answer.data(), static_cast<int>(answer.size()), 0);
      }
      int n = recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      pending.append(buffer, n);
    }
    closesocket(s);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int port = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::wstring(argv[i]) == L"--port") port = _wtoi(argv[i + 1]);
  if (port <= 0) {
    Trace("usage: KelvaroProbe --port N\n");
    return 2;
  }
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0) {
    Trace("PROBE: cannot listen on %d\n", port);
    return 2;
  }
  WNDCLASSW wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KelvaroProbe";
  RegisterClassW(&wc);
  // A message-only window is never shown and gets no broadcasts, but it can still receive what is
  // sent or posted to its handle.
  g_window = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (!g_window) {
    Trace("PROBE: no window\n");
    return 2;
  }
  CloseHandle(CreateThread(nullptr, 0, ControlThread, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(listener)), 0,
                           nullptr));
  Trace("PROBE: ready\n");
  // Messages are delivered only to the thread that created the window. With requests handled on
  // the other thread, notifications are still recorded while a request blocks.
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
