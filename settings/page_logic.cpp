/*
 * Carries out what the settings pages ask for: a page hands over a control's value, and the
 * function changes the live state (App, Handset, Display), tells Skype or the UI loop where
 * needed, and stores the choice in the registry. The Load and Read functions go the other way and
 * fill plain structs, whose initial values stand when the registry key cannot be opened. Live
 * state is generally changed before the registry is tried, so a choice takes effect even if it
 * cannot be stored. Where the UI loop must act, the values it reads are set before it is woken or
 * asked to redraw.
 */
#include "settings/page_logic.h"

#include "app/shared_state.h"
#include "audio/handset_volume.h"
#include "platform/mixer_api.h"
#include "config/ini_reader.h"
#include "config/registry_key.h"
#include "config/settings.h"
#include "core/text.h"
#include "handset/handset_state.h"
#include "platform/platform.h"
#include "settings/volume_steps.h"
#include "skype/commands.h"
#include "ui/ui_loop.h"
#include "ui/ui_state.h"

namespace tl {

std::u16string SheetText(unsigned id) { return Sys.strings->Load(id); }

// Each language's strings lie 100 ids after the previous one's: base 10176 in language 2 is string
// 10376. The sum is done in signed arithmetic because LanguageIndex can be -1.
std::u16string SheetLocalText(unsigned baseId) {
  return SheetText(static_cast<unsigned>(App.LanguageIndex.load() * 100 + static_cast<int>(baseId)));
}

// ----------------------------------------------------------- audio page

std::vector<std::u16string> MixerDeviceNames() {
  std::vector<std::u16string> names;
  const unsigned count = Sys.mixer->DeviceCount();
  for (unsigned id = 0; id < count; ++id) {
    char16_t name[32] = {};
    // A skipped device shifts those after it: if device 1 of 0..2 fails, device 2 is at index 1.
    // An index into this list is therefore not always a device id.
    if (Sys.mixer->DeviceName(id, name) == kMmNoError) names.emplace_back(name);
  }
  return names;
}

bool ReadSoundMapper(std::u16string* playback, std::u16string* record) {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, cfg::kSoundMapperKey) != 0) return false;
  // The results of the two reads are not checked, so true means only that the key was opened, not
  // that either value exists.
  key.ReadString(cfg::kValuePlayback, playback);
  key.ReadString(cfg::kValueRecord, record);
  return true;
}

StoredDeviceChoices ReadStoredDeviceChoices() {
  StoredDeviceChoices c;
  c.mapperOpened = ReadSoundMapper(&c.playback, &c.record);
  // One more than the longest device name, for the terminator.
  constexpr std::size_t kDeviceBuffer = cfg::kSoundDeviceChars + 1;
  c.audioOut = IniReadString(App.ProgramFolder, cfg::kSectionMultiMedia, cfg::kKeyAudioOut, cfg::kDefaultSoundDevice,
                             kDeviceBuffer);
  c.audioIn = IniReadString(App.ProgramFolder, cfg::kSectionMultiMedia, cfg::kKeyAudioIn, cfg::kDefaultSoundDevice,
                            kDeviceBuffer);
  c.ringer = IniReadString(App.ProgramFolder, cfg::kSectionMultiMedia, cfg::kKeyRinger, cfg::kDefaultSoundDevice,
                           kDeviceBuffer);
  return c;
}

void StorePlayback(const std::u16string& device) {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, cfg::kSoundMapperKey) != 0) return;
  key.WriteString(cfg::kValuePlayback, device);
}

void StoreRecord(const std::u16string& device) {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, cfg::kSoundMapperKey) != 0) return;
  key.WriteString(cfg::kValueRecord, device);
  key.WriteDword(cfg::kValueSetupPreferredCount, cfg::kSetupPreferredCountWritten);
}

void SendSkypeDevice(SkypeDevice which, const std::u16string& text) {
  // The pointer refers to the caller's string or to a literal, so it is valid for the length of
  // the call below without a copy.
  const char16_t* device = text == cfg::kDefaultSoundDevice ? u"" : text.c_str();
  switch (which) {
    case SkypeDevice::Out: SetAudioOut(device); break;
    case SkypeDevice::In: SetAudioIn(device); break;
    case SkypeDevice::Ringer: SetRinger(device); break;
  }
}

