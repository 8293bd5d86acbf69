// The Skype side's process-wide state: the transport (Api) and the picture of
// what Skype knows (Model): contacts, calls, histories, target buffers and the
// contact-loading flags. All of it is fixed-size static storage; nothing is
// allocated at run time. Model items are touched only with StateLock held
// (except LinkReset's writes on handset arrival).
#pragma once

#include <atomic>
#include <cstdint>

#include "core/state.h"
#include "platform/platform.h"

namespace tl {

constexpr int kMaxContacts = 500;
constexpr int kHandleChars = 64;   // 63 and a terminator
constexpr int kMaxCalls = 3;       // slots; at most 2 are ever in use
constexpr int kCallIdChars = 8;    // 7 and a terminator
constexpr int kHistoryEntries = 20;
constexpr int kHistoryTimeChars = 12;  // "%H:%M %d/%m" is 11, and a terminator

// Attach statuses of Skype's answer to the discover broadcast.
enum AttachStatus : long {
  ATTACH_SUCCESS = 0,
  ATTACH_PENDING = 1,
  ATTACH_REFUSED = 2,
  ATTACH_NOT_AVAILABLE = 3,
  ATTACH_API_AVAILABLE = 0x8001,
};

struct ApiState {
  std::uint32_t AttachMessage = 0;    // "SkypeControlAPIAttach"
  std::uint32_t DiscoverMessage = 0;  // "SkypeControlAPIDiscover"
  char16_t ApiClassName[128] = {};    // "Skype-API-Test-" + a fresh UUID
  std::atomic<WindowHandle> ApiWindow{0};
  // Skype's API window from the attach answer; 0 = not attached, which blocks
  // every send. Written under the lock by the window procedure, cleared by a
  // failed send on any thread.
  std::atomic<WindowHandle> SkypeWindow{0};
};

extern ApiState Api;

// Skype status codes (contacts and the user's own status).
enum SkypeStatus : std::int32_t {
  STATUS_OFFLINE = 0,
  STATUS_ONLINE = 1,
  STATUS_SKYPEME = 2,
  STATUS_AWAY = 3,
  STATUS_NA = 4,
  STATUS_DND = 5,
  STATUS_INVISIBLE = 6,
  STATUS_LOGGEDOUT = 7,
  STATUS_UNAUTHORISED = 9,  // authorisation pending, or (ShownStatus) not found
};

// One entry of DialedList / ReceivedList (32-character name and handle).
struct ShortHistoryEntry {
  char16_t Name[32] = {};
  char16_t Handle[32] = {};
  char16_t Time[kHistoryTimeChars] = {};
};

// One entry of MissedList (64-character name and handle, and the unseen flag).
struct MissedHistoryEntry {
  char16_t Name[64] = {};
  char16_t Handle[64] = {};
  char16_t Time[kHistoryTimeChars] = {};
  std::uint8_t MissedUnseen = 0;
};

struct ModelState {
  // ---- contact list; entries 0 .. ContactCount - 1 are valid
  char16_t ContactHandle[kMaxContacts][kHandleChars] = {};
  char16_t ContactName[kMaxContacts][kHandleChars] = {};
  std::int32_t ContactStatus[kMaxContacts] = {};
  std::int32_t ContactCount = 0;
  std::int32_t ContactCursor = 1;
  std::int16_t OnlineCount = 0;
  std::uint8_t ContactsReady = 0;
  std::uint8_t ContactsReload = 0;
  std::int32_t ContactLoadTimer = 10;
  std::uint8_t AwaitUsers = 0, AwaitFullname = 0, AwaitDisplayname = 0, AwaitOnlineStatus = 0;
  std::uint8_t NameStepDue = 0, StatusStepDue = 0, StatusPassDone = 0;
  char16_t LoadingBanner[20] = u" START LOADING!    ";

  // ---- Skype connection state (SkypeOnline is also waited on outside the lock)
  std::atomic<std::int32_t> UserStatus{0};
  std::atomic<std::int32_t> SkypeOnline{0};
  std::int32_t SkypeMajorVersion = 0;

  // ---- target and focus
  char16_t TargetHandle[64] = {};
  char16_t TargetName[64] = {};
  std::int32_t TargetLength = 0;
  char16_t FocusHandle[64] = {};
  char16_t ShownName[64] = {};
  std::int32_t ShownStatus = 0;
  std::int32_t FocusOrigin = 0;
  // FocusOrigin value that keeps the next focused-contact report from changing UiState.
  static constexpr std::int32_t kFocusKeepState = 3;
  std::int32_t SearchStep = 0;
  std::int32_t LastKeyChar = 0;
  // The last status word the parser read (emptied by "clear the target").
  char16_t LastStatusWord[32] = {};

  // ---- call table
  char16_t CallId[kMaxCalls][kCallIdChars] = {};
  char16_t CallPartnerName[kMaxCalls][64] = {};
  char16_t CallPartnerHandle[kMaxCalls][64] = {};
  char16_t CallStatusText[kMaxCalls][32] = {};
  std::uint8_t CallHold[kMaxCalls] = {};   // 0 not held, 1 held here, 2 by the partner
  std::int64_t CallStart[kMaxCalls] = {};  // seconds since the epoch; 0 = not yet
  std::int32_t CallCount = 0;
  std::int32_t CallIndex = 0;
  std::int32_t CallSeconds = 0;
  char16_t NotifiedCallId[kCallIdChars] = {};
  char16_t PrevNotifiedCallId[kCallIdChars] = {};
  char16_t NewCallId[kCallIdChars] = {};
  char16_t MissedCallId[kCallIdChars] = {};
  std::uint8_t NewCallInfoDue = 0;
  std::uint8_t MissedInfoDue = 0;
  std::int32_t OutgoingCall = 0;
  std::int32_t IncomingRinging = 0;

  // ---- call histories, newest first
  ShortHistoryEntry DialedList[kHistoryEntries];
  std::int32_t DialedCount = 0, DialedCursor = 0;
  ShortHistoryEntry ReceivedList[kHistoryEntries];
  std::int32_t ReceivedCount = 0, ReceivedCursor = 0;
  MissedHistoryEntry MissedList[kHistoryEntries];
  std::int32_t MissedCount = 0, MissedCursor = 0;
};

extern ModelState Model;

void ResetSkypeState();

}  // namespace tl
