// The Win32 half of the peer's API front: the registered messages, the
// discover and attach exchange, and UTF-8 lines as WM_COPYDATA.
#pragma once

#include <windows.h>

#include <string>

#include "peer/api_front.h"

namespace peer {

struct ApiMessages {
  UINT attach = 0, discover = 0;
};

// "SkypeControlAPIAttach" and "SkypeControlAPIDiscover"; false when Windows
// gives no number for either.
bool RegisterApiMessages(ApiMessages* out);

// One line as WM_COPYDATA from `from` to `to`, with its terminating zero;
// false when the window did not answer within `timeoutMs` or is gone.
bool SendLine(HWND from, HWND to, const std::string& text, UINT timeoutMs, LRESULT* result);

// An attach answer to `to`: posted, or sent (with a timeout) for clients
// that must see it before the discover returns.
void SendAttachAnswer(const ApiMessages& api, HWND from, HWND to, long status, bool bySend, UINT timeoutMs);

// The API-available announcement to every top-level window.
void AnnounceApi(const ApiMessages& api, HWND from);

// What a window procedure received from a client: a discover, a command
// line, or something else.
struct ApiInput {
  enum Kind { kNone, kDiscover, kCommand } kind = kNone;
  HWND from = nullptr;
  std::string text;
};
ApiInput ReadApiInput(const ApiMessages& api, UINT message, WPARAM wParam, LPARAM lParam);

// UTF-8 and UTF-16 forms of a text, for trace lines, settings and command
// lines.
std::string Utf8(const std::wstring& text);
std::wstring Utf16(const std::string& text);

// "0x1234" for trace lines.
std::string WindowText(HWND window);

}  // namespace peer
