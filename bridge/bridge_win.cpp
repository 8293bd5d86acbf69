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
//
// Every trace line, and the output of a baresip the bridge started (read
// from its pipe), also goes to %LOCALAPPDATA%\Tavelink\TavelinkSipBridge.log,
// the SIP password redacted. The INI is read again when it changes; the
// account's password is taken from its DPAPI form here and goes to baresip
// only over ctrl_tcp.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wincrypt.h>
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

#include "bridge/baresip_config_win.h"
#include "bridge/bridge.h"
#include "bridge/file_watch.h"
#include "bridge/log_file.h"
#include "bridge/redact.h"
#include "bridge/settings.h"
#include "bridge/supervisor.h"
#include "peer/api_front_win.h"

namespace {

constexpr UINT WM_BRIDGE_FLUSH = WM_APP + 1;
constexpr UINT WM_BRIDGE_CONNECTED = WM_APP + 2;
constexpr UINT WM_BRIDGE_BYTES = WM_APP + 3;  // lParam: std::string* (owned by the receiver)
constexpr UINT WM_BRIDGE_LOST = WM_APP + 4;   // lParam: std::string* reason
constexpr UINT WM_BRIDGE_OUTPUT = WM_APP + 5;  // lParam: std::string* a line of the child's output
constexpr UINT WM_BRIDGE_EXITED = WM_APP + 6;  // wParam: ms it ran; lParam: std::string* file name
constexpr UINT WM_BRIDGE_NOSTART = WM_APP + 7; // lParam: std::string* file name
constexpr UINT WM_BRIDGE_STARTED = WM_APP + 8;
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kDeliverTimeoutMs = 5000;

// The steady clock does not jump when the system time is set, so differences between two values
// are meaningful. The values are no time of day.
std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The log file, on wide paths (a user name need not be ASCII).
class WinLogFiles : public bridge::LogFiles {
 public:
  explicit WinLogFiles(std::wstring path) : path_(std::move(path)) {}
  ~WinLogFiles() override { Close(); }
  std::uint64_t Size() override {
    LARGE_INTEGER n = {};
    return Open() && GetFileSizeEx(file_, &n) ? static_cast<std::uint64_t>(n.QuadPart) : 0;
  }
  bool Append(const std::string& bytes) override {
    DWORD done = 0;
    return Open() && WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
           done == bytes.size();
  }
  void Rotate() override {
    Close();
    MoveFileExW(path_.c_str(), (path_ + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
  }

 private:
  bool Open() {
    // Not inherited (no security attributes): baresip gets only its pipe.
    if (file_ == INVALID_HANDLE_VALUE)
      file_ = CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file_ != INVALID_HANDLE_VALUE;
  }
  void Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
  std::wstring path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Lines come from the window thread and from the child's watcher and pipe
// threads.
std::mutex gOutMutex;
std::unique_ptr<WinLogFiles> gLogFiles;
std::unique_ptr<bridge::RotatingLog> gLog;
std::string gSecret;

std::string Stamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

void Out(const std::string& line) {
  std::lock_guard<std::mutex> lock(gOutMutex);
  std::string l = bridge::Redact(line, gSecret) + "\n";
  std::fwrite(l.data(), 1, l.size(), stdout);
  std::fflush(stdout);
  if (gLog) gLog->Write(Stamp(), line);
}

void SetSecret(const std::string& secret) {
  std::lock_guard<std::mutex> lock(gOutMutex);
  gSecret = secret;
  if (gLog) gLog->SetSecret(secret);
}

// %LOCALAPPDATA%\Tavelink\TavelinkSipBridge.log, the folder made if need be.
void OpenLog() {
  wchar_t folder[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    Out("LOG: no LOCALAPPDATA, no log file");
    return;
  }
  std::wstring dir = std::wstring(folder) + L"\\Tavelink";
  CreateDirectoryW(dir.c_str(), nullptr);
  std::wstring path = dir + L"\\TavelinkSipBridge.log";
  {
    std::lock_guard<std::mutex> lock(gOutMutex);
    gLogFiles = std::make_unique<WinLogFiles>(path);
    gLog = std::make_unique<bridge::RotatingLog>(gLogFiles.get());
    gLog->SetSecret(gSecret);
  }
  Out("LOG: " + peer::Utf8(path));
}

// ------------------------------------------------------------ the network

// The connection to baresip. The network thread connects and reads; the
// window thread writes and, when the stream is broken, shuts it down.
class Link {
 public:
  Link(std::string address, int port, HWND window) : address_(std::move(address)), port_(port), window_(window) {}

  // Run never returns, so the thread lasts until the process exits.
  void Start() {
    std::thread([this] { Run(); }).detach();
  }

  // Called on the window thread. The lock is held for the whole frame, so Run cannot withdraw and
  // close the socket halfway. Without a connection the frame is discarded, not kept for the next
  // one.
  void Write(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ == INVALID_SOCKET) return;
    std::size_t done = 0;
    // send may take only part of the data: if it takes 60 bytes of 100, the next round starts at
    // offset 60 with 40 left.
    while (done < bytes.size()) {
      int n = send(socket_, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }

  // Only shuts the socket down, which makes the recv in Run return; Run then closes it. Closing it
  // here would free the handle while recv is still using it.
  void Drop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
  }

 private:
  // One round of the outer loop is one connection: connect, publish the socket, read until it
  // ends, withdraw the socket, report the loss, pause.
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
        // The socket is published before the connected message is posted, so that frames the brain
        // sends in answer to that message find it.
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = s;
      }
      PostMessageW(window_, WM_BRIDGE_CONNECTED, 0, 0);
      char chunk[4096];
      std::string why = "closed by baresip";
      while (true) {
        // Zero means the peer closed in an orderly way and keeps the default reason. A negative
        // result is an error, whose code must be fetched before another socket call replaces it.
        int n = recv(s, chunk, sizeof chunk, 0);
        if (n == 0) break;
        if (n < 0) {
          why = "receive failed (" + std::to_string(WSAGetLastError()) + ")";
          break;
        }
        // The chunk buffer is reused by the next recv, so each piece travels in a string of its
        // own. TCP keeps no message boundaries: a piece may end in the middle of a netstring or
        // hold several.
        PostMessageW(window_, WM_BRIDGE_BYTES, 0, reinterpret_cast<LPARAM>(new std::string(chunk, n)));
      }
      {
        // The socket is withdrawn under the lock before it is closed, so Write and Drop cannot
        // touch a closed handle.
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = INVALID_SOCKET;
      }
      closesocket(s);
      PostMessageW(window_, WM_BRIDGE_LOST, 0, reinterpret_cast<LPARAM>(new std::string(why)));
      // Pausing after a loss too keeps a peer that accepts and closes at once from causing a tight
      // loop.
      Sleep(backoff.Next());
    }
  }

