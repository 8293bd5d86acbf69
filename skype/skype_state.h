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

// `s` indexes a call slot.
inline bool ValidSlot(int s) { return s >= 0 && s < kMaxCalls; }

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
  // The window of the last attach, and the id of its process then. Its lines
  // are still read after a failed send has dropped the link (a Skype that
  // was only slow carries out what it was sent and reports it), as long as
  // that process still owns it, until another window attaches. Written by
  // the window procedure only.
  WindowHandle HeardWindow = 0;
  std::uint32_t HeardProcess = 0;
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

// A call Skype listed as active, while the program asks about it after a
// reload, a re-attach or a UI reset (skype/call_recovery.cpp).
struct RecoveredCall {
  char16_t Id[kCallIdChars] = {};
  char16_t Type[24] = {};        // INCOMING_P2P, OUTGOING_PSTN, ...
  char16_t Status[32] = {};      // the newest status word heard
  char16_t PartnerHandle[64] = {};
  char16_t PartnerName[64] = {};
  std::int32_t Duration = 0;     // seconds in progress, from DURATION
  std::uint8_t Awaiting = 0;     // one bit per answer still to come
};
constexpr int kRecoveredCalls = 4;  // listed calls asked about; the table holds 2

struct ModelState {
  // ---- contact list; entries 0 .. ContactCount - 1 are valid
  // Each contact's Skype handle (at most 63 characters).
  char16_t ContactHandle[kMaxContacts][kHandleChars] = {};
  // The name the handset shows: display name, else full name, else handle.
  char16_t ContactName[kMaxContacts][kHandleChars] = {};
  // Each contact's SkypeStatus code.
  std::int32_t ContactStatus[kMaxContacts] = {};
  // Valid entries, 0 .. kMaxContacts.
  std::int32_t ContactCount = 0;
  // The position the loading passes walk and the handset's contact list shows.
  std::int32_t ContactCursor = 1;
  // Contacts whose status is 1 to 6 (online in some form); SortContacts counts.
  std::int16_t OnlineCount = 0;
  // The list is complete and may be used; call lines are dropped while it is 0.
  std::uint8_t ContactsReady = 0;
  // Asks the UI loop to load the list again.
  std::uint8_t ContactsReload = 0;
  // Seconds before the UI loop gives up an unfinished load and starts again.
  std::int32_t ContactLoadTimer = 10;
  // The loading pass awaits the answer to "search friends", or the contact's
  // FULLNAME, DISPLAYNAME or ONLINESTATUS.
  std::uint8_t AwaitUsers = 0, AwaitFullname = 0, AwaitDisplayname = 0, AwaitOnlineStatus = 0;
  // The UI loop must send the next name step, send the next status step, or
  // (StatusPassDone) start the buddy-status pass.
  std::uint8_t NameStepDue = 0, StatusStepDue = 0, StatusPassDone = 0;
  // The text the loading screen shows; the parser overwrites it as it goes.
  char16_t LoadingBanner[20] = u" START LOADING!    ";

  // ---- Skype connection state (SkypeOnline is also waited on outside the lock)
  // The user's own SkypeStatus code, from USERSTATUS.
  std::atomic<std::int32_t> UserStatus{0};
  // 1 after CONNSTATUS ONLINE, 0 after OFFLINE or LOGGEDOUT.
  std::atomic<std::int32_t> SkypeOnline{0};
  // First digit of SKYPEVERSION (0 before the answer); 1 changes the sorting.
  std::int32_t SkypeMajorVersion = 0;

