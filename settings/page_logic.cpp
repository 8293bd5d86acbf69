#include "settings/page_logic.h"

#include "app/shared_state.h"
#include "audio/handset_volume.h"
#include "audio/mixer_api.h"
#include "config/ini_file.h"
#include "config/registry_key.h"
#include "core/text.h"
#include "handset/handset_state.h"
#include "platform/platform.h"
#include "settings/volume_steps.h"
#include "skype/commands.h"
#include "ui/ui_loop.h"
#include "ui/ui_state.h"

namespace tl {

std::u16string SheetText(unsigned id) { return Sys.strings->Load(id); }

std::u16string SheetLocalText(unsigned baseId) {
  return SheetText(static_cast<unsigned>(App.LanguageIndex.load() * 100 + static_cast<int>(baseId)));
}

// ----------------------------------------------------------- audio page

std::vector<std::u16string> MixerDeviceNames() {
  std::vector<std::u16string> names;
  IMixerApi* api = Sys.mixer;
  if (!api) return names;
  const unsigned count = api->DeviceCount();
  for (unsigned id = 0; id < count; ++id) {
    char16_t name[32] = {};
    if (api->DeviceName(id, name) == kMmNoError) names.emplace_back(name);
  }
  return names;
}

bool ReadSoundMapper(std::u16string* playback, std::u16string* record) {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, kSoundMapperKey) != 0) return false;
  key.ReadString(u"Playback", playback);
  key.ReadString(u"Record", record);
  return true;
}

StoredDeviceChoices ReadStoredDeviceChoices() {
  StoredDeviceChoices c;
  c.mapperOpened = ReadSoundMapper(&c.playback, &c.record);
  c.audioOut = IniReadString(u"MultiMedia", u"audioout", kWindowsDefaultDevice, 257);
  c.audioIn = IniReadString(u"MultiMedia", u"audioin", kWindowsDefaultDevice, 257);
  c.ringer = IniReadString(u"MultiMedia", u"ringer", kWindowsDefaultDevice, 257);
  return c;
}

void StorePlayback(const std::u16string& device) {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, kSoundMapperKey) != 0) return;
  key.WriteString(u"Playback", device);
}

void StoreRecord(const std::u16string& device) {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, kSoundMapperKey) != 0) return;
  key.WriteString(u"Record", device);
  key.WriteDword(u"SetupPreferredAudioDevicesCount", 100);
}

void SendSkypeDevice(SkypeDevice which, const std::u16string& text) {
  const char16_t* device = text == kWindowsDefaultDevice ? u"" : text.c_str();
  switch (which) {
    case SkypeDevice::Out: SetAudioOut(device); break;
    case SkypeDevice::In: SetAudioIn(device); break;
    case SkypeDevice::Ringer: SetRinger(device); break;
  }
}

void ApplyMuteBox(bool checked) {
  App.MicOn = checked ? 0 : 1;
  SetMute(checked);
  Ui.RedrawRequest = 1;
}

void ApplyVolumeSlider(int position) {
  const std::int32_t volume = 65535 - position;
  if (CHandsetVolume* mixer = CurrentHandsetVolume()) mixer->SetVolume(static_cast<std::uint32_t>(volume));
  ShowVolume(volume / 4095);
}

// ----------------------------------------------------------- phone page

PhoneSettings LoadPhoneSettings() {
  PhoneSettings s;
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) {
    key.ReadString(u"MusicPath", &s.ringer);
    key.ReadString(u"IconPath", &s.logo);
    key.ReadDword(u"Syn", &s.synchronous);
    std::int32_t contrast = App.ContrastLevel;
    key.ReadDword(u"Contrast", &contrast);
    App.ContrastLevel = contrast;
    key.ReadDword(u"Autorun", &s.autoRun);
    key.ReadDword(u"RunWithSkype", &s.runWithSkype);
    key.Close();
  }
  if (App.ContrastLevel == 0) App.ContrastLevel = 32;
  return s;
}

void ApplyContrastSlider(int position) { ShowContrastScreen(ContrastFromSlider(position, App.ContrastLow)); }

bool ChooserFolder(Chooser which, std::u16string* folder) {
  std::u16string dir = Sys.files->CurrentDirectory();
  if (dir.size() + 1 > kChooserPathLimit) return false;
  *folder = dir + (which == Chooser::Ringer ? u"\\Ring\\" : u"\\logo\\");
  return true;
}

