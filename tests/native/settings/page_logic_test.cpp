// What the settings pages store, change and send, without their windows.
#include "settings/page_logic.h"

#include <gtest/gtest.h>

#include "app/shared_state.h"
#include "audio/audio_state.h"
#include "audio/handset_volume.h"
#include "handset/handset_state.h"
#include "settings/settings_sheet.h"
#include "skype/skype_state.h"
#include "tests/native/audio/fake_mixer.h"
#include "tests/native/doubles.h"
#include "ui/ui_state.h"

namespace tl::test {
namespace {

// This key path ends in a backslash and kMapper does not. Both are used here exactly as spelled,
// as the keys for the lookups below.
const std::u16string kRun = u"Software\\MicroSoft\\Windows\\CurrentVersion\\Run\\";
const std::u16string kMapper = u"Software\\Microsoft\\Multimedia\\Sound Mapper";

// Each test gets a new fixture, with its own fake registry, files, Skype and mixer. The
// constructor points the global Sys, Api and App state at them, so a test needs only the values it
// is about.
class PageLogicTest : public ::testing::Test {
 protected:
  PageLogicTest() {
    Sys.mixer = &mixer;
    Api.SkypeWindow = 0x5000;  // attached: commands reach the wire
    TextCopy(App.ProgramFolder, u"C:\\Program Files\\Tavelink");
  }
  // The body of a destructor runs before the members are destroyed, so the audio state is reset
  // while the mixer and the platform still exist.
  ~PageLogicTest() override { ResetAudioState(); }
  // The folder has to match the one the constructor copies into App.ProgramFolder, or the settings
  // would not be found and every reader would give its defaults.
  void Ini(const std::string& text) { platform.files.Put(u"C:\\Program Files\\Tavelink\\TavelinkCFG.ini", text); }