  SOCKET Connect() {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(address_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0) return INVALID_SOCKET;
    // Not inherited: a started baresip must not hold the bridge's connection open.
    SOCKET s = WSASocketW(found->ai_family, found->ai_socktype, found->ai_protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
      s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
      if (s != INVALID_SOCKET) SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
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

  // Posts one flush per line, but the first flush empties the whole outbox; the later ones then
  // find nothing to do.
  void ToClient(const std::string& line) override {
    outbox.push_back(line);
    PostMessageW(apiWindow, WM_BRIDGE_FLUSH, 0, 0);
  }
  void ToBaresip(const std::string& frame) override {
    if (link) link->Write(frame);
  }
  // Windows may refuse to give the foreground to a background process, so the trace reports the
  // foreground and focus actually obtained.
  void ShowContacts() override {
    ShowWindow(contactsWindow, SW_SHOWNORMAL);
    SetForegroundWindow(contactsWindow);
    SetFocus(contactsWindow);
    Out(std::string("CONTACTS-WINDOW: shown foreground=") + (GetForegroundWindow() == contactsWindow ? "1" : "0") +
        " focus=" + (GetFocus() == contactsWindow ? "1" : "0"));
  }
  // Redraws the whole window, since a changed list can move every row. A selection of -1 means
  // none; any other value is used directly as an index, so the brain must keep it within the list.
  void ContactsChanged() override {
    InvalidateRect(contactsWindow, nullptr, TRUE);
    int i = brain ? brain->selected() : -1;
    if (i >= 0) Out("CONTACTS-WINDOW: selected " + brain->contacts()[static_cast<std::size_t>(i)].handle);
  }
  void Trace(const std::string& line) override { Out(line); }

  // Each line leaves the outbox before it is sent, so lines queued during a send simply join the
  // end and go out in the same loop. A line without a client, or one whose send fails, is not
  // tried again.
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

// Returns the folder with its trailing separator: C:\Tools\x.exe gives C:\Tools\. If the path
// fills the buffer it counts as cut off and becomes empty; find_last_of then gives npos, npos + 1
// wraps to 0, and the result is empty, which makes the ini path relative to the current directory.
std::wstring ExeFolder() {
  wchar_t module[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path(module, n < MAX_PATH ? n : 0);
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}


// The account's password from its DPAPI form (this user's, no UI); empty
// when there is none or it cannot be read (another user's, say).
std::string UnprotectPassword(const std::string& base64) {
  if (base64.empty()) return "";
  DWORD size = 0;
  if (!CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, nullptr, &size,
                            nullptr, nullptr)) {
    Out("ACCOUNT: PasswordDpapi is not base64");
    return "";
  }
  std::string blob(size, '\0');
  CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64,
                       reinterpret_cast<BYTE*>(blob.data()), &size, nullptr, nullptr);
  DATA_BLOB in = {size, reinterpret_cast<BYTE*>(blob.data())}, out = {};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    Out("ACCOUNT: the password cannot be unprotected (error " + std::to_string(GetLastError()) +
        "): another user's, or from another machine");
    return "";
  }
  std::string password(reinterpret_cast<const char*>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return password;
}

bridge::FileStamp StampOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  bridge::FileStamp s;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return s;
  s.exists = true;
  s.time = (static_cast<std::uint64_t>(a.ftLastWriteTime.dwHighDateTime) << 32) | a.ftLastWriteTime.dwLowDateTime;
  s.size = (static_cast<std::uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
  return s;
}

bridge::Settings LoadSettings(const std::wstring& path) {
  std::string text;
  if (!bridge::ReadFileText(path, &text)) Out("SETTINGS: no " + peer::Utf8(path) + ", the defaults");
  bridge::Settings settings = bridge::ParseSettings(text);
  for (const auto& p : settings.problems) Out("SETTINGS: " + p);
  // A handset plugged in since the installation is found by its name too.
  bridge::AddPresentHandset(&settings);
  settings.account.password = UnprotectPassword(settings.account.passwordDpapi);
  SetSecret(settings.account.password);
  std::string aor = settings.account.address;
  Out("SETTINGS: account \"" + aor + "\"" + (settings.account.password.empty() ? ", no password" : ", a password") +
      ", transport " + settings.account.transport);
  return settings;
}

// A relative Start or Config is taken beside the bridge's own executable.
std::string Beside(const std::string& path) {
  bool absolute = path.size() >= 2 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\'));
  if (path.empty() || absolute || path[0] == '\\' || path[0] == '/') return path;
  return peer::Utf8(ExeFolder()) + path;
}

struct IniWatch {
  std::wstring path;
  std::unique_ptr<bridge::FileWatch> watch;
} gIni;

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
    case WM_BRIDGE_OUTPUT: {
      std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
      S.brain->OnBaresipOutput(*line);
      return 0;
    }
    case WM_BRIDGE_EXITED: {
      std::unique_ptr<std::string> name(reinterpret_cast<std::string*>(lParam));
      S.brain->OnBaresipExited(*name, static_cast<std::uint64_t>(wParam));
      return 0;
    }
    case WM_BRIDGE_STARTED:
      S.brain->OnBaresipStarted();
      return 0;
    case WM_BRIDGE_NOSTART: {
      std::unique_ptr<std::string> name(reinterpret_cast<std::string*>(lParam));
      S.brain->OnBaresipNotStarted(*name);
      return 0;
    }
    case WM_TIMER: {
      std::uint64_t now = NowMs();
      if (gIni.watch && gIni.watch->Due(now) && gIni.watch->Look(StampOf(gIni.path), now)) {
        Out("SETTINGS: " + peer::Utf8(gIni.path) + " changed, read again");
        S.brain->OnSettings(LoadSettings(gIni.path), now);
      }
      S.brain->OnTick(now);
      return 0;
    }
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
      // Only printable ASCII reaches the search. Backspace (8), Enter (13) and Escape (27) also
      // arrive as WM_CHAR and would otherwise be added to the typed text.
      if (wParam >= 0x20 && wParam < 0x7f) S.brain->OnTyped(static_cast<char>(wParam), NowMs());
      return 0;
    case WM_KEYDOWN:
      Out("CONTACTS-WINDOW: key " + std::to_string(static_cast<unsigned>(wParam)));
      // The arrow keys produce no WM_CHAR, so they are handled as key presses.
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
        // Row i covers i * 20 to (i + 1) * 20 pixels, so the third contact (i = 2) is drawn from
        // 40 to 60.
        RECT r = {0, static_cast<LONG>(i) * row, client.right, static_cast<LONG>(i + 1) * row};
        bool selected = static_cast<int>(i) == S.brain->selected();
        if (selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        std::wstring text = peer::Utf16(contacts[i].shown() + "   (" + contacts[i].status + ")");
        // Indented only after the fill, so the highlight spans the full width. DT_NOPREFIX below
        // keeps an ampersand in a name from turning into an underline.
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

// A baresip the bridge starts itself runs in a job that closes with the
// bridge, so that exit ends what it started. Its stdout and stderr come
// through a pipe to the log, line by line, and to the brain, which reads
// faults from them (a port taken, no sound device).
struct Child {
  HANDLE job = nullptr, process = nullptr;
  HANDLE readDone = nullptr;  // set when the output of the last start is all read
  std::wstring commandLine;
  std::string fileName;  // for the state line: "baresip.exe"
  HWND window = nullptr;  // where its lines and its end are posted
  std::atomic<bool> stopping{false};

  bool Start() {
    if (job == nullptr) {
      job = CreateJobObjectW(nullptr, nullptr);
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
    // Inherited: these two, and what else the bridge holds inheritable (its
    // sockets and log file are not).
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
    PROCESS_INFORMATION pi = {};
    std::wstring line = commandLine;
    BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                  &si, &pi);
    DWORD error = GetLastError();
    CloseHandle(writeEnd);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
      CloseHandle(readEnd);
      SetLastError(error);
      return false;
    }
    if (job) AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    process = pi.hProcess;
    Out("BARESIP-STARTED: pid " + std::to_string(pi.dwProcessId));
    PostMessageW(window, WM_BRIDGE_STARTED, 0, 0);
    if (readDone == nullptr) readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(readDone);
    std::thread([this, readEnd] {
      Read(readEnd);
      SetEvent(readDone);
    }).detach();
    return true;
  }

  // The child's output until its last writer is gone.
  void Read(HANDLE pipe) {
    std::string pending;
    char chunk[4096];
    DWORD n = 0;
    auto line = [&](std::string l) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      Out("BARESIP-OUT: " + l);
      PostMessageW(window, WM_BRIDGE_OUTPUT, 0, reinterpret_cast<LPARAM>(new std::string(l)));
    };
    while (ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) && n > 0) {
      pending.append(chunk, n);
      for (std::size_t nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
        line(pending.substr(0, nl));
        pending.erase(0, nl + 1);
      }
      // A line without its end is not held for ever.
      if (pending.size() > bridge::RotatingLog::kMaxLine) {
        line(pending);
        pending.clear();
      }
    }
    if (!pending.empty()) line(pending);
    CloseHandle(pipe);
  }

