// Skype.exe: a stand-in for the Skype desktop client's window-message API,
// for tests and demonstrations under Wine.
//
// It registers the two API messages, answers a discover broadcast with a
// configurable sequence of attach answers, takes commands as UTF-8
// WM_COPYDATA, and sends each reply or notification as its own WM_COPYDATA
// to the client's window from its message loop, after the send that caused
// it has returned (or, in synchronous mode, from inside that send). Scripted
// events come from a line-based TCP control channel on 127.0.0.1. See
// docs/skype-simulator.md.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer/api_front_win.h"
#include "tools/skype_sim/sim_engine.h"

namespace {

constexpr UINT WM_SIM_FLUSH = WM_APP + 1;
constexpr UINT WM_SIM_CONTROL = WM_APP + 2;
constexpr UINT_PTR kFlushTimer = 1;

ULONGLONG NowMs() {
  using namespace std::chrono;
  return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct Pending {
  sim::Action action;
  HWND target = nullptr;  // attach answers: the client that sent discover
  ULONGLONG due = 0;
};

struct ControlRequest {
  std::string line;
  std::promise<std::string> answer;
};

struct Shell {
  sim::Engine* engine = nullptr;
  peer::ApiMessages api;
  HWND apiWindow = nullptr, strangerWindow = nullptr, logWindow = nullptr, logList = nullptr;
  HWND client = nullptr;    // the last window that sent discover
  HWND attached = nullptr;  // the client whose last attach answer was "connected"
  bool sync = false;
  bool attachBySend = false;
  UINT deliverTimeoutMs = 10000;
  std::deque<Pending> queue;
  ULONGLONG lastDue = 0;
  bool flushing = false;
  DWORD hangMs = 0;  // a HANG request to be carried out
  DWORD slowMs = 0;  // a SLOW request for the next command
  int floodCount = 0;  // a FLOOD request for the next command
  std::string floodLine;
  std::vector<std::pair<std::string, long long>> sent;  // delivered lines and the client's result
} S;

void Out(const std::string& line) {
  std::string l = line + "\n";
  std::fwrite(l.data(), 1, l.size(), stdout);
  std::fflush(stdout);
  if (S.logList != nullptr) {
    std::wstring w = peer::Utf16(line);
    if (SendMessageW(S.logList, LB_GETCOUNT, 0, 0) > 400) SendMessageW(S.logList, LB_DELETESTRING, 0, 0);
    LRESULT index = SendMessageW(S.logList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
    SendMessageW(S.logList, LB_SETTOPINDEX, index, 0);
  }
}

std::string Hex(HWND w) { return peer::WindowText(w); }

// One line as WM_COPYDATA from `from` (the shared API front).
bool SendLine(HWND from, HWND to, const std::string& text, UINT timeoutMs, LRESULT* result) {
  return peer::SendLine(from, to, text, timeoutMs, result);
}

void DeliverLine(const std::string& text, UINT timeoutMs) {
  if (S.attached == nullptr) {
    Out("DROP (no attached client): " + text);
    return;
  }
  LRESULT result = 0;
  if (SendLine(S.apiWindow, S.attached, text, timeoutMs, &result)) {
    S.sent.push_back({text, static_cast<long long>(result)});
    Out("OUT: " + text + " -> " + std::to_string(static_cast<long long>(result)));
  } else {
    S.sent.push_back({text, -1});
    Out("OUT-FAILED: " + text);
  }
}

void DeliverAttach(HWND target, long status) {
  if (target == nullptr) return;
  if (status == 0) S.attached = target;
  else if (S.attached == target && (status == 2 || status == 3)) S.attached = nullptr;
  Out("ATTACH: " + std::to_string(status) + " to " + Hex(target));
  peer::SendAttachAnswer(S.api, S.apiWindow, target, status, S.attachBySend, S.deliverTimeoutMs);
}

void Announce() {
  Out("ANNOUNCE: API available");
  peer::AnnounceApi(S.api, S.apiWindow);
}

void Enqueue(const std::vector<sim::Action>& actions, HWND attachTarget) {
  for (const auto& a : actions) {
    if (a.kind == sim::Action::kDetach) {
      // Takes effect in order with the lines before it.
      Pending p;
      p.action = a;
      p.due = S.lastDue;
      S.queue.push_back(p);
      continue;
    }
    ULONGLONG now = NowMs();
    ULONGLONG base = S.lastDue > now ? S.lastDue : now;
    Pending p;
    p.action = a;
    p.target = attachTarget;
    p.due = base + static_cast<ULONGLONG>(a.delayMs);
    S.lastDue = p.due;
    S.queue.push_back(p);
  }
  PostMessageW(S.apiWindow, WM_SIM_FLUSH, 0, 0);
}

// Delivers every queued item that is due. Runs only from the message loop,
// never inside a send, so a reply always reaches the client after the send
// that caused it has returned.
void Flush() {
  if (S.flushing) return;
  S.flushing = true;
  while (!S.queue.empty() && S.queue.front().due <= NowMs()) {
    Pending p = S.queue.front();
    S.queue.pop_front();
    switch (p.action.kind) {
      case sim::Action::kLine: DeliverLine(p.action.text, S.deliverTimeoutMs); break;
      case sim::Action::kAttach: DeliverAttach(p.target, p.action.status); break;
      case sim::Action::kAnnounce: Announce(); break;
      case sim::Action::kDetach:
        Out("DETACH");
        S.attached = nullptr;
        break;
    }
  }
  S.flushing = false;
}

std::string ShellControl(const std::string& line, bool* handled) {
  *handled = true;
  std::string verb = line.substr(0, line.find(' '));
  for (char& c : verb) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
  if (verb == "SYNC") {
    S.sync = rest == "on" || rest == "ON" || rest == "1";
    return std::string("OK ") + (S.sync ? "on" : "off");
  }
  if (verb == "FOREIGN") {
    if (S.client == nullptr) return "ERR no client has sent discover";
    LRESULT result = 0;
    bool ok = SendLine(S.strangerWindow, S.client, rest, S.deliverTimeoutMs, &result);
    Out("FOREIGN: " + rest + " -> " + (ok ? std::to_string(static_cast<long long>(result)) : "failed"));
    return ok ? "OK " + std::to_string(static_cast<long long>(result)) : "ERR send failed";
  }
  if (verb == "SENT") {
    std::string out = "[";
    for (const auto& s : S.sent) {
      if (out.size() > 1) out += ",";
      // Appended piece by piece: `"[" + std::string` draws a false
      // -Wrestrict from GCC 12's string inlining.
      out += '[';
      out += sim::JsonString(s.first);
      out += ',';
      out += std::to_string(s.second);
      out += ']';
    }
    return "OK " + out + "]";
  }
  if (verb == "CLIENT") {
    return "OK {\"client\":" + sim::JsonString(S.client ? Hex(S.client) : "") + ",\"attached\":" +
           (S.attached ? "true" : "false") + ",\"queued\":" + std::to_string(S.queue.size()) + "}";
  }
  if (verb == "FLOOD") {
    // Carried out inside the next command's send (ApiProc), whatever the mode.
    auto space = rest.find(' ');
    int n = std::atoi(rest.substr(0, space).c_str());
    if (n <= 0 || n > 100000 || space == std::string::npos) return "ERR FLOOD takes a count (1..100000) and a line";
    S.floodCount = n;
    S.floodLine = rest.substr(space + 1);
    return "OK " + std::to_string(n);
  }
  if (verb == "HANG") {
    // Taken after the answer has gone out (ApiProc): the window thread then
    // stops pumping messages, as a hung Skype does.
    int ms = std::atoi(rest.c_str());
    if (ms <= 0 || ms > 600000) return "ERR HANG takes 1..600000 ms";
    S.hangMs = static_cast<DWORD>(ms);
    return "OK " + std::to_string(ms);
  }
  if (verb == "SLOW") {
    // A Skype that is busy with a command: it has taken the message and
    // returns from it only after `ms`, so a sender that gives up first is
    // released while the command is still carried out.
    int ms = std::atoi(rest.c_str());
    if (ms <= 0 || ms > 600000) return "ERR SLOW takes 1..600000 ms";
    S.slowMs = static_cast<DWORD>(ms);
    return "OK " + std::to_string(ms);
  }
  if (verb == "QUIT") {
    PostMessageW(S.apiWindow, WM_CLOSE, 0, 0);
    return "OK";
  }
  *handled = false;
  return "";
}

LRESULT CALLBACK ApiProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  peer::ApiInput input = peer::ReadApiInput(S.api, message, wParam, lParam);
  if (input.kind == peer::ApiInput::kDiscover) {
    HWND from = input.from;
    Out("DISCOVER: from " + Hex(from) + " code " + std::to_string(static_cast<long long>(lParam)));
    if (from == nullptr || from == S.apiWindow || !IsWindow(from)) return 0;
    S.client = from;
    Enqueue(S.engine->OnDiscover(), from);
    return 0;
  }
  switch (message) {
    case WM_COPYDATA: {
      if (input.kind != peer::ApiInput::kCommand) return 0;
      HWND from = input.from;
      const std::string& text = input.text;
      if (from == nullptr || from != S.attached) {
        S.engine->OnUnattachedCommand(text);
        Out("CMD-REJECTED (not attached, from " + Hex(from) + "): " + text);
        return 0;
      }
      if (S.slowMs != 0) {
        DWORD ms = S.slowMs;
        S.slowMs = 0;
        Out("SLOW: " + std::to_string(ms) + " ms: " + text);
        Sleep(ms);
        Out("SLOW-END");
      }
      std::vector<sim::Action> actions;
      long result = S.engine->OnCommand(text, &actions);
      Out("CMD: " + text + " -> " + std::to_string(result));
      if (S.floodCount > 0) {
        // Floods the client from inside its send: it holds its lock around
        // the send, so every line finds the lock taken.
        int n = S.floodCount, taken = 0;
        S.floodCount = 0;
        for (int i = 0; i < n; ++i) {
          LRESULT r = 0;
          bool ok = SendLine(S.apiWindow, S.attached, S.floodLine, 2000, &r);
          S.sent.push_back({S.floodLine, ok ? static_cast<long long>(r) : -1});
          if (ok && r != 0) ++taken;
        }
        Out("FLOOD: " + std::to_string(n) + " lines, " + std::to_string(taken) + " taken");
      }
      if (S.sync) {
        // Answer from inside the client's send, while it waits for us.
        std::vector<sim::Action> later;
        for (const auto& a : actions) {
          if (a.kind == sim::Action::kLine && a.delayMs == 0 && later.empty() && S.queue.empty()) {
            Out("SYNC-REPLY: " + a.text);
            DeliverLine(a.text, 2000);
          } else {
            later.push_back(a);
          }
        }
        if (!later.empty()) Enqueue(later, S.client);
      } else if (!actions.empty()) {
        Enqueue(actions, S.client);
      }
      return result;
    }
    case WM_SIM_FLUSH:
    case WM_TIMER:
      Flush();
      return 0;
    case WM_SIM_CONTROL: {
      auto* req = reinterpret_cast<ControlRequest*>(lParam);
      bool handled = false;
      std::string answer = ShellControl(req->line, &handled);
      if (!handled) {
        std::vector<sim::Action> actions;
        answer = S.engine->OnControl(req->line, &actions);
        if (!actions.empty()) Enqueue(actions, S.client);
      }
      Out("CTL: " + req->line + " -> " + (answer.size() > 200 ? answer.substr(0, 200) + "..." : answer));
      req->answer.set_value(answer);
      if (S.hangMs != 0) {
        DWORD ms = S.hangMs;
        S.hangMs = 0;
        Out("HANG: " + std::to_string(ms) + " ms");
        Sleep(ms);
        Out("HANG-END");
      }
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

LRESULT CALLBACK LogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE && S.logList != nullptr) {
    MoveWindow(S.logList, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return 0;
  }
  if (message == WM_CLOSE) {
    PostMessageW(S.apiWindow, WM_CLOSE, 0, 0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// ------------------------------------------------------------ control channel

void ServeConnection(SOCKET s) {
  std::string buffer;
  char chunk[1024];
  while (true) {
    int n = recv(s, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buffer.append(chunk, n);
    std::string::size_type nl;
    while ((nl = buffer.find('\n')) != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      ControlRequest req;
      req.line = line;
      auto future = req.answer.get_future();
      if (!PostMessageW(S.apiWindow, WM_SIM_CONTROL, 0, reinterpret_cast<LPARAM>(&req))) {
        closesocket(s);
        return;
      }
      std::string answer = future.get() + "\n";
      send(s, answer.data(), static_cast<int>(answer.size()), 0);
    }
  }
  closesocket(s);
}

bool StartControl(const std::string& address) {
  std::string host = "127.0.0.1";
  std::string port = address;
  auto colon = address.rfind(':');
  if (colon != std::string::npos) {
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
  }
  if (host != "127.0.0.1" && host != "localhost") {
    Out("ERROR: the control channel listens on 127.0.0.1 only");
    return false;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return false;
  BOOL reuse = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(std::atoi(port.c_str())));
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0) {
    Out("ERROR: cannot listen on 127.0.0.1:" + port);
    closesocket(listener);
    return false;
  }
  int len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  Out("CONTROL PORT " + std::to_string(ntohs(addr.sin_port)));
  std::thread([listener] {
    while (true) {
      SOCKET s = accept(listener, nullptr, nullptr);
      if (s == INVALID_SOCKET) return;
      std::thread(ServeConnection, s).detach();
    }
  }).detach();
  return true;
}


void Usage() {
  std::fputs(
      "Skype.exe [--contacts FILE | --no-contacts] [--control 127.0.0.1:PORT] [--attach SEQ] [--attach-gap MS]\n"
      "          [--attach-send] [--ring-delay MS] [--version V] [--userstatus W] [--connstatus W]\n"
      "          [--first-call-id N] [--sync] [--no-focus] [--answer-case CASE] [--show]\n"
      "SEQ: comma-separated attach answers to each discover: pending, connected, refused,\n"
      "     notavailable, available (0x8001) or numbers; default pending,connected.\n"
      "CASE: the handle's letter case in answers to GET USER h FULLNAME|DISPLAYNAME|ONLINESTATUS|\n"
      "      BUDDYSTATUS: asis (the default), upper, lower or swap.\n",
      stderr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  sim::Options options;
  std::string contactsPath, control;
  bool show = false;
  bool explicitNoContacts = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = peer::Utf8(argv[i]);
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return peer::Utf8(argv[++i]);
    };
    if (a == "--contacts") contactsPath = value();
    else if (a == "--no-contacts") explicitNoContacts = true;
    else if (a == "--control") control = value();
    else if (a == "--attach") {
      if (!sim::ParseAttachSequence(value(), &options.attachSequence)) {
        Usage();
        return 2;
      }
    } else if (a == "--attach-gap") options.attachGapMs = std::atoi(value().c_str());
    else if (a == "--attach-send") S.attachBySend = true;
    else if (a == "--ring-delay") options.ringDelayMs = std::atoi(value().c_str());
    else if (a == "--version") options.version = value();
    else if (a == "--userstatus") options.userStatus = value();
    else if (a == "--connstatus") options.connStatus = value();
    else if (a == "--first-call-id") options.firstCallId = std::atoi(value().c_str());
    else if (a == "--sync") S.sync = true;
    else if (a == "--no-focus") options.emulateFocus = false;
    else if (a == "--answer-case") {
      if (!sim::ParseAnswerCase(value(), &options.answerCase)) {
        Usage();
        return 2;
      }
    }
    else if (a == "--show") show = true;
    else {
      Usage();
      return 2;
    }
  }

  // Started without arguments (by the program's own launcher, say): the
  // contact book beside the executable, the control address from the
  // environment.
  if (contactsPath.empty() && !explicitNoContacts) {
    wchar_t module[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      std::wstring path(module, n);
      path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"contacts.txt";
      if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) contactsPath = peer::Utf8(path.c_str());
    }
  }
  if (control.empty()) {
    wchar_t value[128];
    DWORD n = GetEnvironmentVariableW(L"SKYPE_SIM_CONTROL", value, 128);
    if (n > 0 && n < 128) control = peer::Utf8(value);
  }

  sim::Engine engine(options);
  S.engine = &engine;
  if (!contactsPath.empty()) {
    std::vector<sim::Contact> contacts;
    std::string error;
    if (!sim::LoadContactBook(contactsPath, &contacts, &error)) {
      Out("ERROR: contact book: " + error);
      return 1;
    }
    Out("CONTACTS " + std::to_string(contacts.size()));
    engine.SetContacts(std::move(contacts));
  }

  if (!peer::RegisterApiMessages(&S.api)) return 1;

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW api = {};
  api.lpfnWndProc = ApiProc;
  api.hInstance = instance;
  api.lpszClassName = L"tSkypeSimulatorAPI";
  RegisterClassW(&api);
  WNDCLASSW stranger = {};
  stranger.lpfnWndProc = DefWindowProcW;
  stranger.hInstance = instance;
  stranger.lpszClassName = L"tSkypeSimulatorStranger";
  RegisterClassW(&stranger);

  S.apiWindow = CreateWindowExW(0, api.lpszClassName, L"Skype API simulator", WS_OVERLAPPED, 0, 0, 64, 64,
                                nullptr, nullptr, instance, nullptr);
  S.strangerWindow = CreateWindowExW(0, stranger.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 64, 64, nullptr,
                                     nullptr, instance, nullptr);
  if (S.apiWindow == nullptr || S.strangerWindow == nullptr) {
    Out("ERROR: cannot create the API window (is there a display?)");
    return 1;
  }
  if (show) {
    WNDCLASSW log = {};
    log.lpfnWndProc = LogProc;
    log.hInstance = instance;
    log.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    log.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    log.lpszClassName = L"tSkypeSimulatorLog";
    RegisterClassW(&log);
    S.logWindow = CreateWindowExW(0, log.lpszClassName, L"Skype simulator", WS_OVERLAPPEDWINDOW, 520, 20, 460,
                                  320, nullptr, nullptr, instance, nullptr);
    S.logList = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0,
                                0, 460, 320, S.logWindow, nullptr, instance, nullptr);
    ShowWindow(S.logWindow, SW_SHOWNOACTIVATE);
  }
  SetTimer(S.apiWindow, kFlushTimer, 10, nullptr);
  if (!control.empty() && !StartControl(control)) return 1;
  // As Skype does once it runs: a client that started first (and whose
  // discover found no window) discovers again. Before READY, so that whoever
  // waits for READY knows the announcement has gone out.
  for (const auto& a : engine.OnStart()) {
    if (a.kind == sim::Action::kAnnounce) Announce();
  }
  Out("READY api=" + Hex(S.apiWindow));

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  Out("EXIT");
  Sleep(100);
  return 0;
}
