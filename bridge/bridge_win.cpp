// TavelinkSipBridge.exe: the Windows shell of the SIP bridge.
//
// The API window takes Tavelink's discover and commands (peer/, the shared
// API front) and hands them to the brain (bridge.h); a network thread keeps
// a connection to baresip's ctrl_tcp, connecting again with a growing pause
// while baresip is away; the contacts window is what "focus" and "open
// contacts" bring forward, so that the keys the handset types for its
// search land in the bridge and nowhere else. Every line the brain sends to
// Tavelink is delivered from the message loop, after the send that caused
// it has returned.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/bridge.h"
#include "bridge/settings.h"
#include "bridge/supervisor.h"
#include "peer/api_front_win.h"

namespace {

constexpr UINT WM_BRIDGE_FLUSH = WM_APP + 1;
constexpr UINT WM_BRIDGE_CONNECTED = WM_APP + 2;
constexpr UINT WM_BRIDGE_BYTES = WM_APP + 3;  // lParam: std::string* (owned by the receiver)
constexpr UINT WM_BRIDGE_LOST = WM_APP + 4;   // lParam: std::string* reason
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kDeliverTimeoutMs = 5000;

std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Out(const std::string& line) {
  std::string l = line + "\n";
  std::fwrite(l.data(), 1, l.size(), stdout);
  std::fflush(stdout);
}

// ------------------------------------------------------------ the network

// The connection to baresip. The network thread connects and reads; the
// window thread writes and, when the stream is broken, shuts it down.
class Link {
 public:
  Link(std::string address, int port, HWND window) : address_(std::move(address)), port_(port), window_(window) {}

  void Start() {
    std::thread([this] { Run(); }).detach();
  }

  void Write(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ == INVALID_SOCKET) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
      int n = send(socket_, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }

  void Drop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
  }

 private:
  void Run() {
    bridge::Backoff backoff(200, 3200);
    while (true) {
      SOCKET s = Connect();
      if (s == INVALID_SOCKET) {
        Sleep(backoff.Next());
        continue;
      }
      backoff.Reset();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = s;
      }
      PostMessageW(window_, WM_BRIDGE_CONNECTED, 0, 0);
      char chunk[4096];
      std::string why = "closed by baresip";
      while (true) {
        int n = recv(s, chunk, sizeof chunk, 0);
        if (n == 0) break;
        if (n < 0) {
          why = "receive failed (" + std::to_string(WSAGetLastError()) + ")";
          break;
        }
        PostMessageW(window_, WM_BRIDGE_BYTES, 0, reinterpret_cast<LPARAM>(new std::string(chunk, n)));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = INVALID_SOCKET;
      }
      closesocket(s);
      PostMessageW(window_, WM_BRIDGE_LOST, 0, reinterpret_cast<LPARAM>(new std::string(why)));
      Sleep(backoff.Next());
    }
  }

  SOCKET Connect() {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0) return INVALID_SOCKET;
    SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (s != INVALID_SOCKET && connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
      closesocket(s);
      s = INVALID_SOCKET;
    }
    freeaddrinfo(found);
    return s;
  }

  std::string address_;
  int port_;
  HWND window_;
  std::mutex mutex_;
  SOCKET socket_ = INVALID_SOCKET;
};

// ------------------------------------------------------------ the shell

struct Shell : bridge::BridgeSink {
  peer::ApiMessages api;
  HWND apiWindow = nullptr, contactsWindow = nullptr;
  HWND attached = nullptr;  // the client the last "connected" answer went to
  bridge::Bridge* brain = nullptr;
  Link* link = nullptr;
  std::deque<std::string> outbox;
  HFONT font = nullptr;

  void ToClient(const std::string& line) override {
    outbox.push_back(line);
    PostMessageW(apiWindow, WM_BRIDGE_FLUSH, 0, 0);
  }
  void ToBaresip(const std::string& frame) override {
    if (link) link->Write(frame);
  }
  void ShowContacts() override {
    ShowWindow(contactsWindow, SW_SHOWNORMAL);
    SetForegroundWindow(contactsWindow);
    SetFocus(contactsWindow);
    Out(std::string("CONTACTS-WINDOW: shown foreground=") + (GetForegroundWindow() == contactsWindow ? "1" : "0") +
        " focus=" + (GetFocus() == contactsWindow ? "1" : "0"));
  }
  void ContactsChanged() override {
    InvalidateRect(contactsWindow, nullptr, TRUE);
    int i = brain ? brain->selected() : -1;
    if (i >= 0) Out("CONTACTS-WINDOW: selected " + brain->contacts()[static_cast<std::size_t>(i)].handle);
  }
  void Trace(const std::string& line) override { Out(line); }

