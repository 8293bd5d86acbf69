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

#include "app/peer.h"
#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "skype/call_recovery.h"
#include "skype/commands.h"
#include "skype/notifications.h"
#include "skype/sip_state.h"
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
  if (IsDefault(Sys.skype)) return 0;  // nowhere to send: the link stays as it is

  bool answered = true;
  std::intptr_t result = Sys.skype->SendCopyData(skype, Api.ApiWindow, utf8, cbData, &answered);
  if (result == 0) {
    Api.SkypeWindow = 0;  // the link is gone until Skype attaches again
    if (!answered) {
      // Hung or gone rather than refusing: the discover message waits in a
      // hung Skype's queue, and its answer attaches the program again once
      // Skype runs. A Skype that answered 0 is left alone, as before.
      Trace("!!! Skype did not answer within %u ms; discover again\n", kSkypeSendTimeoutMs);
      BroadcastDiscover(0);
    }
  }
  return result;
}

void BroadcastDiscover(std::intptr_t code) {
  Sys.events->Broadcast(Api.DiscoverMessage, Api.ApiWindow, code);
}

bool WaitForApiWindow() {
  for (unsigned waited = 0; Api.ApiWindow == 0; waited += 10) {
    if (waited >= kApiWindowWaitMs || IsDefault(Sys.clock)) {  // no clock: no waiting
      Trace("!!! No API window after %u ms: discover not broadcast\n", kApiWindowWaitMs);
      return false;
    }
    Sys.clock->SleepMs(10);
  }
  return true;
}

namespace {

// A "connected" answer from the peer: commands go to its window from now on,
// and its lines are read, also after a later failed send, until another
// window attaches. Every attach, the first and each one after a lost link,
// passes here.
void TakeAttach(WindowHandle skypeWindow) {
  Trace("!!! Connected; to terminate issue #disconnect\n");
  const std::uint32_t process = Sys.skype->WindowProcessId(skypeWindow);
  // A SIP bridge started again numbers its calls from 1 again: what the
  // old one said of its calls would be taken for the new one's. (No line of
  // a new process is taken before this point.)
  if (process != Api.HeardProcess) ForgetSipCalls();
  Api.SkypeWindow = skypeWindow;
  Api.HeardWindow = skypeWindow;
  Api.HeardProcess = process;
  SendProtocol();
  // Lines sent while the link was down are gone: ask the peer which calls it
  // has once the list is ready (served by the UI loop's paced steps).
  RecoverActiveCalls();
}

}  // namespace

std::intptr_t HandleAttachAnswer(WindowHandle skypeWindow, std::intptr_t status, bool* refused) {
  if (refused) *refused = false;
  // Any window can send this message. Only the peer's own is believed: a
  // "connected" from another would take every command and feed the model,
  // an "API available" would reset the handset's lists mid-call, a
  // "refused" would raise the box.
  if (!IsPeerImage(Sys.skype->WindowImageName(skypeWindow))) {
    Trace("!!! Attach answer from a window not of %s ignored\n", Utf16ToUtf8(PeerImageName().c_str()).c_str());
    return 1;
  }
  switch (status) {
    case ATTACH_SUCCESS:
      TakeAttach(skypeWindow);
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
  WakeUiLoop();  // an attach or a reset for the loop's next pass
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

bool IsFromPeer(WindowHandle sender) {
  if (sender == 0) return false;
  if (sender == Api.SkypeWindow) return true;
  // The handle of a window that is gone may be given to a new window of any
  // program: the process that owned it at the attach must own it still.
  return sender == Api.HeardWindow && Api.HeardProcess != 0 &&
         Sys.skype->WindowProcessId(sender) == Api.HeardProcess;
}

std::size_t RecordLength(const void* data, std::uint32_t cbData) {
  if (data == nullptr) return 0;
  std::size_t limit = cbData < kReceiveBytes ? cbData : kReceiveBytes;
  const void* zero = std::memchr(data, 0, limit);
  return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - static_cast<const char*>(data)) + 1
              : limit;
}

DeferralState Deferral;

std::intptr_t DeferCopyData(WindowHandle sender, const void* data, std::uint32_t cbData) {
  // The receive path's own sender check, made now so that Skype learns at
  // once whether the record was taken.
  if (!IsFromPeer(sender)) return 0;
  const std::size_t length = RecordLength(data, cbData);
  if (Deferral.records.size() >= kDeferredRecords || Deferral.bytes + length > kDeferredBytes) {
    // A Skype that floods while the lock is held elsewhere: the queue keeps
    // what it has, in order, and this record is lost (Skype is told 0).
    ++Deferral.dropped;
    const int shown = static_cast<int>(length > 100 ? 100 : length);
    Trace("RECEIVE-DROPPED: (%u records, %u bytes queued) \t%.*s\n", static_cast<unsigned>(Deferral.records.size()),
          static_cast<unsigned>(Deferral.bytes), shown, shown ? static_cast<const char*>(data) : "");
    return 0;
  }
  Deferral.records.push_back({sender, std::string(static_cast<const char*>(data ? data : ""), length)});
  Deferral.bytes += length;
  return 1;
}

bool BeginDeferral() {
  if (Deferral.active) return false;
  Deferral.active = true;
  return true;
}

std::size_t DrainDeferred() {
  std::size_t parsed = 0;
  while (!Deferral.records.empty()) {
    DeferralState::Record r = std::move(Deferral.records.front());
    Deferral.records.pop_front();
    Deferral.bytes -= r.bytes.size();
    HandleCopyData(r.sender, r.bytes.empty() ? nullptr : r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size()));
    ++parsed;
  }
  Deferral.active = false;
  return parsed;
}

std::intptr_t HandleCopyData(WindowHandle sender, const void* data, std::uint32_t cbData) {
  // Nothing is accepted before the first attach, nor from any other window.
  if (!IsFromPeer(sender)) return 0;
  if (data == nullptr) cbData = 0;

  int precision = cbData > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(cbData);
  Trace("RECEIVE: \t%.*s\n", precision, cbData ? static_cast<const char*>(data) : "");

  char16_t line[kReceiveUnits];
  DecodeCopyData(data, cbData, line);
  ParseNotification(line);
  return 1;
}

}  // namespace tl
