// The handset's sound device search, line set-up, volume reads and writes and
// change notifications, against a scriptable mixer.
#include "audio/handset_volume.h"

#include <gtest/gtest.h>

#include "audio/audio_state.h"
#include "tests/native/doubles.h"
#include "fake_mixer.h"

namespace tl::test {
namespace {

// Runs the handset volume code against FakeMixer and checks both the object it returns and what
// the mixer recorded. The fixture points Sys.mixer at its own mixer, a test describes the devices,
// and CreateHandsetVolume then searches them and sets up an object. That object outlives the call:
// shared audio state holds the current object and the one that receives change notifications,
// which may be two different ones. Tests that loop over cases therefore call ResetAudioState
// before each case.
class HandsetVolumeTest : public ::testing::Test {
 protected:
  HandsetVolumeTest() { Sys.mixer = &mixer; }
  // Members are destroyed after this body, so the mixer still exists while the remaining objects
  // close their handles and windows on it.
  ~HandsetVolumeTest() override { ResetAudioState(); }
  std::u16string Device() const { return Audio.HandsetAudioDevice; }

  TestPlatform platform;
  FakeMixer mixer;
};

TEST_F(HandsetVolumeTest, SearchTakesFirstMatchingProductNameInIdOrder) {
  struct Case {
    std::vector<std::u16string> names;
    std::u16string expected;
    unsigned mixerId;
  };
  const Case cases[] = {
      {{u"Realtek HD", u"SKYPE PHONE 2", u"USB Audio"}, u"SKYPE PHONE 2", 1},
      {{u"USB Headset", u"SKYPE PHONE"}, u"USB Headset", 0},      // any USB device counts
      {{u"Realtek", u"USB_Audio_Handset"}, u"USB_Audio_Handset", 1},
      {{u"usb lower case", u"Skype Phone", u"SKYPE PHONE"}, u"SKYPE PHONE", 2},  // case-sensitive
      {{u"SKYPE PHON", u"US"}, u"", 0},                           // too short: no match, mixer 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(Utf16ToUtf8(c.expected)));
    // The reset has to come before the mixer is replaced: it closes mixers and destroys windows,
    // and those calls would otherwise be counted in the new record.
    ResetAudioState();
    // Assigned in place, so the pointer held by Sys.mixer keeps pointing at this object.
    mixer = FakeMixer();
    for (const auto& n : c.names) mixer.Add(n);
    CHandsetVolume* v = CreateHandsetVolume();
    // The flags are the same in every row, even the last, where nothing matches and mixer 0 is
    // taken as the fallback. Only the id and the stored name tell a match from a fallback.
    EXPECT_EQ(v->m_bFound, 1);
    EXPECT_EQ(v->m_bReady, 1);
    EXPECT_EQ(v->m_bUsable, 1);
    EXPECT_EQ(v->m_uMixerId, c.mixerId);
    EXPECT_EQ(Device(), c.expected);
    EXPECT_EQ(NotifiedHandsetVolume(), v);
  }
}

// 31 characters and a terminator exactly fill the 32 places that DeviceName is given, so this is
// the longest name that can arrive whole.
TEST_F(HandsetVolumeTest, LongProductNameIsKeptWhole) {
  mixer.Add(u"USB Audio Handset Device 123456");  // 31 characters
  CreateHandsetVolume();
  EXPECT_EQ(Device(), u"USB Audio Handset Device 123456");
}

TEST_F(HandsetVolumeTest, FallbackToMixerZeroKeepsTheEarlierName) {
  mixer.Add(u"USB Phone");
  CreateHandsetVolume();
  ASSERT_EQ(Device(), u"USB Phone");
  // The handset is unplugged: only the built-in device is left.
  mixer.devices.clear();
  mixer.Add(u"Realtek HD");
  mixer.Add(u"Speakers");
  CHandsetVolume* v = CreateHandsetVolume();
  EXPECT_EQ(v->m_bFound, 1);
  EXPECT_EQ(v->m_uMixerId, 0u);
  EXPECT_EQ(v->m_bUsable, 1);
  // The stored name belongs to the shared state, not to the object, and there is no reset between
  // the two searches. Falling back to mixer 0 does not write it, so it still names the unplugged
  // device and not "Realtek HD".
  EXPECT_EQ(Device(), u"USB Phone");
  EXPECT_EQ(CurrentHandsetVolume(), v);
}

TEST_F(HandsetVolumeTest, MixerWithoutWaveOutputBeforeTheHandsetEndsTheSearch) {
  mixer.Add(u"Microphone").hasWaveOut = false;
  mixer.Add(u"USB Phone");
  CHandsetVolume* v = CreateHandsetVolume();
  EXPECT_EQ(v->m_bFound, 0);
  EXPECT_EQ(v->m_bUsable, 0);
  EXPECT_EQ(v->GetVolume(), -1);
  EXPECT_EQ(Device(), u"");
  EXPECT_EQ(NotifiedHandsetVolume(), nullptr);
  // Device 1 has a matching name but is never opened: the search opens device 0, finds no
  // wave-output line, closes it and stops. The window made for the search goes with it.
  EXPECT_EQ(mixer.opened, std::vector<unsigned>{0});
  EXPECT_EQ(mixer.closed, std::vector<unsigned>{0});
  EXPECT_EQ(mixer.windowsDestroyed, 1);
}

TEST_F(HandsetVolumeTest, SearchFailuresLeaveAnUnusableObject) {
  struct Case {
    const char* what;
    void (*arrange)(FakeMixer&);
  };
  const Case cases[] = {
      {"no mixer", [](FakeMixer& m) { m.devices.clear(); }},
      {"no wave output", [](FakeMixer& m) { m.waveMapperFails = true; }},
      {"no window", [](FakeMixer& m) { m.windowFails = true; }},
      {"mixer 0 cannot open", [](FakeMixer& m) { m.devices[0].openFails = true; }},
      {"fallback without wave line", [](FakeMixer& m) {
         // With the handset removed, mixer 0 is the only candidate left, so here it is the
         // fallback itself that has no line.
         m.devices.resize(1);
         m.devices[0].hasWaveOut = false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAudioState();
    mixer = FakeMixer();
    mixer.Add(u"Realtek");
    mixer.Add(u"USB Phone");
    c.arrange(mixer);
    CHandsetVolume* v = CreateHandsetVolume();
    EXPECT_EQ(v->m_bFound, 0);
    EXPECT_EQ(v->m_bReady, 0);
    EXPECT_EQ(v->GetVolume(), -1);
    // The unsigned getters report failure as 0xFFFFFFFF, the same bits as the -1 from GetVolume.
    EXPECT_EQ(v->GetMaximum(), 0xFFFFFFFFu);
    v->SetVolume(100);  // does nothing, does not crash
    v->SwitchLineOn();
    // Compares the two counts and not each with zero, because some rows fail before a mixer is
    // opened and others after.
    EXPECT_EQ(mixer.opened.size(), mixer.closed.size());
    EXPECT_EQ(mixer.windowsCreated, mixer.windowsDestroyed);
  }
}

TEST_F(HandsetVolumeTest, NoPlatformMixerAtAll) {
  Sys.mixer = PlatformDefaults().mixer;
  CHandsetVolume* v = CreateHandsetVolume();
  EXPECT_EQ(v->m_bFound, 0);
  EXPECT_EQ(v->GetVolume(), -1);
  v->SetVolume(5);
}

TEST_F(HandsetVolumeTest, MissingOrDisabledVolumeControl) {
  for (bool disabled : {false, true}) {
    ResetAudioState();
    mixer = FakeMixer();
    auto& d = mixer.Add(u"USB Phone");
    if (disabled)
      d.volumeFlags = kMixerControlDisabled;
    else
      d.hasVolume = false;
    CHandsetVolume* v = CreateHandsetVolume();
    EXPECT_EQ(v->m_bFound, 1);
    EXPECT_EQ(v->m_bReady, 1);
    // Found and ready but not usable: the mixer and its line are there, only the volume control is
    // missing or disabled.
    EXPECT_EQ(v->m_bUsable, 0);
    EXPECT_EQ(v->GetVolume(), -1);
    EXPECT_EQ(v->GetStepCount(), 0xFFFFFFFFu);
    // 0x100 lies within the default range of 0 to 65535, so it is the unusable state that stops
    // this write, not the bounds.
    v->SetVolume(0x100);
    EXPECT_EQ(mixer.devices[0].volume, (std::vector<std::uint32_t>{0x8000, 0x8000}));
  }
}

TEST_F(HandsetVolumeTest, StereoReadsFirstChannelAndWritesBoth) {
  auto& d = mixer.Add(u"USB Phone");
  // Two different values show which channel is read; an average or a maximum would not give
  // 0x1234.
  d.volume = {0x1234, 0x9999};
  CHandsetVolume* v = CreateHandsetVolume();
  EXPECT_EQ(v->m_nChannels, 2);
  EXPECT_EQ(v->GetVolume(), 0x1234);
  v->SetVolume(0x4000);
  EXPECT_EQ(mixer.devices[0].volume, (std::vector<std::uint32_t>{0x4000, 0x4000}));
  mixer.getFails = true;
  EXPECT_EQ(v->GetVolume(), -1);
}

TEST_F(HandsetVolumeTest, SetVolumeOutsideTheBoundsChangesNothing) {
  auto& d = mixer.Add(u"USB Phone", 1);
  d.minimum = 0x100;
  d.maximum = 0xF000;
  d.volume = {0x2000};
  CHandsetVolume* v = CreateHandsetVolume();
  EXPECT_EQ(v->GetMinimum(), 0x100u);
  EXPECT_EQ(v->GetMaximum(), 0xF000u);
  // The bounds are inclusive, so 0xFF and 0xF001 are the nearest values outside. They are ignored
  // and not clamped: after 0xF001 the volume is still 0x2000, not 0xF000.
  for (std::uint32_t bad : {0x0u, 0xFFu, 0xF001u, 0xFFFFFFFFu}) {
    v->SetVolume(bad);
    EXPECT_EQ(v->GetVolume(), 0x2000) << bad;
  }
  for (std::uint32_t good : {0x100u, 0xF000u}) {
    v->SetVolume(good);
    EXPECT_EQ(v->GetVolume(), static_cast<std::int32_t>(good));
  }
}

// Global because Record is a plain function and cannot reach the fixture. It outlives a test, so a
// test that uses it has to clear it first.
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_calls;
void Record(std::uint32_t volume, std::uint32_t value) { g_calls.push_back({volume, value}); }

TEST_F(HandsetVolumeTest, ChangeNotificationsReachOnlyTheNotifiedObjectsVolumeControl) {
  g_calls.clear();
  mixer.Add(u"USB Phone").volume = {0x3000, 0x3000};
  CHandsetVolume* v = CreateHandsetVolume();
  EXPECT_EQ(v->m_uChangeValue, 1000u);  // the set-up's do-nothing callback
  NotifyMixerControlChange(FakeMixer::kVolumeId(0));  // harmless
  v->SetChangeCallback(Record, 42);
  NotifyMixerControlChange(FakeMixer::kVolumeId(0) + 1);  // another control
  EXPECT_TRUE(g_calls.empty());
  NotifyMixerControlChange(FakeMixer::kVolumeId(0));
  ASSERT_EQ(g_calls.size(), 1u);
  // The callback gets the volume as read from the mixer, 0x3000, and then the value registered
  // with it, 42.
  EXPECT_EQ(g_calls[0], std::make_pair(0x3000u, 42u));
  // A later failed search leaves the older object notified; a new successful
  // one takes over.
  mixer.waveMapperFails = true;
  CreateHandsetVolume();
  EXPECT_EQ(NotifiedHandsetVolume(), v);
  // v stays alive (and open) for as long as it is the notified object.
  EXPECT_EQ(LiveHandsetVolumes(), 2u);
  EXPECT_TRUE(mixer.closed.empty());
  NotifyMixerControlChange(FakeMixer::kVolumeId(0));
  EXPECT_EQ(g_calls.size(), 2u);
  mixer.waveMapperFails = false;
  CHandsetVolume* w = CreateHandsetVolume();
  EXPECT_EQ(NotifiedHandsetVolume(), w);
  NotifyMixerControlChange(FakeMixer::kVolumeId(0));
  EXPECT_EQ(g_calls.size(), 2u);  // w has the do-nothing callback
  // Once replaced and no longer notified, v is released: its mixer closed
  // and its window destroyed; only w is left.
  EXPECT_EQ(LiveHandsetVolumes(), 1u);
  // Device 0 was opened twice, once for v and once for w, but closed only once: w still holds its
  // own handle.
  EXPECT_EQ(mixer.closed, (std::vector<unsigned>{0}));
  EXPECT_EQ(mixer.windowsCreated - mixer.windowsDestroyed, 1);
}

TEST_F(HandsetVolumeTest, ReplacedObjectsAreReleasedSoNothingGrows) {
  struct Case {
    const char* what;
    bool handsetPresent;  // the search finds the handset, else falls back to mixer 0
    bool searchFails;     // no default wave output: no mixer, no window
  } cases[] = {{"handset", true, false}, {"fallback", false, false}, {"failing", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAudioState();
    mixer = FakeMixer();
    mixer.Add(c.handsetPresent ? u"USB Phone" : u"Realtek HD");
    CreateHandsetVolume();  // found: the first object is open and notified
    // Set after the first creation, so in the failing row the first object holds a mixer and a
    // window and the later ones get neither.
    mixer.waveMapperFails = c.searchFails;
    // The comma runs the left side first: each round reads through the current object and then
    // replaces it.
    for (int i = 0; i < 1000; ++i) CurrentHandsetVolume()->GetVolume(), CreateHandsetVolume();
    // The current object, plus the first one while it is still notified.
    EXPECT_EQ(LiveHandsetVolumes(), c.searchFails ? 2u : 1u);
    // In the failing row this one window belongs to the first object, which is still notified; in
    // the other rows it belongs to the newest.
    EXPECT_EQ(mixer.windowsCreated - mixer.windowsDestroyed, 1);
    EXPECT_EQ(mixer.opened.size() - mixer.closed.size(), 1u);
    ResetAudioState();
    EXPECT_EQ(mixer.windowsCreated, mixer.windowsDestroyed);
    EXPECT_EQ(mixer.opened.size(), mixer.closed.size());
  }
}

TEST_F(HandsetVolumeTest, SwitchLineSetsMuteAndListControls) {
  auto& d = mixer.Add(u"USB Phone");
  // The fourth field is the number of items. On this stereo line the mux with 3 items takes 2 x 3
  // = 6 values, while the uniform control with 2 items takes one set for both channels, so 2
  // values.
  d.extra = {{200, kMixerControlMute, 0, 0, 0, 1, 0},
             {201, kMixerControlMux, 0, 3, 0, 1, 0},
             {202, kMixerControlMixer, kMixerControlUniform, 2, 0, 1, 0},
             {203, 0x50030001 + 5, 0, 0, 0, 1, 0}};  // some other control: untouched
  CHandsetVolume* v = CreateHandsetVolume();
  v->SwitchLineOff();
  // Mute and list controls work in opposite senses: off writes 1 to the mute and 0 to the list
  // items, on writes the reverse.
  EXPECT_EQ(mixer.devices[0].values[200], (std::vector<std::uint32_t>{1, 1}));
  // The parentheses matter: (6, 0) builds six zeros, while braces would build the two values 6 and
  // 0.
  EXPECT_EQ(mixer.devices[0].values[201], (std::vector<std::uint32_t>(6, 0)));
  EXPECT_EQ(mixer.devices[0].values[202], (std::vector<std::uint32_t>(2, 0)));
  v->SwitchLineOn();
  EXPECT_EQ(mixer.devices[0].values[200], (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(mixer.devices[0].values[201], (std::vector<std::uint32_t>(6, 1)));
  // Uses count because operator[] would itself insert an entry for 203.
  EXPECT_EQ(mixer.devices[0].values.count(203), 0u);
}

}  // namespace
}  // namespace tl::test