  void Flush() {
    while (!outbox.empty()) {
      std::string line = outbox.front();
      outbox.pop_front();
      if (attached == nullptr) {
        Out("DROP (no attached client): " + line);
        continue;
      }
      LRESULT result = 0;
      if (peer::SendLine(apiWindow, attached, line, kDeliverTimeoutMs, &result)) Out("OUT: " + line);
      else Out("OUT-FAILED: " + line);
    }
  }
} S;

LRESULT CALLBACK ApiProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  peer::ApiInput input = peer::ReadApiInput(S.api, message, wParam, lParam);
  if (input.kind == peer::ApiInput::kDiscover) {
    Out("DISCOVER: from " + peer::WindowText(input.from));
    if (input.from == nullptr || input.from == window || !IsWindow(input.from)) return 0;
    S.attached = input.from;
    peer::SendAttachAnswer(S.api, window, input.from, peer::kAttachSuccess, false, 0);
    Out("ATTACH: 0 to " + peer::WindowText(input.from));
    // The state follows the answer, as Skype pushes its status on attach.
    S.brain->OnAttached();
    return 0;
  }
  switch (message) {
    case WM_COPYDATA:
      if (input.kind != peer::ApiInput::kCommand) return 0;
      if (input.from == nullptr || input.from != S.attached) {
        Out("CMD-REJECTED (not attached, from " + peer::WindowText(input.from) + ")");
        return 0;
      }
      Out("CMD: " + input.text);
      return S.brain->OnCommand(input.text, NowMs());
    case WM_BRIDGE_FLUSH:
      S.Flush();
      return 0;
    case WM_BRIDGE_CONNECTED:
      S.brain->OnConnected(NowMs());
      return 0;
    case WM_BRIDGE_BYTES: {
      std::unique_ptr<std::string> bytes(reinterpret_cast<std::string*>(lParam));
      if (!S.brain->OnBytes(bytes->data(), bytes->size(), NowMs())) {
        // A broken stream: the calls end as baresip's loss does, and the
        // network thread connects again.
        S.brain->OnDisconnected("broken stream", NowMs());
        S.link->Drop();
      }
      return 0;
    }
    case WM_BRIDGE_LOST: {
      std::unique_ptr<std::string> why(reinterpret_cast<std::string*>(lParam));
      S.brain->OnDisconnected(*why, NowMs());
      return 0;
    }
    case WM_TIMER:
      S.brain->OnTick(NowMs());
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The contacts window: the list baresip gives, the selection highlighted.
LRESULT CALLBACK ContactsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR:
      Out("CONTACTS-WINDOW: char " + std::to_string(static_cast<unsigned>(wParam)));
      if (wParam >= 0x20 && wParam < 0x7f) S.brain->OnTyped(static_cast<char>(wParam), NowMs());
      return 0;
    case WM_KEYDOWN:
      Out("CONTACTS-WINDOW: key " + std::to_string(static_cast<unsigned>(wParam)));
      if (wParam == VK_UP) S.brain->OnStep(-1);
      else if (wParam == VK_DOWN) S.brain->OnStep(+1);
      else if (wParam == VK_ESCAPE) ShowWindow(window, SW_HIDE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      SelectObject(dc, S.font ? S.font : GetStockObject(DEFAULT_GUI_FONT));
      SetBkMode(dc, TRANSPARENT);
      RECT client;
      GetClientRect(window, &client);
      const auto& contacts = S.brain->contacts();
      int row = 20;
      for (std::size_t i = 0; i < contacts.size(); ++i) {
        RECT r = {0, static_cast<LONG>(i) * row, client.right, static_cast<LONG>(i + 1) * row};
        bool selected = static_cast<int>(i) == S.brain->selected();
        if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        std::wstring text = peer::Utf16(contacts[i].shown() + "   (" + contacts[i].status + ")");
        r.left += 6;
        DrawTextW(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);  // the list stays for the next "focus"
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

std::wstring ExeFolder() {
  wchar_t module[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path(module, n < MAX_PATH ? n : 0);
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

bool ReadFileText(const std::wstring& path, std::string* out) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(f, chunk, sizeof chunk, &n, nullptr) && n > 0 && out->size() < 1024 * 1024) out->append(chunk, n);
  CloseHandle(f);
  return true;
}

// A baresip the bridge starts itself runs in a job that closes with the
// bridge, so that exit ends what it started.
struct Child {
  HANDLE job = nullptr, process = nullptr;
  std::wstring commandLine;
  std::atomic<bool> stopping{false};

  bool Start() {
    if (job == nullptr) {
      job = CreateJobObjectW(nullptr, nullptr);
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                        nullptr, nullptr, &si, &pi))
      return false;
    if (job) AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    process = pi.hProcess;
    Out("BARESIP-STARTED: pid " + std::to_string(pi.dwProcessId));
    return true;
  }

  // Watches the child from its own thread and starts it again after a
  // growing pause when it ends.
  void Watch() {
    std::thread([this] {
      bridge::Backoff backoff(500, 8000);
      while (!stopping) {
        if (process == nullptr && !Start()) {
          Out("BARESIP-START-FAILED: " + std::to_string(GetLastError()));
          Sleep(backoff.Next());
          continue;
        }
        WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        process = nullptr;
        Out("BARESIP-EXITED: " + std::to_string(code));
        Sleep(backoff.Next());
      }
    }).detach();
  }

  void Stop() {
    stopping = true;
    if (process) TerminateProcess(process, 0);
    if (job) CloseHandle(job);
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  std::wstring iniPath = ExeFolder() + L"TavelinkSipBridge.ini";
  for (int i = 1; i + 1 < argc; ++i)
    if (std::wstring(argv[i]) == L"--ini") iniPath = argv[++i];

  // One bridge at a time: a second one would answer the same discover.
  HANDLE once = CreateMutexW(nullptr, TRUE, L"Local\\TavelinkSipBridge");
  if (once == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    Out("ERROR: a bridge runs already");
    return 1;
  }

  std::string text;
  if (!ReadFileText(iniPath, &text)) Out("SETTINGS: no " + peer::Utf8(iniPath) + ", the defaults");
  bridge::Settings settings = bridge::ParseSettings(text);
  for (const auto& p : settings.problems) Out("SETTINGS: " + p);
  if (settings.address != "127.0.0.1" && settings.address != "localhost")
    Out("SETTINGS: baresip at " + settings.address + ": ctrl_tcp has no authentication, keep it on 127.0.0.1");
  Out("SETTINGS: baresip " + settings.address + ":" + std::to_string(settings.port) + ", domain \"" +
      settings.domain + "\"");

  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  if (!peer::RegisterApiMessages(&S.api)) return 1;

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW api = {};
  api.lpfnWndProc = ApiProc;
  api.hInstance = instance;
  api.lpszClassName = L"tTavelinkSipBridgeAPI";
  RegisterClassW(&api);
  WNDCLASSW list = {};
  list.lpfnWndProc = ContactsProc;
  list.hInstance = instance;
  list.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  list.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  list.lpszClassName = L"tTavelinkSipBridgeContacts";
  RegisterClassW(&list);
  S.apiWindow = CreateWindowExW(0, api.lpszClassName, L"Tavelink SIP bridge", WS_OVERLAPPED, 0, 0, 64, 64, nullptr,
                                nullptr, instance, nullptr);
  S.contactsWindow = CreateWindowExW(0, list.lpszClassName, L"Contacts - Tavelink SIP bridge",
                                     WS_OVERLAPPEDWINDOW, 40, 40, 320, 360, nullptr, nullptr, instance, nullptr);
  if (S.apiWindow == nullptr || S.contactsWindow == nullptr) {
    Out("ERROR: cannot create the bridge's windows (is there a display?)");
    return 1;
  }

  bridge::Bridge brain(settings, &S);
  S.brain = &brain;
  Child child;
  if (!settings.startPath.empty()) {
    child.commandLine = peer::Utf16(bridge::BaresipCommandLine(settings.startPath, settings.startConfig));
    if (child.commandLine.empty()) Out("SETTINGS: the baresip path or folder holds a quote, not started");
    else child.Watch();
  }
  Link link(settings.address, settings.port, S.apiWindow);
  S.link = &link;
  link.Start();
  SetTimer(S.apiWindow, kTickTimer, 100, nullptr);
  // A client that started first discovers again on this announcement.
  peer::AnnounceApi(S.api, S.apiWindow);
  Out("READY api=" + peer::WindowText(S.apiWindow));

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  child.Stop();
  Out("EXIT");
  return 0;
}
