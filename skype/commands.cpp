// The command senders. Each one composes its text in a buffer of its own on
// the caller's stack, so the frame thread, the UI loop and the Skype window's
// thread can send at the same moment without touching each other's text.
#include "skype/commands.h"

#include <string>

#include "app/shared_state.h"
#include "audio/audio_state.h"
#include "config/registry_key.h"
#include "config/settings.h"
#include "core/text.h"
#include "skype/skype_state.h"
#include "skype/transport.h"

namespace tl {
namespace {

constexpr std::size_t kCommandUnits = 128;  // "get user " + a 63-character handle + a property

inline bool Attached() { return Api.SkypeWindow != 0; }

// "<head><parameter><tail>" into `out`, cut to its size.
template <std::size_t N>
void Compose(char16_t (&out)[N], const char16_t* head, const char16_t* parameter, const char16_t* tail) {
  TextClear(out);
  TextCopy(out, head);
  if (parameter) TextAppend(out, parameter);
  if (tail) TextAppend(out, tail);
}

// Composes "<head><parameter><tail>" in a buffer of N units on this stack and
// sends it.
template <std::size_t N>
void SendComposed(const char16_t* head, const char16_t* parameter, const char16_t* tail) {
  char16_t command[N];
  Compose(command, head, parameter, tail);
  SendCommand(command);
}

void QueryCallPartner(const char16_t* callId) {
  SendComposed<kCommandUnits>(u"get call ", callId, u" partner_handle");
  Sys.clock->SleepMs(1);
  SendComposed<kCommandUnits>(u"get call ", callId, u" partner_dispname");
}

}  // namespace

bool SendProtocol() {
  if (!Attached()) return false;
  char16_t command[] = u"protocol 5";
  SendCommand(command);
  return true;
}

bool QueryConnStatus() {
  if (!Attached()) return false;
  char16_t command[] = u"get connstatus";
  SendCommand(command);
  return true;
}

bool QuerySkypeVersion() {
  if (!Attached()) return false;
  char16_t command[] = u"get skypeversion";
  SendCommand(command);
  return true;
}

void QueryUserStatus() {
  char16_t command[] = u"get userstatus";
  SendCommand(command);
}

void QueryOnlineStatus() {
  SendComposed<kCommandUnits>(u"get user ", Model.TargetHandle, u" onlinestatus");
}

void QueryFullName() {
  TextClear(Model.TargetName);
  SendComposed<kCommandUnits>(u"get user ", Model.TargetHandle, u" fullname");
}

void QueryDisplayName() {
  TextClear(Model.TargetName);
  SendComposed<kCommandUnits>(u"get user ", Model.TargetHandle, u" displayname");
}

void QueryBuddyStatusAll() {
  int n = Model.ContactCount;
  if (n > kMaxContacts) n = kMaxContacts;
  for (int i = 0; i < n; ++i) {
    SendComposed<kCommandUnits>(u"get user ", Model.ContactHandle[i], u" buddystatus");
  }
}

namespace {

bool PartnerQueryDue(const ModelState::PartnerQuestion& q, const char16_t* callId) {
  if (!TextEqualsN(q.Id, callId, kCallIdChars)) return true;  // not asked about this call yet
  return q.Asked < kPartnerAsks && Sys.clock->TickMs() - q.AskedMs >= kPartnerAnswerWaitMs;
}

void AskPartner(ModelState::PartnerQuestion& q, const char16_t* callId) {
  if (!TextEqualsN(q.Id, callId, kCallIdChars)) {
    TextClear(q.Id);
    TextCopy(q.Id, callId, kCallIdChars - 1);
    q.Asked = 0;
  }
  ++q.Asked;
  q.AskedMs = Sys.clock->TickMs();
  QueryCallPartner(callId);
}

}  // namespace

bool NewCallPartnerQueryDue() { return PartnerQueryDue(Model.NewCallAsked, Model.NewCallId); }
bool MissedCallPartnerQueryDue() { return PartnerQueryDue(Model.MissedCallAsked, Model.MissedCallId); }

void QueryNewCallPartner() { AskPartner(Model.NewCallAsked, Model.NewCallId); }

void QueryMissedCallPartner() { AskPartner(Model.MissedCallAsked, Model.MissedCallId); }

void FocusSkype() {
  // The peer brings its window forward when it takes "focus"; Windows lets
  // it only when the program that asks grants it first.
  if (std::uint32_t peer = Sys.skype->WindowProcessId(Api.SkypeWindow)) Sys.keys->AllowForeground(peer);
  char16_t command[] = u"focus";
  SendCommand(command);
}

void SetMute(bool on) {
  char16_t command[16];
  TextCopy(command, on ? u"set mute on" : u"set mute off");
  SendCommand(command);
}

void SetAudioIn(const char16_t* device) {
  SendComposed<kComposeUnits>(u"set audio_in ", device, nullptr);
}

void SetAudioOut(const char16_t* device) {
  SendComposed<kComposeUnits>(u"set audio_out ", device, nullptr);
}

void SetRinger(const char16_t* device) {
  SendComposed<kComposeUnits>(u"set ringer ", device, nullptr);
}

void SetRingtone(const char16_t* path) {
  SendComposed<kComposeUnits>(u"set ringtone 1 ", path, nullptr);
}

void RouteAudioToHandset() {
  char16_t device[sizeof Audio.HandsetAudioDevice / sizeof(char16_t)];
  TextCopy(device, Audio.HandsetAudioDevice);
  SetAudioIn(device);
  SetAudioOut(device);
  SetRinger(device);

  std::u16string musicPath, programFolder;
  {
    CRegistryKey key;
    if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) {
      key.ReadString(cfg::kValueMusicPath, &musicPath);
      key.ReadString(cfg::kValueTavelinkPath, &programFolder);
    }
  }
  // A chosen ringer file was handed to Skype when it was chosen; only the
  // default needs sending.
  if (!musicPath.empty()) return;
  // Without an installed "TavelinkPath" the program runs from its current
  // folder (ProgramFolder); a bare "\Ring\ringtone.wav" would name a file at
  // the root of some drive.
  if (programFolder.empty()) programFolder = App.ProgramFolder;
  std::u16string path = programFolder + cfg::kDefaultRingFile;
  SetRingtone(path.c_str());
}

void ResetAudioDevices() {
  char16_t audioIn[] = u"set audio_in";
  char16_t audioOut[] = u"set audio_out";
  char16_t ringer[] = u"set ringer";
  SendCommand(audioIn);
  SendCommand(audioOut);
  SendCommand(ringer);
}

}  // namespace tl