  // ---- target and focus: what the handset is working on
  // The handle to query or dial; also the digits typed, and scratch for a
  // call's partner values.
  char16_t TargetHandle[64] = {};
  // The name that belongs to TargetHandle.
  char16_t TargetName[64] = {};
  // Characters typed into TargetHandle.
  std::int32_t TargetLength = 0;
  // The handle Skype's contact list last reported as selected.
  char16_t FocusHandle[64] = {};
  // That contact's name, or "NOT FOUND".
  char16_t ShownName[64] = {};
  // That contact's status code, 9 when not found; scratch for status words.
  std::int32_t ShownStatus = 0;
  // Set by the key handlers; kFocusKeepState keeps the next focus report from
  // changing UiState.
  std::int32_t FocusOrigin = 0;
  static constexpr std::int32_t kFocusKeepState = 3;
  // Step of the contact search by typing; 0 when none runs.
  std::int32_t SearchStep = 0;
  // The character of the handset key pressed last; the search types it into Skype.
  std::int32_t LastKeyChar = 0;

  // ---- call table; slots 0 .. CallCount - 1 are valid
  // Skype's call id (at most 7 characters).
  char16_t CallId[kMaxCalls][kCallIdChars] = {};
  // The partner's name and handle (at most 32 characters from Skype).
  char16_t CallPartnerName[kMaxCalls][64] = {};
  char16_t CallPartnerHandle[kMaxCalls][64] = {};
  // The call's last status word, or an error text.
  char16_t CallStatusText[kMaxCalls][32] = {};
  std::uint8_t CallHold[kMaxCalls] = {};   // 0 not held, 1 held here, 2 by the partner
  std::int64_t CallStart[kMaxCalls] = {};  // seconds since the epoch; 0 = not yet
  // Calls in the table, 0 .. 2.
  std::int32_t CallCount = 0;
  // The selected call.
  std::int32_t CallIndex = 0;
  // Seconds the UI loop has counted while a call is in progress; 0 after the last.
  std::int32_t CallSeconds = 0;
  // The id named by the call line being handled, and by the one before.
  char16_t NotifiedCallId[kCallIdChars] = {};
  char16_t PrevNotifiedCallId[kCallIdChars] = {};
  // The new call and the missed call whose partner details are to be fetched.
  char16_t NewCallId[kCallIdChars] = {};
  char16_t MissedCallId[kCallIdChars] = {};
  // Those details are still missing.
  std::uint8_t NewCallInfoDue = 0;
  std::uint8_t MissedInfoDue = 0;
  // The questions about those details: the call last asked about, how often
  // and when (Sys.clock->TickMs()) it was last asked. They are asked once,
  // and again only when no answer came within a wait (skype/commands.h).
  struct PartnerQuestion {
    char16_t Id[kCallIdChars] = {};
    std::int32_t Asked = 0;
    std::uint64_t AskedMs = 0;
  };
  PartnerQuestion NewCallAsked, MissedCallAsked;
  // 1 while a call placed from the handset is being set up or rings.
  std::int32_t OutgoingCall = 0;
  // 1 while an incoming call rings.
  std::int32_t IncomingRinging = 0;

  // ---- recovery of the calls Skype has that the program did not hear of
  // Ask Skype for its active calls once the contact list is ready.
  std::uint8_t ActiveCallsDue = 0;
  // The answer to "search activecalls" is awaited.
  std::uint8_t AwaitActiveCalls = 0;
  // The UI loop must ask about each listed call.
  std::uint8_t RecoveryQueriesDue = 0;
  // Listed calls being asked about; 0 when no recovery is under way.
  std::int32_t RecoveredCount = 0;
  RecoveredCall Recovered[kRecoveredCalls];

  // ---- call histories, newest first; each with its length and selected entry
  // Calls placed from the handset, and incoming calls refused from it.
  ShortHistoryEntry DialedList[kHistoryEntries];
  std::int32_t DialedCount = 0, DialedCursor = 0;
  // Incoming calls that rang and were answered.
  ShortHistoryEntry ReceivedList[kHistoryEntries];
  std::int32_t ReceivedCount = 0, ReceivedCursor = 0;
  // Incoming calls that rang and were missed.
  MissedHistoryEntry MissedList[kHistoryEntries];
  std::int32_t MissedCount = 0, MissedCursor = 0;
};

extern ModelState Model;

void ResetSkypeState();

}  // namespace tl
