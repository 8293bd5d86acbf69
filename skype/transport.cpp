// The portable half of the Skype transport: the rules of sending a command,
// of the attach answer and of receiving a WM_COPYDATA record.
//
// Texts travel as UTF-8 on the wire and live as UTF-16 everywhere else. Every
// buffer on this path has a fixed size (transport.h); text that does not fit
// is cut at a character boundary, never past the buffer, and the cut text is
// handled like any other (docs/skype-input-limits.md lists every limit).
#include "skype/transport.h"

#include <climits>
#include <cstring>

#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "skype/commands.h"
#include "skype/notifications.h"
#include "skype/skype_state.h"
#include "ui/ui_state.h"

namespace tl {
namespace {

// Encodes `text` as UTF-8 into `out` of `capacity` bytes, terminator included.
// Stops before a character that would not fit whole, so the result is always
// valid UTF-8. Unpaired surrogates become U+FFFD, as code page 65001 does.
std::size_t EncodeUtf8(const char16_t* text, char* out, std::size_t capacity) {
  std::size_t n = 0;
  for (std::size_t i = 0; text[i]; ++i) {
    std::uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    unsigned char bytes[4];
    std::size_t len;
    if (cp < 0x80) {
      bytes[0] = static_cast<unsigned char>(cp), len = 1;
    } else if (cp < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len = 2;
    } else if (cp < 0x10000) {
      bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len = 3;
    } else {
      bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len = 4;
    }
    if (n + len + 1 > capacity) break;
    std::memcpy(out + n, bytes, len);
    n += len;
  }
  out[n] = 0;
  return n;
}

}  // namespace

std::intptr_t SendCommand(const char16_t* text) {
  WindowHandle skype = Api.SkypeWindow;
  if (skype == 0) return 0;
  if (text == nullptr) text = u"";

  char utf8[kSendBytes];
  std::size_t length = EncodeUtf8(text, utf8, sizeof utf8);
  std::uint32_t cbData = static_cast<std::uint32_t>(length + 1);

  Trace("SENDMESSAGE: %s\n", utf8);
  if (cbData == 1) return 1;
  if (Sys.skype == nullptr) return 0;

  std::intptr_t result = Sys.skype->SendCopyData(skype, Api.ApiWindow, utf8, cbData);
  if (result == 0) Api.SkypeWindow = 0;  // the link is gone until Skype attaches again
  return result;
}

void BroadcastDiscover(std::intptr_t code) {
  if (Sys.events) Sys.events->Broadcast(Api.DiscoverMessage, Api.ApiWindow, code);
}

std::intptr_t HandleAttachAnswer(WindowHandle skypeWindow, std::intptr_t status, bool* refused) {
  if (refused) *refused = false;
  switch (status) {
    case ATTACH_SUCCESS:
      Trace("!!! Connected; to terminate issue #disconnect\n");
      Api.SkypeWindow = skypeWindow;
      SendProtocol();
      break;
    case ATTACH_PENDING:
      Trace("!!! Pending authorization\n");
      break;
    case ATTACH_REFUSED:
      // The box and its trace line are the window procedure's, outside the lock.
      if (refused) *refused = true;
      break;
    case ATTACH_NOT_AVAILABLE:
      Trace("!!! Skype API not available\n");
      break;
    case ATTACH_API_AVAILABLE:
      Trace("!!! Try connect now (API available); issue #connect\n");
      BroadcastDiscover(5);
      Ui.UiState = UI_IDLE;
      App.ResetRequested = 1;
      break;
    default:
      break;
  }
  return 1;
}

std::size_t DecodeCopyData(const void* data, std::uint32_t cbData, char16_t* line) {
  const char* bytes = data ? static_cast<const char*>(data) : "";
  if (!data) cbData = 0;

  // The text ends at its first zero byte. A record without one inside cbData
  // is taken whole up to cbData: nothing past the record is ever read.
  std::size_t length = 0;
  while (length < cbData && bytes[length] != 0) ++length;

  // Cut to the receive buffer, backing off to the start of a character so
  // that the cut does not leave half a sequence behind.
  if (length > kReceiveBytes - 1) {
    length = kReceiveBytes - 1;
    std::size_t back = 0;
    while (back < 3 && length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80)
      --length, ++back;
  }
  char copy[kReceiveBytes];
  if (length) std::memcpy(copy, bytes, length);
  copy[length] = 0;

  std::u16string decoded = Utf8ToUtf16(copy, length);
  std::size_t units = decoded.size();
  if (units > kReceiveUnits - 1) {
    units = kReceiveUnits - 1;
    // Do not leave the high half of a pair at the end.
    if (decoded[units - 1] >= 0xD800 && decoded[units - 1] <= 0xDBFF) --units;
  }
  if (units) std::memcpy(line, decoded.data(), units * sizeof(char16_t));
  line[units] = 0;
  return units;
}

std::intptr_t HandleCopyData(WindowHandle sender, const void* data, std::uint32_t cbData) {
  // Nothing is accepted before the first attach, nor from any other window.
  WindowHandle skype = Api.SkypeWindow;
  if (skype == 0 || sender != skype) return 0;
  if (data == nullptr) cbData = 0;

  int precision = cbData > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(cbData);
  Trace("RECEIVE: \t%.*s\n", precision, cbData ? static_cast<const char*>(data) : "");

  char16_t line[kReceiveUnits];
  DecodeCopyData(data, cbData, line);
  ParseNotification(line);
  return 1;
}

}  // namespace tl
