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

void QueryCallPartner(const char16_t* callId) {
  char16_t handleQuery[kCommandUnits];
  Compose(handleQuery, u"get call ", callId, u" partner_handle");
  SendCommand(handleQuery);
  Sys.clock->SleepMs(1);
  char16_t nameQuery[kCommandUnits];
  Compose(nameQuery, u"get call ", callId, u" partner_dispname");
  SendCommand(nameQuery);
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
  char16_t command[kCommandUnits];
  Compose(command, u"get user ", Model.TargetHandle, u" onlinestatus");
  SendCommand(command);
}

void QueryFullName() {
  TextClear(Model.TargetName);
  char16_t command[kCommandUnits];
  Compose(command, u"get user ", Model.TargetHandle, u" fullname");
  SendCommand(command);
}

void QueryDisplayName() {
  TextClear(Model.TargetName);
  char16_t command[kCommandUnits];
  Compose(command, u"get user ", Model.TargetHandle, u" displayname");
  SendCommand(command);
}

void QueryBuddyStatusAll() {
  int n = Model.ContactCount;
  if (n > kMaxContacts) n = kMaxContacts;
  for (int i = 0; i < n; ++i) {
    char16_t command[kCommandUnits];
    Compose(command, u"get user ", Model.ContactHandle[i], u" buddystatus");
    SendCommand(command);
  }
}

void QueryNewCallPartner() { QueryCallPartner(Model.NewCallId); }

void QueryMissedCallPartner() { QueryCallPartner(Model.MissedCallId); }

void FocusSkype() {
  char16_t command[] = u"focus";
  SendCommand(command);
}

void SetMute(bool on) {
  char16_t command[16];
  TextCopy(command, on ? u"set mute on" : u"set mute off");
  SendCommand(command);
}

void SetAudioIn(const char16_t* device) {
  char16_t command[kComposeUnits];
  Compose(command, u"set audio_in ", device, nullptr);
  SendCommand(command);
}

void SetAudioOut(const char16_t* device) {
  char16_t command[kComposeUnits];
  Compose(command, u"set audio_out ", device, nullptr);
  SendCommand(command);
}

void SetRinger(const char16_t* device) {
  char16_t command[kComposeUnits];
  Compose(command, u"set ringer ", device, nullptr);
  SendCommand(command);
}

void SetRingtone(const char16_t* path) {
  char16_t command[kComposeUnits];
  Compose(command, u"set ringtone 1 ", path, nullptr);
  SendCommand(command);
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