void ApplyMuteBox(bool checked) {
  // MicOn is the inverse of the box and is set before the redraw request, so that the redraw finds
  // the new value.
  App.MicOn = checked ? 0 : 1;
  SetMute(checked);
  RequestRedraw();
}

void ApplyVolumeSlider(int position) {
  // The slider's top is position 0 and means full volume. The screen gets a step, volume / 4095:
  // position 0 gives 65535 and step 16, position 32768 gives 32767 and step 8, position 65535
  // gives 0.
  const std::int32_t volume = 65535 - position;
  // Without a current mixer only the setting is skipped; the volume screen still appears.
  if (CHandsetVolume* mixer = CurrentHandsetVolume()) mixer->SetVolume(static_cast<std::uint32_t>(volume));
  ShowVolume(volume / 4095);
}

// ----------------------------------------------------------- phone page

PhoneSettings LoadPhoneSettings() {
  PhoneSettings s;
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) {
    key.ReadString(cfg::kValueMusicPath, &s.ringer);
    key.ReadString(cfg::kValueIconPath, &s.logo);
    key.ReadDword(cfg::kValueSyn, &s.synchronous);
    // The local starts from the current level, so a missing "Contrast" value writes the same level
    // back instead of resetting it.
    std::int32_t contrast = App.ContrastLevel;
    key.ReadDword(cfg::kValueContrast, &contrast);
    App.ContrastLevel = contrast;
    key.ReadDword(cfg::kValueAutorun, &s.autoRun);
    key.ReadDword(cfg::kValueRunWithSkype, &s.runWithSkype);
    key.Close();
  }
  // This stands outside the block above so that a level of 0 is also replaced when the key could
  // not be opened.
  if (App.ContrastLevel == 0) App.ContrastLevel = cfg::kContrastWhenZero;
  return s;
}

// Shows the contrast on the handset; nothing is written to the registry here.
void ApplyContrastSlider(int position) { ShowContrastScreen(ContrastFromSlider(position, App.ContrastLow)); }

bool ChooserFolder(Chooser which, std::u16string* folder) {
  std::u16string dir = Sys.files->CurrentDirectory();
  // The limit counts the terminator and applies to the current directory alone, before the
  // subfolder is added: 199 characters pass, 200 do not. On false, *folder is left untouched.
  if (dir.size() + 1 > kChooserPathLimit) return false;
  *folder = dir + (which == Chooser::Ringer ? u"\\Ring\\" : u"\\logo\\");
  return true;
}

bool AcceptChosenFile(Chooser which, const std::u16string& path) {
  // The longest path accepted has 199 characters. The test comes first, so a refused path changes
  // neither the live setting nor the stored one.
  if (path.size() >= kChooserPathLimit) return false;
  if (which == Chooser::Ringer) {
    SetRingtone(path.c_str());
  } else {
    // The UI loop reads the path under the lock when it uploads the logo.
    StateGuard guard(StateLock);
    TextCopy(Display.LogoPath, path);
  }
  // The state lock is already released here, so the registry is not accessed while holding it. A
  // key that does not open still returns true: the file is in use but not remembered.
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0)
    key.WriteString(which == Chooser::Ringer ? cfg::kValueMusicPath : cfg::kValueIconPath, path);
  return true;
}

void ApplyAutoRun(std::int32_t on) {
  // The value name comes from SheetText, without the language offset, so an entry written under
  // one language is found and removed under another.
  const std::u16string name = SheetText(IDS_RUN_VALUE);
  if (on == 0) {
    // Removed with a plain write-access open: the key is not created when it
    // does not exist, and a missing value is no error.
    std::uintptr_t handle = 0;
    if (Sys.registry->OpenKeyForWrite(RegRoot::CurrentUser, cfg::kRunKey, &handle) == 0) {
      Sys.registry->DeleteValue(handle, name);
      Sys.registry->CloseKey(handle);
    }
  } else if (on == 1) {
    // Quoted: the folder may hold spaces ("Program Files"), and an unquoted
    // command line lets the system try each shorter path first.
    // Appended piece by piece: GCC 12 warns falsely of an overlap in a chain of +.
    std::u16string target = u"\"";
    target += App.ProgramFolder;
    target += u'\\';
    target += SheetText(IDS_SHORTCUT_FILE);
    target += u'"';
    CRegistryKey run;
    if (run.Open(RegRoot::CurrentUser, cfg::kRunKey) == 0) run.WriteString(name, target);
  }
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) {
    // Both values get the new state, while LoadPhoneSettings reads back only the first. A value of
    // `on` other than 0 or 1 leaves the Run list alone but is still stored.
    key.WriteDword(cfg::kValueAutorun, static_cast<std::uint32_t>(on));
    key.WriteDword(cfg::kValueAutorunChoice, static_cast<std::uint32_t>(on));
  }
}

