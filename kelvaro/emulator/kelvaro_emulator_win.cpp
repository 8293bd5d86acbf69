// Kelvaro.dll, emulator build: the same exports as the real-device library,
// but the "handset" is the handset emulator (tools/handset_emu), reached over
// TCP on 127.0.0.1. The port comes from the environment variable
// TAVELINK_HANDSET_PORT (default 47651). Frames are those of emu_wire.h.
//
// Threads: InitHIDDev runs on the program's device-wait thread, WriteReport
// on its UI loop, StaticIO_Thread on a thread of its own. One critical
// section guards the socket handle and keeps each output frame whole; it is
// never held while connecting or waiting, so WriteReport never stalls the UI
// loop while the emulator is away.
//
// A modelled HID link for timing runs: with TAVELINK_HANDSET_REPORT_US set to
// N > 0, each WriteReport takes N microseconds of link time and returns when
// its report has gone out, as a write to the real device's interrupt pipe
// does (one report per 1 ms frame: N = 1000). Unset, reports go out at once.
// With TAVELINK_HANDSET_TIMING=1 the library also writes a trace line with a
// microsecond time stamp (QueryPerformanceCounter) for every key report and
// acknowledgement it hands to the program and for every image header, check
// report and other command report it is given, so that a timing run can read
// key-to-picture intervals, tell re-sent pictures and time a call's ring.
#define KELVARO_BUILD
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelvaro/emulator/emu_wire_win.h"
#include "kelvaro/kelvaro.h"
#include "kelvaro/stdout_trace.h"

