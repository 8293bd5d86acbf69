/*
 * Carries text lines and attach answers between windows as Win32 messages. RegisterApiMessages has
 * to fill the message numbers before the attach functions or ReadApiInput use them. A window
 * procedure hands its raw message to ReadApiInput, which sorts it and copies out the text, so the
 * result does not depend on the sender's buffer afterwards.
 */
#include "peer/api_front_win.h"

#include <cstdio>

namespace peer {

bool RegisterApiMessages(ApiMessages* out) {
  out->attach = RegisterWindowMessageW(L"SkypeControlAPIAttach");
  out->discover = RegisterWindowMessageW(L"SkypeControlAPIDiscover");
  return out->attach != 0 && out->discover != 0;
}

bool SendLine(HWND from, HWND to, const std::string& text, UINT timeoutMs, LRESULT* result) {
  COPYDATASTRUCT cds;
  cds.dwData = 0;
  // The count includes the terminating zero: "PING" goes out as 5 bytes.
  cds.cbData = static_cast<DWORD>(text.size() + 1);
  cds.lpData = const_cast<char*>(text.c_str());
  DWORD_PTR r = 0;
  LRESULT ok = SendMessageTimeoutW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&cds),
                                   SMTO_NORMAL, timeoutMs, &r);
  *result = static_cast<LRESULT>(r);
  // Zero means a timeout or failure of the call itself; what the receiver's window procedure
  // answered is only in *result.
  return ok != 0;
}

void SendAttachAnswer(const ApiMessages& api, HWND from, HWND to, long status, bool bySend, UINT timeoutMs) {
  if (bySend) {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(to, api.attach, reinterpret_cast<WPARAM>(from), status, SMTO_NORMAL, timeoutMs, &r);
  } else {
    PostMessageW(to, api.attach, reinterpret_cast<WPARAM>(from), status);
  }
}

void AnnounceApi(const ApiMessages& api, HWND from) {
  PostMessageW(HWND_BROADCAST, api.attach, reinterpret_cast<WPARAM>(from), kAttachApiAvailable);
}

ApiInput ReadApiInput(const ApiMessages& api, UINT message, WPARAM wParam, LPARAM lParam) {
  ApiInput in;
  // A discover number that failed to register is 0, which is also WM_NULL; the second test keeps
  // such a message from passing as a discover.
  if (message == api.discover && api.discover != 0) {
    in.kind = ApiInput::kDiscover;
    in.from = reinterpret_cast<HWND>(wParam);
  } else if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds == nullptr) return in;
    in.kind = ApiInput::kCommand;
    in.from = reinterpret_cast<HWND>(wParam);
    in.text = RecordText(static_cast<const char*>(cds->lpData), cds->cbData);
  }
  return in;
}

std::string Utf8(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // With length -1 the count includes the terminating zero: "é" gives 3, so s holds 2 bytes. A
  // failed call gives 0 and so an empty string.
  std::string s(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, s.data(), bytes, nullptr, nullptr);
  return s;
}

std::wstring Utf16(const std::string& text) {
  int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring w(units > 0 ? units - 1 : 0, L'\0');
  if (units > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, w.data(), units);
  return w;
}

std::string WindowText(HWND window) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window)));
  return buf;
}

}  // namespace peer
