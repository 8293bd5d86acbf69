// What the settings pages do, apart from their windows: the registry values
// they read and write, the process-wide settings they change, and what they
// tell Skype and the UI loop. The Win32 pages move values between these and
// their controls; native tests call them directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"

namespace tl {

// ---------------------------------------------------------------- texts
// String `id`, empty when the table has none.
std::u16string SheetText(unsigned id);
// The text of `baseId` in the current language (LanguageIndex * 100 + base).
std::u16string SheetLocalText(unsigned baseId);

// Tab titles, by page (the string base ids).
constexpr unsigned IDS_TAB_AUDIO = 10182, IDS_TAB_PHONE = 10183, IDS_TAB_RINGING = 10184,
                   IDS_TAB_VERSION = 10185;
constexpr unsigned IDS_SHEET_CAPTION = 10000;

// ----------------------------------------------------------- audio page
// The Skype lists' entry cfg::kDefaultSoundDevice, also the INI default,
// stands for "no device name": Skype then uses the Windows default device.

// Product names of the mixer devices 0 .. count-1 (a device whose
// capabilities cannot be read is left out).
std::vector<std::u16string> MixerDeviceNames();

struct StoredDeviceChoices {
  bool mapperOpened = false;
  std::u16string playback, record;  // Sound Mapper "Playback", "Record" (empty when absent)
  std::u16string audioOut, audioIn, ringer;  // TavelinkCFG.ini [MultiMedia]
};
StoredDeviceChoices ReadStoredDeviceChoices();
// Sound Mapper key: false when it could not be opened.
bool ReadSoundMapper(std::u16string* playback, std::u16string* record);
void StorePlayback(const std::u16string& device);
// "Record", and "SetupPreferredAudioDevicesCount" = 100 with it.
void StoreRecord(const std::u16string& device);

enum class SkypeDevice { Out, In, Ringer };
// A choice in one of the three Skype lists; "Windows Default Device" is sent
// as an empty device name.
void SendSkypeDevice(SkypeDevice which, const std::u16string& text);
// The Mute box: MicOn follows it (checked = muted), Skype is told, the
// handset's mute indicator is redrawn.
void ApplyMuteBox(bool checked);
// The volume slider released at `position` (upside down: volume = 65535 -
// position): the handset volume is set and the handset's volume screen shown.
void ApplyVolumeSlider(int position);

// ----------------------------------------------------------- phone page
struct PhoneSettings {
  std::u16string ringer, logo;
  std::int32_t synchronous = cfg::kDefaultSyn, autoRun = cfg::kDefaultAutorun, runWithSkype = cfg::kDefaultRunWithSkype;
};
// Reads "MusicPath", "IconPath", "Syn", "Contrast" (into ContrastLevel),
// "Autorun", "RunWithSkype"; a missing value leaves the initial one; a
// contrast of 0 becomes 32.
PhoneSettings LoadPhoneSettings();
// The contrast slider released at `position`.
void ApplyContrastSlider(int position);

enum class Chooser { Ringer, Logo };
constexpr std::size_t kChooserPathLimit = 200;  // characters, terminator included
// The chooser's initial folder: the current directory + "\Ring\" or
// "\logo\"; false ("Name too long!") when the current directory does not fit
// in 200 characters with its terminator.
bool ChooserFolder(Chooser which, std::u16string* folder);
// A file chosen: false ("Name too long!") when the path has 200 characters or
// more; otherwise the ring tone goes to Skype (or the logo path to the UI
// loop) and the path is stored as "MusicPath" / "IconPath".
bool AcceptChosenFile(Chooser which, const std::u16string& path);
// The Run-list entry and the "Autorun" value.
void ApplyAutoRun(std::int32_t on);
void ApplyRunWithSkype(std::int32_t on);

// --------------------------------------------------------- ringing page
struct RingingSettings {
  std::int32_t incoming = cfg::kDefaultIncomingRing;  // radio index: 0 speaker, 1 buzzer, 2 none
  std::int32_t keyPress = cfg::kDefaultKeyPressRing;
};
RingingSettings LoadRingingSettings();
void ApplyIncomingRing(std::int32_t index);
void ApplyKeyPressRing(std::int32_t index);
enum class BuzzerSlider { Freq, Freq1, Time };
// All three live buzzer values from the sliders; only the released one is
// stored.
void ApplyBuzzerSliders(BuzzerSlider released, int freq, int freq1, int time);

// --------------------------------------------------------- version page
// The firmware text as the page shows it: UTF-8 up to its first NUL.
std::u16string FirmwareText(const char* firmware);

}  // namespace tl
