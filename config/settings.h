// Every setting the program reads or writes, with its default.
//
// TavelinkCFG.ini (read only, fixed by the installation) and the user's
// registry key "software\Tavelink\" (string 10001). Each value is read where
// and when it is needed; nothing is cached. An absent registry value leaves
// the reader's variable as it was, so the defaults below are the initial
// values of those variables.
#pragma once

namespace tl::cfg {

// ----------------------------------------------------------------- INI file
inline constexpr char16_t kIniFileName[] = u"TavelinkCFG.ini";  // in ProgramFolder
inline constexpr unsigned kProgramFolderChars = 200;  // ProgramFolder's buffer, terminator included

inline constexpr char16_t kSectionPageSet[] = u"PageSet";
inline constexpr char16_t kKeyAudioSet[] = u"AudioSet";      // 1: audio page present
inline constexpr char16_t kKeyPhoneSet[] = u"PhoneSet";      // 1: phone page present
inline constexpr char16_t kKeyRingSet[] = u"RingSet";        // 1: ringing page present
inline constexpr char16_t kKeyVersionSet[] = u"VersionSet";  // 1: version page present
inline constexpr int kDefaultPageSet = 1;                    // any other value leaves the page out

inline constexpr char16_t kSectionPhoneSet[] = u"PhoneSet";
inline constexpr char16_t kKeyVid[] = u"VID";
inline constexpr char16_t kKeyPid[] = u"PID";
inline constexpr char16_t kKeyContrastLow[] = u"contrastlow";
inline constexpr int kDefaultVid = 6408;
inline constexpr int kDefaultPid = 5001;
inline constexpr int kDefaultContrastLow = 32;

inline constexpr char16_t kSectionMultiMedia[] = u"MultiMedia";
inline constexpr char16_t kKeyAudioOut[] = u"audioout";
inline constexpr char16_t kKeyAudioIn[] = u"audioin";
inline constexpr char16_t kKeyRinger[] = u"ringer";
inline constexpr char16_t kDefaultSoundDevice[] = u"Windows Default Device";
inline constexpr unsigned kSoundDeviceChars = 256;  // strings up to 256 characters

// The API peer: the program that answers Skype's window-message API. With
// nothing here it is Skype: "Skype.exe", started from Skype's "SkypePath".
inline constexpr char16_t kSectionPeer[] = u"Peer";
inline constexpr char16_t kKeyPeerProcessName[] = u"ProcessName";  // image file name of its process
inline constexpr char16_t kKeyPeerPath[] = u"Path";                // the file to start; relative: in ProgramFolder
inline constexpr char16_t kDefaultPeerImage[] = u"Skype.exe";
inline constexpr unsigned kPeerChars = 260;  // either string, terminator included

// ------------------------------------------------- registry, program's key
// The key path itself is string 10001 (IDS_REGISTRY_KEY in registry_key.h).
inline constexpr char16_t kValueTavelinkPath[] = u"TavelinkPath";  // string; absent: current directory
inline constexpr char16_t kValueLanguage[] = u"Language";          // DWORD; 0, 1, 2 or 6
inline constexpr char16_t kValueSyn[] = u"Syn";                    // DWORD; Synchronous key mode
inline constexpr char16_t kValueRunWithSkype[] = u"RunWithSkype";  // DWORD; 1: start Skype at start-up
inline constexpr char16_t kValueAutorun[] = u"Autorun";            // DWORD; 1: in the user's Run list
// DWORD; the user's own "start with Windows" choice, written with "Autorun"
// wherever the choice is applied (the phone page, the setup). 1.4.1's
// uninstaller resets "Autorun" to 0 and deletes the Run value but knows
// nothing of this one, so an installed copy can put its Run value back.
inline constexpr char16_t kValueAutorunChoice[] = u"AutorunChoice";
inline constexpr char16_t kValueContrast[] = u"Contrast";          // DWORD; 0/absent means 32
inline constexpr char16_t kValueMusicPath[] = u"MusicPath";        // string; absent: default ring tone
inline constexpr char16_t kValueIconPath[] = u"IconPath";          // string; absent: logo\skype_128.bmp
inline constexpr char16_t kValueIncomingRing[] = u"Incoming_Ring";  // DWORD; 0 speaker, 1 buzzer, 2 none
inline constexpr char16_t kValueKeyPressRing[] = u"KeyPress_Ring";  // DWORD; same codes
inline constexpr char16_t kValueBuzzFreq[] = u"Buzz_Freq";          // DWORD, low 16 bits
inline constexpr char16_t kValueBuzzFreq1[] = u"Buzz_Freq1";        // DWORD, low 16 bits
inline constexpr char16_t kValueBuzzTime[] = u"Buzz_Time";          // DWORD, low 16 bits
inline constexpr char16_t kValueHotKey1Status[] = u"HotKey1Status";  // DWORD; non-zero: active
inline constexpr char16_t kValueHotKey1[] = u"HotKey1";              // string
inline constexpr char16_t kValueHotKey2Status[] = u"HotKey2Status";
inline constexpr char16_t kValueHotKey2[] = u"HotKey2";

inline constexpr unsigned kDefaultLanguage = 0;
inline constexpr unsigned kDefaultSyn = 0;
inline constexpr unsigned kDefaultRunWithSkype = 0;
inline constexpr unsigned kDefaultAutorun = 0;
inline constexpr unsigned kDefaultContrast = 0;
inline constexpr int kContrastWhenZero = 32;  // what the readers make of 0 / absent
inline constexpr unsigned kDefaultIncomingRing = 0;
inline constexpr unsigned kDefaultKeyPressRing = 1;
inline constexpr unsigned kDefaultBuzz = 0;
inline constexpr unsigned kDefaultHotKeyStatus = 0;
inline constexpr char16_t kDefaultLogoFile[] = u"\\logo\\skype_128.bmp";  // after ProgramFolder
inline constexpr char16_t kDefaultRingFile[] = u"\\Ring\\ringtone.wav";   // after ProgramFolder

// -------------------------------------------------------------- other keys
inline constexpr char16_t kSkypeKey[] = u"software\\Skype\\Phone\\";
inline constexpr char16_t kValueSkypePath[] = u"SkypePath";
inline constexpr char16_t kSoundMapperKey[] = u"Software\\Microsoft\\Multimedia\\Sound Mapper";
inline constexpr char16_t kValuePlayback[] = u"Playback";
inline constexpr char16_t kValueRecord[] = u"Record";
inline constexpr char16_t kValueSetupPreferredCount[] = u"SetupPreferredAudioDevicesCount";
inline constexpr unsigned kSetupPreferredCountWritten = 100;  // stored with every "Record"
inline constexpr char16_t kRunKey[] = u"Software\\MicroSoft\\Windows\\CurrentVersion\\Run\\";
// The per-user install's Add/Remove entry (the setup's); its "InstallLocation"
// is the installed program's folder.
inline constexpr char16_t kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavelink";
inline constexpr char16_t kValueInstallLocation[] = u"InstallLocation";

// The contrast the readers use for a stored value: 0 (or absent) means 32.
inline constexpr int EffectiveContrast(unsigned stored) {
  return stored == 0 ? kContrastWhenZero : static_cast<int>(stored);
}

}  // namespace tl::cfg