namespace {

using namespace kelvaro_wire;
using kelvaro::Trace;

constexpr UINT kPhoneEvent = WM_PHONE_EVENT;
constexpr UINT kPhoneReport = WM_PHONE_REPORT;
constexpr int kConnectTimeoutMs = 300;
constexpr int kAnswerTimeoutMs = 1000;
// How long a new input report waits for the program to consume the previous
// one (it clears bytes 1 and 2) before it is written over it anyway.
constexpr int kConsumeTimeoutMs = 1000;

constexpr const char* kReportPaceVariable = "TAVELINK_HANDSET_REPORT_US";
constexpr const char* kTimingVariable = "TAVELINK_HANDSET_TIMING";

CRITICAL_SECTION g_lock;
bool g_winsockReady = false;
SOCKET g_socket = INVALID_SOCKET;
HWND g_window = nullptr;
int g_vid = -1, g_pid = -1;

bool EnsureWinsock() {
  EnterCriticalSection(&g_lock);
  if (!g_winsockReady) {
    WSADATA data;
    g_winsockReady = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  bool ready = g_winsockReady;
  LeaveCriticalSection(&g_lock);
  return ready;
}

int EmulatorPort() {
  const char* text = std::getenv(kPortVariable);
  if (text && *text) {
    int port = std::atoi(text);
    if (port > 0 && port < 65536) return port;
  }
  return kDefaultPort;
}

// Connects to the emulator within `timeoutMs`; INVALID_SOCKET when nothing
// listens.
SOCKET ConnectEmulator(int timeoutMs) {
  if (!EnsureWinsock()) return INVALID_SOCKET;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(EmulatorPort()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (!ok && WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (select(0, nullptr, &writable, &failed, &tv) == 1 && FD_ISSET(s, &writable)) {
      int error = 0;
      int length = sizeof error;
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
      ok = error == 0;
    }
  }
  if (!ok) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  nonBlocking = 0;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  BOOL noDelay = TRUE;  // one report per frame; nothing gains from batching
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  LimitBuffer(s, SO_SNDBUF);
  return s;
}

bool WaitReadable(SOCKET s, int timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return select(0, &readable, nullptr, nullptr, &tv) == 1;
}

// Waits until the modelled link has carried the report now being written:
// its slot starts when the previous one ends (or now, after a pause) and
// lasts the period.
void PaceLink() {
  static const long long period = [] {
    const char* text = std::getenv(kReportPaceVariable);
    long us = text ? std::atol(text) : 0;
    if (us <= 0) return 0LL;
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<long long>(f.QuadPart * us / 1000000);
  }();
  static long long linkFree = 0;  // only the UI loop writes reports
  if (period == 0) return;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Back-to-back writes keep the link's own rhythm, so the cost of the
  // socket send after each slot does not add up over an image.
  long long start = now.QuadPart - linkFree < period ? linkFree : now.QuadPart;
  long long end = start + period;
  linkFree = end;
  // Sleep(1) would overshoot a 1 ms slot by a scheduler tick; yielding keeps
  // the pace exact (at the cost of a busy core while a picture goes out).
  do {
    SwitchToThread();
    QueryPerformanceCounter(&now);
  } while (now.QuadPart < end);
}

bool TimingWanted() {
  static const bool wanted = [] {
    const char* text = std::getenv(kTimingVariable);
    return text && *text == '1';
  }();
  return wanted;
}

long long NowMicroseconds() {
  LARGE_INTEGER now, f;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&f);
  return static_cast<long long>(now.QuadPart / f.QuadPart * 1000000 + now.QuadPart % f.QuadPart * 1000000 / f.QuadPart);
}

void IdsPayload(unsigned char out[8]) {
  PutInt32(out, g_vid);
  PutInt32(out + 4, g_pid);
}

// Places one input report in EP1Return once the program has consumed the
// previous one, then tells the window.
void DeliverInput(const unsigned char* report, int length, bool asMessage) {
  volatile unsigned char* ep = EP1Return;
  const DWORD start = GetTickCount();
  // Said before the wait, so that a test knows this report is held back.
  if (ep[1] != 0) Trace("KELVARO: report type %d waits for type %d to be consumed\n", report[1], ep[1]);
  while (ep[1] != 0 && GetTickCount() - start < static_cast<DWORD>(kConsumeTimeoutMs)) Sleep(1);
  if (ep[1] != 0) Trace("KELVARO: report type %d not consumed in %d ms\n", ep[1], kConsumeTimeoutMs);
  unsigned char r[kInputReportBytes] = {};
  std::memcpy(r, report, length < kInputReportBytes ? length : kInputReportBytes);
  HWND window = g_window;
  if (asMessage) {
    // The message carries type and first byte itself; only a version report
    // leaves its bytes in the buffer, and byte 1 stays as it was because the
    // message handler does not clear it.
    if (r[1] == 4) {
      ep[0] = r[0];
      for (int i = 2; i < kInputReportBytes; ++i) ep[i] = r[i];
    }
    if (window) PostMessageW(window, kPhoneReport, (static_cast<WPARAM>(r[1]) << 16) | (r[2] << 8), 0);
    return;
  }
  for (int i = 0; i < 64; ++i) ep[i] = 0;
  for (int i = kInputReportBytes - 1; i >= 0; --i) ep[i] = r[i];  // byte 1 last but one, byte 0 last
  if (TimingWanted() && (r[1] == 1 || r[1] == 2))
    Trace("KELVARO-TIME: %lld %s %02X\n", NowMicroseconds(), r[1] == 1 ? "key" : "ack", r[2]);
  if (window) PostMessageW(window, kPhoneEvent, 0, KELVARO_EVENT_INPUT);
}

}  // namespace

extern "C" {

// The last input report: byte 0 report id, byte 1 type, bytes 2..7 data.
unsigned char EP1Return[64] = {};

void __stdcall SendID(int vid, int pid) {
  g_vid = vid;
  g_pid = pid;
  Trace("KELVARO: SendID %d %d\n", vid, pid);
  // Told to the emulator at once, so that the ids are known even before the
  // handset is opened; the hello of every open carries them again.
  SOCKET s = ConnectEmulator(kConnectTimeoutMs);
  if (s != INVALID_SOCKET) {
    unsigned char ids[8];
    IdsPayload(ids);
    SendFrame(s, WIRE_IDS, ids, 8);
    shutdown(s, SD_SEND);
    closesocket(s);
  }
}

void __stdcall StartSendMessage(HWND window) { g_window = window; }

unsigned char __stdcall InitHIDDev(void) {
  EnterCriticalSection(&g_lock);
  bool open = g_socket != INVALID_SOCKET;
  LeaveCriticalSection(&g_lock);
  if (open) return 1;

  SOCKET s = ConnectEmulator(kConnectTimeoutMs);
  if (s == INVALID_SOCKET) return 0;
  unsigned char ids[8];
  IdsPayload(ids);
  unsigned char kind = 0, payload[255];
  int length = 0;
  bool accepted = SendFrame(s, WIRE_HELLO, ids, 8) && WaitReadable(s, kAnswerTimeoutMs) &&
                  ReceiveFrame(s, &kind, payload, &length) && kind == WIRE_ACCEPT;
  if (!accepted) {
    closesocket(s);
    return 0;
  }
  EnterCriticalSection(&g_lock);
  g_socket = s;
  LeaveCriticalSection(&g_lock);
  Trace("KELVARO: handset opened\n");
  return 1;
}

DWORD __stdcall StaticIO_Thread(LPVOID) {
  EnterCriticalSection(&g_lock);
  SOCKET s = g_socket;
  LeaveCriticalSection(&g_lock);
  if (s != INVALID_SOCKET) {
    unsigned char kind = 0, payload[255];
    int length = 0;
    FrameReader reader(s);
    bool unplugged = false;
    while (!unplugged && reader.Next(&kind, payload, &length)) {
      if (kind == WIRE_INPUT)
        DeliverInput(payload, length, false);
      else if (kind == WIRE_INPUT_MESSAGE)
        DeliverInput(payload, length, true);
      else if (kind == WIRE_UNPLUG)
        unplugged = true;
    }
    if (unplugged)
      Trace("KELVARO: link ended: unplugged\n");
    else if (reader.error() == 0)
      Trace("KELVARO: link ended: closed by the emulator\n");
    else
      Trace("KELVARO: link ended: recv error %d\n", reader.error());
    EnterCriticalSection(&g_lock);
    if (g_socket == s) g_socket = INVALID_SOCKET;
    closesocket(s);
    LeaveCriticalSection(&g_lock);
  }
  Trace("KELVARO: handset gone\n");
  if (g_window) PostMessageW(g_window, kPhoneEvent, 0, KELVARO_EVENT_GONE);
  return 0;
}

void __stdcall WriteReport(unsigned char* report16) {
  if (!report16) return;
  if (TimingWanted()) {
    // Data blocks are raw picture bytes: only the reports around them are
    // looked at.
    static int blocksLeft = 0;  // only the UI loop writes reports
    if (blocksLeft > 0) {
      --blocksLeft;
    } else if (report16[0] == 0xBD && report16[1] == 6) {
      blocksLeft = ((report16[4] | report16[5] << 8) + 1) / 16;
      Trace("KELVARO-TIME: %lld image\n", NowMicroseconds());
    } else if (report16[0] == 0xBD && report16[1] == 9) {
      Trace("KELVARO-TIME: %lld check %02X%02X\n", NowMicroseconds(), report16[3], report16[2]);
    } else if (report16[0] == 0xBD) {
      // Other commands (the loudspeaker that rings a call, the buzzer): for
      // timing a call's ring on the handset.
      Trace("KELVARO-TIME: %lld command %02X %02X\n", NowMicroseconds(), report16[1], report16[2]);
    }
  }
  PaceLink();
  EnterCriticalSection(&g_lock);
  if (g_socket != INVALID_SOCKET && !SendFrame(g_socket, WIRE_OUTPUT, report16, kOutputReportBytes)) {
    Trace("KELVARO: link ended: send error %d\n", WSAGetLastError());
    // The reader thread sees the connection end and reports the handset gone.
    shutdown(g_socket, SD_BOTH);
  }
  LeaveCriticalSection(&g_lock);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&g_lock);
  return TRUE;
}

}  // extern "C"