  TestPlatform platform;
  FakeMixer mixer;
};

TEST_F(PageLogicTest, PageSetTakesOnlyExactlyOne) {
  // No ini file exists yet, and a missing entry counts as shown. Once an entry is there, only the
  // value 1 shows its page: 2 and junk hide it just as 0 does.
  EXPECT_TRUE(ReadPageSet().audio && ReadPageSet().phone && ReadPageSet().ringing && ReadPageSet().version);
  Ini("[PageSet]\nAudioSet=1\nPhoneSet=0\nRingSet=2\nVersionSet=junk\n");
  PageSet p = ReadPageSet();
  EXPECT_TRUE(p.audio);
  EXPECT_FALSE(p.phone);
  EXPECT_FALSE(p.ringing);
  EXPECT_FALSE(p.version);
}

TEST_F(PageLogicTest, TextsFollowTheLanguage) {
  const struct {
    std::int16_t language;
    unsigned base;
    std::u16string text;
  } cases[] = {
      {0, IDS_TAB_AUDIO, u"Audio Setting"}, {0, 10156, u" Sound Device for Skype"},
      {1, 10155, u"静音"},                   {2, 10160, u"windows繫統默認聲音設備"},
      {6, 10152, u"Volume Settings"},        {0, IDS_TAB_VERSION, u"Version"},
      {3, IDS_TAB_AUDIO, u""},  // a language without strings gives empty texts
  };
  for (const auto& c : cases) {
    App.LanguageIndex = c.language;
    EXPECT_EQ(SheetLocalText(c.base), c.text) << c.language << " " << c.base;
  }
  // App.LanguageIndex is still 3 from the last case, the language without strings, so the caption
  // is found without regard to the language.
  EXPECT_EQ(SheetText(IDS_SHEET_CAPTION), u"Tavelink Console");
  // Every page label exists in all four languages.
  for (std::int16_t language : {0, 1, 2, 6}) {
    App.LanguageIndex = language;
    for (unsigned base : {10152u, 10162u, 10167u, 10175u, 10176u, 10181u, 10185u})
      EXPECT_FALSE(SheetLocalText(base).empty()) << language << " " << base;
  }
}

TEST_F(PageLogicTest, StoredDeviceChoicesAndTheirDefaults) {
  StoredDeviceChoices none = ReadStoredDeviceChoices();
  EXPECT_TRUE(none.mapperOpened);  // the key is created by the first open
  // The Sound Mapper values have no fallback and come back empty, while the ini choices fall back
  // to the text of the default entry.
  EXPECT_EQ(none.playback, u"");
  EXPECT_EQ(none.audioOut, u"Windows Default Device");
  EXPECT_EQ(none.ringer, u"Windows Default Device");
  platform.registry.PutString(kMapper, u"Playback", u"USB Phone");
  platform.registry.PutDword(kMapper, u"Record", 7);  // wrong type: read as text bytes, never a crash
  // The ini names no ringer, so that one keeps its default. A device name is returned as it is
  // stored, even when no such device exists.
  Ini("[MultiMedia]\naudioout=USB\naudioin=Nothing Like It\n");
  StoredDeviceChoices c = ReadStoredDeviceChoices();
  EXPECT_EQ(c.playback, u"USB Phone");
  EXPECT_EQ(c.audioOut, u"USB");
  EXPECT_EQ(c.audioIn, u"Nothing Like It");
  EXPECT_EQ(c.ringer, u"Windows Default Device");
  platform.registry.failOpen = true;
  EXPECT_FALSE(ReadStoredDeviceChoices().mapperOpened);
}

TEST_F(PageLogicTest, SoundMapperWrites) {
  StorePlayback(u"Speakers");
  StoreRecord(u"USB Phone");
  EXPECT_EQ(platform.registry.GetString(kMapper, u"Playback"), u"Speakers");
  EXPECT_EQ(platform.registry.GetString(kMapper, u"Record"), u"USB Phone");
  // The count value is written beside the device names in the same key.
  EXPECT_EQ(platform.registry.GetDword(kMapper, u"SetupPreferredAudioDevicesCount"), 100u);
  // The device name has to be the data of the Playback value, not the name of a value.
  EXPECT_FALSE(platform.registry.Has(kMapper + u"", u"Speakers"));
}

TEST_F(PageLogicTest, SkypeDeviceChoicesAndMute) {
  // The default entry is sent as an empty device name, so its command ends in the space after
  // audio_out. Other names go out as they are.
  SendSkypeDevice(SkypeDevice::Out, u"Windows Default Device");
  SendSkypeDevice(SkypeDevice::In, u"USB Phone");
  SendSkypeDevice(SkypeDevice::Ringer, u"Speakers");
  ApplyMuteBox(true);
  EXPECT_EQ(App.MicOn, 0);
  EXPECT_EQ(Ui.RedrawRequest, 1);
  ApplyMuteBox(false);
  EXPECT_EQ(App.MicOn, 1);
  const std::vector<std::string> expected = {"set audio_out ", "set audio_in USB Phone", "set ringer Speakers",
                                             "set mute on", "set mute off"};
  EXPECT_EQ(platform.skype.Take(), expected);
}

TEST_F(PageLogicTest, MixerDeviceNamesForTheLists) {
  EXPECT_TRUE(MixerDeviceNames().empty());
  mixer.Add(u"Realtek");
  mixer.Add(u"USB Phone");
  EXPECT_EQ(MixerDeviceNames(), (std::vector<std::u16string>{u"Realtek", u"USB Phone"}));
  // The default platform's mixer stands in for the fake with its two devices, and the list is
  // empty again rather than left over from the call before.
  Sys.mixer = PlatformDefaults().mixer;
  EXPECT_TRUE(MixerDeviceNames().empty());
}

// The slider's position counts from the loud end: volume = 65535 - position. Position 0 gives
// 65535, and position 49151 gives 16384, which is 0x4000. Both channels get the same value.
TEST_F(PageLogicTest, VolumeSliderIsUpsideDown) {
  mixer.Add(u"USB Phone");
  // The device is added first, so that it is there when the handset volume is created.
  CreateHandsetVolume();
  ApplyVolumeSlider(0);
  EXPECT_EQ(mixer.devices[0].volume, (std::vector<std::uint32_t>{65535, 65535}));
  ApplyVolumeSlider(65535 - 0x4000);
  EXPECT_EQ(mixer.devices[0].volume, (std::vector<std::uint32_t>{0x4000, 0x4000}));
}

// LoadPhoneSettings returns the paths and flags, but it writes the contrast straight into
// App.ContrastLevel. A caller that ignores the result has still changed that level.
TEST_F(PageLogicTest, PhoneSettingsReadAndContrastDefault) {
  App.ContrastLevel = 44;
  PhoneSettings none = LoadPhoneSettings();
  EXPECT_EQ(none.ringer, u"");
  EXPECT_EQ(none.synchronous, 0);
  EXPECT_EQ(App.ContrastLevel, 44);  // missing value: unchanged
  platform.registry.PutString(kProgramKey, u"MusicPath", u"C:\\r.wav");
  platform.registry.PutString(kProgramKey, u"IconPath", u"C:\\l.bmp");
  platform.registry.PutDword(kProgramKey, u"Syn", 1);
  platform.registry.PutDword(kProgramKey, u"Contrast", 0);
  platform.registry.PutDword(kProgramKey, u"Autorun", 1);
  platform.registry.PutString(kProgramKey, u"RunWithSkype", u"a long text, not a DWORD");
  PhoneSettings s = LoadPhoneSettings();
  EXPECT_EQ(s.ringer, u"C:\\r.wav");
  EXPECT_EQ(s.logo, u"C:\\l.bmp");
  EXPECT_EQ(s.synchronous, 1);
  EXPECT_EQ(s.autoRun, 1);
  EXPECT_EQ(s.runWithSkype, 0);  // too long for a DWORD: left as it was
  EXPECT_EQ(App.ContrastLevel, 32);  // stored 0 becomes 32
}

TEST_F(PageLogicTest, ChooserFolderAndPathLimits) {
  std::u16string folder;
  // The folders hang off the process's current directory, not off App.ProgramFolder.
  platform.files.currentDirectory = u"C:\\Work";
  ASSERT_TRUE(ChooserFolder(Chooser::Ringer, &folder));
  EXPECT_EQ(folder, u"C:\\Work\\Ring\\");
  ASSERT_TRUE(ChooserFolder(Chooser::Logo, &folder));
  EXPECT_EQ(folder, u"C:\\Work\\logo\\");
  platform.files.currentDirectory = u"C:\\" + std::u16string(196, u'd');  // 199 characters
  EXPECT_TRUE(ChooserFolder(Chooser::Logo, &folder));
  platform.files.currentDirectory += u"e";  // 200: no room for the terminator
  EXPECT_FALSE(ChooserFolder(Chooser::Logo, &folder));

  const std::u16string ok = u"C:\\" + std::u16string(192, u'r') + u".wav";  // 199
  const std::u16string tooLong = u"C:\\" + std::u16string(193, u'r') + u".wav";  // 200
  // The length is checked before anything else happens: a refused path is neither stored nor sent
  // to Skype.
  EXPECT_FALSE(AcceptChosenFile(Chooser::Ringer, tooLong));
  EXPECT_FALSE(platform.registry.Has(kProgramKey, u"MusicPath"));
  EXPECT_TRUE(platform.skype.Take().empty());
  EXPECT_TRUE(AcceptChosenFile(Chooser::Ringer, ok));
  EXPECT_EQ(platform.registry.GetString(kProgramKey, u"MusicPath"), ok);
  EXPECT_EQ(platform.skype.Take(), std::vector<std::string>{"set ringtone 1 " + Utf16ToUtf8(ok)});
}

// A logo is copied to Display.LogoPath and stored as IconPath. Unlike a ringer file it causes no
// Skype command.
TEST_F(PageLogicTest, LogoChoiceGoesToTheUiLoopNotToSkype) {
  EXPECT_TRUE(AcceptChosenFile(Chooser::Logo, u"C:\\pics\\me.bmp"));
  EXPECT_EQ(std::u16string(Display.LogoPath), u"C:\\pics\\me.bmp");
  EXPECT_EQ(platform.registry.GetString(kProgramKey, u"IconPath"), u"C:\\pics\\me.bmp");
  EXPECT_TRUE(platform.skype.Take().empty());
}

TEST_F(PageLogicTest, AutoRunAddsAndRemovesTheRunEntry) {
  ApplyAutoRun(0);  // nothing to remove: no key is created, no failure
  EXPECT_FALSE(platform.registry.Has(kRun, u"Tavelink"));
  // The setting is stored even when there was no Run entry to take away.
  EXPECT_EQ(platform.registry.GetDword(kProgramKey, u"Autorun"), 0u);
  ApplyAutoRun(1);
  // Quoted: unquoted, the system would try C:\Program first.
  EXPECT_EQ(platform.registry.GetString(kRun, u"Tavelink"), u"\"C:\\Program Files\\Tavelink\\Tavelink.lnk\"");
  EXPECT_EQ(platform.registry.GetDword(kProgramKey, u"Autorun"), 1u);
  EXPECT_EQ(platform.registry.GetDword(kProgramKey, u"AutorunChoice"), 1u);  // the user's own record
  ApplyAutoRun(0);
  EXPECT_FALSE(platform.registry.Has(kRun, u"Tavelink"));
  EXPECT_EQ(platform.registry.GetDword(kProgramKey, u"Autorun"), 0u);
  EXPECT_EQ(platform.registry.GetDword(kProgramKey, u"AutorunChoice"), 0u);
  ApplyRunWithSkype(1);
  EXPECT_EQ(platform.registry.GetDword(kProgramKey, u"RunWithSkype"), 1u);
}

TEST_F(PageLogicTest, RingingSettings) {
  RingingSettings none = LoadRingingSettings();
  EXPECT_EQ(none.incoming, 0);
  EXPECT_EQ(none.keyPress, 1);
  platform.registry.PutDword(kProgramKey, u"Incoming_Ring", 2);
  platform.registry.PutDword(kProgramKey, u"KeyPress_Ring", 0);
  RingingSettings s = LoadRingingSettings();
  EXPECT_EQ(s.incoming, 2);
  EXPECT_EQ(s.keyPress, 0);

  // The choice goes both to the handset state and to the registry, so it holds at once and is
  // there for the next load.
  ApplyIncomingRing(1);
  EXPECT_EQ(Handset.Incoming_Ring, 1);
  EXPECT_EQ(platform.registry.GetDword(kProgramKey, u"Incoming_Ring"), 1u);

  // Index 2 turns the key tone off, 1 and 0 turn it on, and each raises a request. Index -1
  // touches neither field, yet it is still kept and stored, in the registry as 0xFFFFFFFF.
  const struct {
    std::int32_t index;
    std::uint8_t toneOn, request;
  } keys[] = {{2, 0, 1}, {1, 1, 1}, {0, 1, 1}, {-1, 9, 0}};
  for (const auto& k : keys) {
    // 9 is neither on nor off, so a tone field that was left alone can be told from one that was
    // written.
    Handset.KeyToneOn = 9;
    Handset.KeyToneRequest = 0;
    ApplyKeyPressRing(k.index);
    EXPECT_EQ(Handset.KeyPress_Ring, k.index);
    EXPECT_EQ(Handset.KeyToneOn, k.toneOn) << k.index;
    EXPECT_EQ(Handset.KeyToneRequest, k.request) << k.index;
    EXPECT_EQ(platform.registry.GetDword(kProgramKey, u"KeyPress_Ring"), static_cast<std::uint32_t>(k.index));
  }
}

TEST_F(PageLogicTest, BuzzerSliderReleaseSetsAllThreeStoresOne) {
  // The upper half of Buzz_Time holds other bits that a slider must keep: 0xABCD0000 with a time
  // of 9 becomes 0xABCD0009.
  Handset.Buzz_Time = 0xABCD0000u;
  // All three positions go to memory, but the first argument names the one slider whose value is
  // written to the registry.
  ApplyBuzzerSliders(BuzzerSlider::Freq1, 7, 12, 9);
  EXPECT_EQ(Handset.Buzz_Freq, 7);
  EXPECT_EQ(Handset.Buzz_Freq1, 12);
  EXPECT_EQ(Handset.Buzz_Time, 0xABCD0009u);
  EXPECT_EQ(platform.registry.GetDword(kProgramKey, u"Buzz_Freq1"), 12u);
  EXPECT_FALSE(platform.registry.Has(kProgramKey, u"Buzz_Freq"));
  EXPECT_FALSE(platform.registry.Has(kProgramKey, u"Buzz_Time"));
  platform.registry.failOpen = true;  // in memory all the same
  ApplyBuzzerSliders(BuzzerSlider::Time, 3, 4, 15);
  EXPECT_EQ(Handset.Buzz_Time, 0xABCD000Fu);
}

TEST_F(PageLogicTest, FirmwareText) {
  EXPECT_EQ(FirmwareText("1.2.03 "), u"1.2.03 ");
  // The text ends at the first zero byte, so the "3" behind it is lost. Trailing spaces are kept,
  // as the case above shows.
  const char withZero[] = {'1', '.', 0, '3', ' ', ' ', ' ', 0};
  EXPECT_EQ(FirmwareText(withZero), u"1.");
  // Each byte that is not valid text becomes one U+FFFD. The literal is split because a and b are
  // hex digits and would otherwise be read as part of the \xfe escape.
  EXPECT_EQ(FirmwareText("\xff\xfe" "ab"), u"\ufffd\ufffd" u"ab");
  EXPECT_EQ(FirmwareText(nullptr), u"");
}

}  // namespace
}  // namespace tl::test