bool AcceptChosenFile(Chooser which, const std::u16string& path) {
  if (path.size() >= kChooserPathLimit) return false;
  if (which == Chooser::Ringer) {
    SetRingtone(path.c_str());
  } else {
    // The UI loop reads the path under the lock when it uploads the logo.
    StateGuard guard(StateLock);
    TextCopy(Display.LogoPath, path);
  }
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0)
    key.WriteString(which == Chooser::Ringer ? u"MusicPath" : u"IconPath", path);
  return true;
}

void ApplyAutoRun(std::int32_t on) {
  const std::u16string name = SheetText(IDS_RUN_VALUE);
  if (on == 0) {
    // Removed with a plain write-access open: the key is not created when it
    // does not exist, and a missing value is no error.
    std::uintptr_t handle = 0;
    if (Sys.registry->OpenKeyForWrite(RegRoot::CurrentUser, kRunKey, &handle) == 0) {
      Sys.registry->DeleteValue(handle, name);
      Sys.registry->CloseKey(handle);
    }
  } else if (on == 1) {
    std::u16string target = std::u16string(App.ProgramFolder) + u"\\" + SheetText(IDS_SHORTCUT_FILE);
    CRegistryKey run;
    if (run.Open(RegRoot::CurrentUser, kRunKey) == 0) run.WriteString(name, target);
  }
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) key.WriteDword(u"Autorun", static_cast<std::uint32_t>(on));
}

void ApplyRunWithSkype(std::int32_t on) {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0)
    key.WriteDword(u"RunWithSkype", static_cast<std::uint32_t>(on));
}

// --------------------------------------------------------- ringing page

RingingSettings LoadRingingSettings() {
  RingingSettings s;
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) {
    key.ReadDword(u"KeyPress_Ring", &s.keyPress);
    key.ReadDword(u"Incoming_Ring", &s.incoming);
  }
  return s;
}

void ApplyIncomingRing(std::int32_t index) {
  Handset.Incoming_Ring = index;
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0)
    key.WriteDword(u"Incoming_Ring", static_cast<std::uint32_t>(index));
}

void ApplyKeyPressRing(std::int32_t index) {
  Handset.KeyPress_Ring = index;
  // The tone's on/off byte first: the UI loop acts on the request.
  if (index == 0 || index == 1) {
    Handset.KeyToneOn = 1;
    Handset.KeyToneRequest = 1;
  } else if (index == 2) {
    Handset.KeyToneOn = 0;
    Handset.KeyToneRequest = 1;
  }
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0)
    key.WriteDword(u"KeyPress_Ring", static_cast<std::uint32_t>(index));
}

void ApplyBuzzerSliders(BuzzerSlider released, int freq, int freq1, int time) {
  Handset.Buzz_Freq = static_cast<std::uint16_t>(freq);
  Handset.Buzz_Freq1 = static_cast<std::uint16_t>(freq1);
  Handset.Buzz_Time = (Handset.Buzz_Time.load() & 0xFFFF0000u) | static_cast<std::uint16_t>(time);
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) != 0) return;
  switch (released) {
    case BuzzerSlider::Freq: key.WriteDword(u"Buzz_Freq", static_cast<std::uint16_t>(freq)); break;
    case BuzzerSlider::Freq1: key.WriteDword(u"Buzz_Freq1", static_cast<std::uint16_t>(freq1)); break;
    case BuzzerSlider::Time: key.WriteDword(u"Buzz_Time", static_cast<std::uint16_t>(time)); break;
  }
}

// --------------------------------------------------------- version page

std::u16string FirmwareText(const char* firmware) {
  if (!firmware) return std::u16string();
  std::size_t n = 0;
  while (n < 64 && firmware[n]) ++n;
  return Utf8ToUtf16(firmware, n);
}

}  // namespace tl

#include "settings/settings_sheet.h"

namespace tl {

// A page is in the sheet only when its key reads exactly 1 (absent: 1).
PageSet ReadPageSet() {
  PageSet p;
  p.audio = IniReadInt(u"PageSet", u"AudioSet", 1) == 1;
  p.phone = IniReadInt(u"PageSet", u"PhoneSet", 1) == 1;
  p.ringing = IniReadInt(u"PageSet", u"RingSet", 1) == 1;
  p.version = IniReadInt(u"PageSet", u"VersionSet", 1) == 1;
  return p;
}

}  // namespace tl