  // Watches the child from its own thread and starts it again after a
  // growing pause when it ends.
  void Watch() {
    std::thread([this] {
      bridge::Backoff backoff(500, 8000);
      while (!stopping) {
        if (process == nullptr && !Start()) {
          Out("BARESIP-START-FAILED: " + std::to_string(GetLastError()));
          PostMessageW(window, WM_BRIDGE_NOSTART, 0, reinterpret_cast<LPARAM>(new std::string(fileName)));
          Sleep(backoff.Next());
          continue;
        }
        DWORD startedAt = GetTickCount();
        WaitForSingleObject(process, INFINITE);
        DWORD ran = GetTickCount() - startedAt;
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        process = nullptr;
        // Its last lines first (they say why it ended), then its end; a
        // grandchild holding the pipe open is not waited for long.
        if (readDone) WaitForSingleObject(readDone, 2000);
        Out("BARESIP-EXITED: " + std::to_string(code));
        if (!stopping)
          PostMessageW(window, WM_BRIDGE_EXITED, static_cast<WPARAM>(ran),
                       reinterpret_cast<LPARAM>(new std::string(fileName)));
        Sleep(backoff.Next());
      }
    }).detach();
  }

  void Stop() {
    // Set before the process is ended, so the watcher, woken by that end, leaves its loop instead
    // of starting baresip again.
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
  // The installer's step: baresip's configuration for the shipped baresip.
  for (int i = 1; i < argc; ++i)
    if (std::wstring(argv[i]) == L"--write-baresip-config") return bridge::WriteBaresipConfigCommand(argc, argv, iniPath);

  // One bridge at a time: a second one would answer the same discover.
  HANDLE once = CreateMutexW(nullptr, TRUE, L"Local\\TavelinkSipBridge");
  if (once == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    Out("ERROR: a bridge runs already");
    return 1;
  }

  OpenLog();
  gIni.path = iniPath;
  gIni.watch = std::make_unique<bridge::FileWatch>(StampOf(iniPath));
  bridge::Settings settings = LoadSettings(iniPath);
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
  child.window = S.apiWindow;
  if (!settings.startPath.empty()) {
    std::string start = Beside(settings.startPath);
    child.fileName = start.substr(start.find_last_of("\\/") + 1);
    child.commandLine = peer::Utf16(bridge::BaresipCommandLine(start, Beside(settings.startConfig)));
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