void ApplyRunWithSkype(std::int32_t on) {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0)
    key.WriteDword(cfg::kValueRunWithSkype, static_cast<std::uint32_t>(on));
}

// --------------------------------------------------------- ringing page

RingingSettings LoadRingingSettings() {
  // The struct starts with the defaults, which remain for whatever is not read.
  RingingSettings s;
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) {
    key.ReadDword(cfg::kValueKeyPressRing, &s.keyPress);
    key.ReadDword(cfg::kValueIncomingRing, &s.incoming);
  }
  return s;
}

void ApplyIncomingRing(std::int32_t index) {
  // The live value changes first, so the new ring applies even if the key cannot be opened.
  Handset.Incoming_Ring = index;
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0)
    key.WriteDword(cfg::kValueIncomingRing, static_cast<std::uint32_t>(index));
}

void ApplyKeyPressRing(std::int32_t index) {
  // Indexes 0 and 1 both switch the key tone on and 2 switches it off. Another index leaves the
  // tone as it is, yet is still kept and stored.
  Handset.KeyPress_Ring = index;
  // The tone's on/off byte first: the UI loop acts on the request.
  if (index == 0 || index == 1) {
    Handset.KeyToneOn = 1;
    Handset.KeyToneRequest = 1;
  } else if (index == 2) {
    Handset.KeyToneOn = 0;
    Handset.KeyToneRequest = 1;
  }
  // The wake comes after the request is set, so that the loop finds it when it runs.
  WakeUiLoop();
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0)
    key.WriteDword(cfg::kValueKeyPressRing, static_cast<std::uint32_t>(index));
}

void ApplyBuzzerSliders(BuzzerSlider released, int freq, int freq1, int time) {
  Handset.Buzz_Freq = static_cast<std::uint16_t>(freq);
  Handset.Buzz_Freq1 = static_cast<std::uint16_t>(freq1);
  // Only the low 16 bits hold the slider's time; the high half is kept. With 0x00020064 stored and
  // a time of 0xC8 the result is 0x000200C8.
  Handset.Buzz_Time = (Handset.Buzz_Time.load() & 0xFFFF0000u) | static_cast<std::uint16_t>(time);
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) != 0) return;
  // The stored values are cut to 16 bits like the live ones, so both agree.
  switch (released) {
    case BuzzerSlider::Freq: key.WriteDword(cfg::kValueBuzzFreq, static_cast<std::uint16_t>(freq)); break;
    case BuzzerSlider::Freq1: key.WriteDword(cfg::kValueBuzzFreq1, static_cast<std::uint16_t>(freq1)); break;
    case BuzzerSlider::Time: key.WriteDword(cfg::kValueBuzzTime, static_cast<std::uint16_t>(time)); break;
  }
}

// --------------------------------------------------------- version page

std::u16string FirmwareText(const char* firmware) {
  // A null pointer gives an empty text.
  if (!firmware) return std::u16string();
  // At most 64 bytes are looked at, and the bound is tested before the byte is read, so a buffer
  // of that size needs no terminator.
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
  // Each key is judged by itself: a 0 or a 2 under one leaves out that page and does not affect
  // the others.
  auto present = [](const char16_t* key) {
    return IniReadInt(App.ProgramFolder, cfg::kSectionPageSet, key, cfg::kDefaultPageSet) == 1;
  };
  p.audio = present(cfg::kKeyAudioSet);
  p.phone = present(cfg::kKeyPhoneSet);
  p.ringing = present(cfg::kKeyRingSet);
  p.version = present(cfg::kKeyVersionSet);
  return p;
}

}  // namespace tl
