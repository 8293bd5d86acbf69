// HandsetEmu.exe: the handset emulator program. It listens on 127.0.0.1 for
// the emulator build of Kelvaro.dll (device port) and for test clients
// (control port), feeds everything to EmulatorCore, and, when a display is
// there, shows the LCD picture with the device state and a clickable keypad.
//
// Usage: HandsetEmu.exe [--control-port N] [--device-port N] [--headless]
//                       [--unplugged] [--firmware XXXXXX] [--scale N]
// The device port defaults to TAVELINK_HANDSET_PORT, else 47651; the control
// port to 47652. "HANDSETEMU: ready" on standard output means both listen.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kelvaro/emulator/emu_wire_win.h"
#include "kelvaro/stdout_trace.h"
#include "tools/handset_emu/emulator_core.h"

namespace {

using namespace kelvaro_wire;
using kelvaro::Trace;

// Runs the emulator process around one shared core, which takes its own lock, so the threads here
// call it directly. Each accepted connection gets a thread. A device connection opens with a frame
// holding the ids, then its thread feeds output reports to the core while a second thread sends
// back what the core queues. A control connection passes request lines to the core and returns the
// answers. The window, when there is one, paints snapshots and turns button clicks into key
// presses. Whoever sets g_quit ends the main thread's wait, and with it the process.
hemu::EmulatorCore g_core;
// Manual-reset event, set by a control client's quit request or by the window's destruction. It
// has to exist before the listeners start, because a control connection may set it.
HANDLE g_quit = nullptr;
HWND g_window = nullptr;
// True from the posting of a repaint message until the window handles it, so a burst of reports
// leaves at most one such message in the queue.
std::atomic<bool> g_repaintPosted{false};
// Screen pixels per LCD pixel: 3 gives a 384 x 192 picture. It is written only while the arguments
// are parsed, before the window and the threads exist, so it needs no lock.
int g_scale = 3;

constexpr UINT kRepaintMessage = WM_APP + 1;
constexpr int kKeyButtonBase = 1000;

// ------------------------------------------------------------- sockets
SOCKET Listen(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  // Binding to the loopback address keeps both ports out of reach of other machines.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 16) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Turns off Nagle's algorithm. Frames and answers are small, and would otherwise be held back
// until earlier data is acknowledged, which would blur the timing that the acknowledgement policy
// sets.
void NoDelay(SOCKET s) {
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// --------------------------------------------------------- device side
struct Session {
  // Owned by DeviceConnection, which closes it once the sender has ended. The sender may shut it
  // down but never closes it.
  SOCKET socket;
  std::atomic<bool> running{true};
};

// Sends what the core queues (input reports, the unplug) while the session runs.
DWORD WINAPI SessionSender(LPVOID param) {
  Session* session = static_cast<Session*>(param);
  while (session->running) {
    hemu::Outgoing o;
    // The 50 ms limit bounds how long a cleared `running` goes unnoticed while nothing is due.
    if (!g_core.WaitOutgoing(&o, 50)) continue;
    bool ok = true;
    if (o.kind == hemu::Outgoing::Unplug) {
      SendFrame(session->socket, WIRE_UNPLUG, nullptr, 0);
      // Shutting down both directions also ends the receive in DeviceConnection, whose thread then
      // does the clean-up. Leaving this loop alone would not wake it.
      shutdown(session->socket, SD_BOTH);
      Trace("HANDSETEMU: unplugged\n");
      break;
    }
    ok = SendFrame(session->socket, o.kind == hemu::Outgoing::InputAsMessage ? WIRE_INPUT_MESSAGE : WIRE_INPUT,
                   o.report, kInputReportBytes);
    if (!ok) {
      Trace("HANDSETEMU: device link send error %d\n", WSAGetLastError());
      break;
    }
  }
  return 0;
}

DWORD WINAPI DeviceConnection(LPVOID param) {
  // The socket handle travels in the thread parameter itself, so there is nothing to free. This
  // thread owns the socket and closes it on every way out.
  SOCKET s = static_cast<SOCKET>(reinterpret_cast<UINT_PTR>(param));
  NoDelay(s);
  unsigned char kind = 0, payload[255];
  int length = 0;
  // The first frame must carry at least 8 bytes, the vendor id at offset 0 and the product id at
  // offset 4. Anything shorter ends the connection without an answer.
  if (!ReceiveFrame(s, &kind, payload, &length) || length < 8) {
    closesocket(s);
    return 0;
  }
  int vid = GetInt32(payload), pid = GetInt32(payload + 4);
  // A connection that opens with WIRE_IDS only reports the ids: it gets no reply and never becomes
  // a session in the core.
  if (kind == WIRE_IDS) {
    g_core.RecordIds(vid, pid);
    Trace("HANDSETEMU: ids %d %d\n", vid, pid);
    closesocket(s);
    return 0;
  }
  // The order of the two tests matters: Connect changes the core's state, so it must run only for
  // a real hello.
  if (kind != WIRE_HELLO || !g_core.Connect(vid, pid)) {
    // Tests wait for this line to know the library tried while unplugged.
    Trace("HANDSETEMU: connection refused\n");
    SendFrame(s, WIRE_REFUSE, nullptr, 0);
    closesocket(s);
    return 0;
  }
  // Connect has already opened the session in the core, so a failed reply has to be undone with
  // Disconnect. The firmware report is queued by now too, but the sender starts only after this
  // frame, so the library gets the acceptance first.
  if (!SendFrame(s, WIRE_ACCEPT, nullptr, 0)) {
    g_core.Disconnect();
    closesocket(s);
    return 0;
  }
  Trace("HANDSETEMU: library connected (ids %d %d)\n", vid, pid);
  Session session{s};
  HANDLE sender = CreateThread(nullptr, 0, SessionSender, &session, 0, nullptr);
  FrameReader reader(s);
  while (reader.Next(&kind, payload, &length)) {
    // OnOutputReport takes a fixed-size array without a length, so the size is checked here.
    // Frames of another kind or size are skipped and the session goes on.
    if (kind == WIRE_OUTPUT && length == kOutputReportBytes) g_core.OnOutputReport(payload);
  }
  if (reader.error() != 0) Trace("HANDSETEMU: device link recv error %d\n", reader.error());
  // The sender stops before the core forgets the session, so that it never
  // takes what a next connection queues.
  session.running = false;
  // The wait also protects `session`, which lives on this thread's stack and is used by the sender
  // until it returns.
  WaitForSingleObject(sender, INFINITE);
  CloseHandle(sender);
  g_core.Disconnect();
  closesocket(s);
  Trace("HANDSETEMU: library disconnected\n");
  return 0;
}

// A listening socket's thread: accepts connections for good, each served by
// `Serve` on a thread of its own (a connection that gets no thread is closed).
template <LPTHREAD_START_ROUTINE Serve>
DWORD WINAPI Listener(LPVOID param) {
  SOCKET listener = static_cast<SOCKET>(reinterpret_cast<UINT_PTR>(param));
  for (;;) {
    SOCKET s = accept(listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) continue;
    HANDLE t = CreateThread(nullptr, 0, Serve, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(s)), 0, nullptr);
    // Closing the handle does not stop the thread; it only gives up a reference that nobody needs.
    if (t) CloseHandle(t);
    else closesocket(s);
  }
}

// -------------------------------------------------------- control side
DWORD WINAPI ControlConnection(LPVOID param) {
  SOCKET s = static_cast<SOCKET>(reinterpret_cast<UINT_PTR>(param));
  NoDelay(s);
  // TCP keeps no line boundaries. One receive may bring half a request or several, so `pending`
  // carries the unfinished rest over to the next round.
  std::string pending, line;
  char buffer[4096];
  for (;;) {
    while (hemu::TakeLine(&pending, &line)) {
      // A request such as wait-image may block here. That holds up only this client, since each
      // connection has its own thread.
      std::string answer = g_core.Control(line) + "\n";
      SendAll(s, answer.data(), static_cast<int>(answer.size()));
      if (g_core.QuitRequested()) {
        // Ends the sending direction after the answer and before the event is set, because the
        // main thread may end the process as soon as it wakes.
        shutdown(s, SD_SEND);
        SetEvent(g_quit);
      }
    }
    int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    pending.append(buffer, n);
  }
  closesocket(s);
  return 0;
}

// --------------------------------------------------------------- window
constexpr int kMargin = 10;
constexpr int kIndicatorHeight = 24;
constexpr int kButtonWidth = 62, kButtonHeight = 28, kButtonColumns = 6;

// At scale 3 the LCD is 384 x 192 and the keypad starts at 10 + 192 + 10 + 24 + 10 = 246.
// Painting, button placement and window size all use these functions, so they stay in step.
int LcdWidth() { return hemu::kWidth * g_scale; }
int LcdHeight() { return hemu::kHeight * g_scale; }
int KeypadTop() { return kMargin + LcdHeight() + kMargin + kIndicatorHeight + kMargin; }

void PaintWindow(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // Works on a copy, so the core's lock is not held while drawing and the device threads are not
  // slowed down.
  hemu::DeviceState s = g_core.Snapshot();

  // The LCD: dark ink on a lit (green) or unlit (grey) background.
  const COLORREF ink = RGB(24, 32, 24);
  const COLORREF field = s.backlight ? RGB(156, 222, 96) : RGB(112, 120, 106);
  static unsigned int pixels[hemu::kWidth * hemu::kHeight];
  // A COLORREF has red in its low byte, a 32-bit DIB pixel has blue there. The lit background,
  // RGB(156, 222, 96), is 0x60DE9C as a COLORREF and becomes 0x9CDE60.
  auto bgr = [](COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
  for (int y = 0; y < hemu::kHeight; ++y)
    for (int x = 0; x < hemu::kWidth; ++x)
      pixels[y * hemu::kWidth + x] = bgr(hemu::PixelAt(s.picture, x, y) ? ink : field);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = hemu::kWidth;
  bi.bmiHeader.biHeight = -hemu::kHeight;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  StretchDIBits(dc, kMargin, kMargin, LcdWidth(), LcdHeight(), 0, 0, hemu::kWidth, hemu::kHeight, pixels, &bi,
                DIB_RGB_COLORS, SRCCOPY);

  // Indicators: a filled box for each signal that is on.
  struct Indicator {
    const wchar_t* label;
    bool on;
  } indicators[] = {{L"LIGHT", s.backlight != 0}, {L"BUZZ", s.buzzer != 0}, {L"SPK", s.speaker != 0},
                    {L"MUTE", s.mute != 0},       {L"TONE", s.keyTone != 0}, {L"USB", s.connected}};
  SetBkMode(dc, TRANSPARENT);
  int x = kMargin;
  const int top = kMargin + LcdHeight() + kMargin;
  for (const Indicator& ind : indicators) {
    RECT r = {x, top, x + 54, top + kIndicatorHeight};
    HBRUSH brush = CreateSolidBrush(ind.on ? RGB(230, 120, 40) : RGB(220, 220, 220));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DrawTextW(dc, ind.label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // A box is 54 wide and a gap of 4 follows. With six boxes x ends at 10 + 6 * 58 = 358, and the
    // text starts at 362.
    x += 58;
  }
  std::wstring info = L"contrast " + std::to_wstring(s.contrast) + L"  images " + std::to_wstring(s.images) +
                      L"  crc errors " + std::to_wstring(s.crcFailures);
  RECT r = {x + 4, top, x + 400, top + kIndicatorHeight};
  // The text is drawn transparently and repaints do not erase the background, so without this fill
  // new numbers would be drawn over the old ones.
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawTextW(dc, info.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      for (std::size_t i = 0; i < hemu::kKeyCount; ++i) {
        wchar_t label[16];
        MultiByteToWideChar(CP_UTF8, 0, hemu::kKeys[i].label, -1, label, 16);
        // Key 8, for example, lands in column 2 of row 1: x = 10 + 2 * 66 = 142 and, at scale 3, y
        // = 246 + 32 = 278. Its button id is 1008, from which WM_COMMAND finds the key again.
        int col = static_cast<int>(i % kButtonColumns), row = static_cast<int>(i / kButtonColumns);
        CreateWindowW(L"BUTTON", label, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                      kMargin + col * (kButtonWidth + 4), KeypadTop() + row * (kButtonHeight + 4), kButtonWidth,
                      kButtonHeight, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kKeyButtonBase + i)),
                      nullptr, nullptr);
      }
      return 0;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (HIWORD(wParam) == BN_CLICKED && id >= kKeyButtonBase && id < kKeyButtonBase + int(hemu::kKeyCount)) {
        const hemu::KeyDef& key = hemu::kKeys[id - kKeyButtonBase];
        bool sent = g_core.PressKey(key.code);
        Trace("HANDSETEMU: key %s%s\n", key.name, sent ? "" : " (not connected)");
      }
      return 0;
    }
    case kRepaintMessage:
      // Cleared before the snapshot is taken in WM_PAINT. A change that comes later then posts a
      // new message, so the last state always gets drawn.
      g_repaintPosted = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_PAINT:
      PaintWindow(hwnd);
      return 0;
    case WM_DESTROY:
      SetEvent(g_quit);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool CreateEmulatorWindow() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"TavelinkHandsetEmu";
  if (!RegisterClassW(&wc)) return false;
  // Rounds up, so a partly filled last row still gets its height: 13 keys would need (13 + 5) / 6
  // = 3 rows.
  int rows = static_cast<int>((hemu::kKeyCount + kButtonColumns - 1) / kButtonColumns);
  RECT r = {0, 0, kMargin * 2 + (std::max)(LcdWidth(), kButtonColumns * (kButtonWidth + 4)) + 200,
            KeypadTop() + rows * (kButtonHeight + 4) + kMargin};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  g_window = CreateWindowW(wc.lpszClassName, L"Tavelink Handset Emulator", WS_OVERLAPPEDWINDOW, 40, 40,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  if (!g_window) return false;
  ShowWindow(g_window, SW_SHOWNOACTIVATE);
  // Runs on whichever thread changed the core, so it only posts and leaves the drawing to the
  // window's thread. It is set after g_window is valid.
  g_core.SetChangeListener([] {
    if (!g_repaintPosted.exchange(true)) PostMessageW(g_window, kRepaintMessage, 0, 0);
  });
  return true;
}

// Gives -1 for anything outside 1 to 65535. Text without a number counts as 0 and is refused as
// well.
int PortArgument(const wchar_t* text) {
  int v = _wtoi(text);
  return v > 0 && v < 65536 ? v : -1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int devicePort = kDefaultPort, controlPort = kDefaultPort + 1;
  if (const char* env = std::getenv(kPortVariable)) {
    // A value out of range in the environment is ignored and the default stays, whereas a bad port
    // on the command line stops the program.
    if (std::atoi(env) > 0 && std::atoi(env) < 65536) devicePort = std::atoi(env);
  }
  bool headless = false, unplugged = false;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    // An option whose value is missing fails its test below and ends up in the unknown-argument
    // branch.
    bool hasValue = i + 1 < argc;
    if (a == L"--control-port" && hasValue) {
      controlPort = PortArgument(argv[++i]);
    } else if (a == L"--device-port" && hasValue) {
      devicePort = PortArgument(argv[++i]);
    } else if (a == L"--headless") {
      headless = true;
    } else if (a == L"--unplugged") {
      unplugged = true;
    } else if (a == L"--scale" && hasValue) {
      // Clamped to 1 to 8: 20 becomes 8, and text without a number becomes 1.
      g_scale = (std::max)(1, (std::min)(8, _wtoi(argv[++i])));
    } else if (a == L"--firmware" && hasValue) {
      char text[32] = {};
      WideCharToMultiByte(CP_UTF8, 0, argv[++i], -1, text, sizeof text - 1, nullptr, nullptr);
      // Goes through the control request, so the command line and the control clients share the
      // core's check of the text.
      std::string answer = g_core.Control(std::string("firmware ") + text);
      if (answer != "OK") {
        Trace("HANDSETEMU: %s\n", answer.c_str());
        return 2;
      }
    } else {
      Trace("HANDSETEMU: unknown argument %ls\n", a.c_str());
      return 2;
    }
  }
  if (devicePort < 0 || controlPort < 0) {
    Trace("HANDSETEMU: bad port\n");
    return 2;
  }
  // Done before the ports open, so that even the first attempt to connect is refused.
  if (unplugged) g_core.Control("unplug");

  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 2;
  SOCKET device = Listen(devicePort), control = Listen(controlPort);
  // Accepted connections take the listener's buffer size, and the window
  // that TCP offers the library follows from it.
  if (device != INVALID_SOCKET) LimitBuffer(device, SO_RCVBUF);
  if (device == INVALID_SOCKET || control == INVALID_SOCKET) {
    Trace("HANDSETEMU: cannot listen on 127.0.0.1:%d and :%d\n", devicePort, controlPort);
    return 2;
  }
  g_quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(CreateThread(nullptr, 0, Listener<DeviceConnection>,
                           reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(device)), 0, nullptr));
  CloseHandle(CreateThread(nullptr, 0, Listener<ControlConnection>,
                           reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(control)), 0, nullptr));

  bool windowed = !headless && CreateEmulatorWindow();
  Trace("HANDSETEMU: device port %d control port %d%s\n", devicePort, controlPort, windowed ? "" : " (no window)");
  Trace("HANDSETEMU: ready\n");
  if (windowed) {
    MSG msg;
    for (;;) {
      // Wakes for the quit event as well as for window messages; a plain GetMessage loop would not
      // notice a quit request from a control client. The inner loop empties the queue, because the
      // wait reports only input that has newly arrived.
      DWORD r = MsgWaitForMultipleObjects(1, &g_quit, FALSE, INFINITE, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0) break;
      bool done = false;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) done = true;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (done) break;
    }
  } else {
    WaitForSingleObject(g_quit, INFINITE);
  }
  Trace("HANDSETEMU: quit\n");
  // Ends the listener and connection threads too; the listeners never return by themselves.
  ExitProcess(0);
}
