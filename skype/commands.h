// Every command text the program sends to Skype. Each sender composes its text
// in a buffer of its own and sends it through SendCommand. Senders that return
// a truth value return false, and send nothing, while not attached.
#pragma once

#include <cstdint>

namespace tl {

bool SendProtocol();          // "protocol 5"
bool QueryConnStatus();       // "get connstatus"
bool QuerySkypeVersion();     // "get skypeversion"
void QueryUserStatus();       // "get userstatus"
void QueryOnlineStatus();     // "get user " + TargetHandle + " onlinestatus"
void QueryFullName();         // "get user " + TargetHandle + " fullname"
void QueryDisplayName();      // "get user " + TargetHandle + " displayname"
void QueryBuddyStatusAll();   // "get user " + handle + " buddystatus" for every contact
void QueryNewCallPartner();   // partner_handle, 1 ms, partner_dispname of NewCallId
void QueryMissedCallPartner();  // the same with MissedCallId
// Whether the partner of NewCallId (MissedCallId) is to be asked now: at
// once for a call not asked about yet, then again when kPartnerAnswerWaitMs
// have gone by without the answer, kPartnerAsks times in all. A peer that
// answers late is not asked again and again meanwhile, and one that never
// answers is not asked for the whole call; an answer that comes after the
// last question is still taken.
constexpr std::uint64_t kPartnerAnswerWaitMs = 1000;
constexpr std::int32_t kPartnerAsks = 3;
bool NewCallPartnerQueryDue();
bool MissedCallPartnerQueryDue();
void FocusSkype();            // "focus"
void SetMute(bool on);        // "set mute on" / "set mute off"
void SetAudioIn(const char16_t* device);
void SetAudioOut(const char16_t* device);
void SetRinger(const char16_t* device);
void SetRingtone(const char16_t* path);  // "set ringtone 1 " + path
void RouteAudioToHandset();
void ResetAudioDevices();

}  // namespace tl
