// The inert facilities Sys holds where nothing is installed: that they are
// there from load on, that one call puts every one back, what each answers,
// and that the core takes the few whose absence means something (no clock, no
// handset library, no Skype wire) for absent rather than for idle.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "app/watchers.h"
#include "core/text.h"
#include "handset/screens.h"
#include "platform/mixer_api.h"
#include "platform/platform.h"
#include "skype/model.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "tests/native/audio/fake_mixer.h"
#include "tests/native/doubles.h"
#include "tests/native/handset/fixture.h"
#include "ui/ui_state.h"

namespace tl::test {
namespace {

// The addresses are compared, not the contents, so equal lists mean the very same objects. A
// facility added to Platform has to be added here as well, or the tests on these lists pass
// without covering it.
std::vector<const void*> Facilities(const Platform& p) {
  return {p.registry, p.ini,       p.events, p.skype, p.handset, p.clock,   p.files,
          p.glyphs,   p.processes, p.keys,   p.trace, p.strings, p.threads, p.mixer};
}

// Read while this file's globals are constructed, in whatever order the
// program's files run their constructors: the defaults must be there already.
const std::vector<const void*> kAtLoad = Facilities(Sys);

TEST(PlatformDefaults, AreInPlaceAtLoadAndEveryOneExists) {
  const std::vector<const void*> defaults = Facilities(PlatformDefaults());
  EXPECT_EQ(kAtLoad, defaults);
  // The comparison above would also hold if both lists had the same null entry, so null is ruled
  // out separately.
  for (std::size_t i = 0; i < defaults.size(); ++i) EXPECT_NE(defaults[i], nullptr) << i;
}

TEST(PlatformDefaults, RestoringPutsEveryFacilityBack) {
  TestPlatform p;
  FakeMixer mixer;
  // Each slot must differ from its default before the restore, or the comparison after it would
  // prove nothing for that slot; the loop below insists on this, and the mixer is installed by
  // hand for it.
  Sys.mixer = &mixer;
  const std::vector<const void*> installed = Facilities(Sys), defaults = Facilities(PlatformDefaults());
  for (std::size_t i = 0; i < installed.size(); ++i) ASSERT_NE(installed[i], defaults[i]) << i;
  RestorePlatformDefaults();
  EXPECT_EQ(Facilities(Sys), Facilities(PlatformDefaults()));
  EXPECT_TRUE(IsDefault(Sys.clock) && IsDefault(Sys.handset) && IsDefault(Sys.skype));
  // IsDefault judges the object it is given, not what Sys now holds: the doubles are still not
  // defaults after the restore. The casts give it interface pointers, as the slots of Sys are.
  EXPECT_FALSE(IsDefault(static_cast<IClock*>(&p.clock)));
  EXPECT_FALSE(IsDefault(static_cast<IHandsetLibrary*>(&p.handset)));
  EXPECT_FALSE(IsDefault(static_cast<ISkypeWire*>(&p.skype)));
}

TEST(PlatformDefaults, EachHasNothingAndDoesNothing) {
  const Platform& d = PlatformDefaults();

  std::uintptr_t handle = 99;
  EXPECT_EQ(d.registry->CreateKey(RegRoot::CurrentUser, kProgramKey, &handle), 1);
  EXPECT_EQ(handle, 0u);
  handle = 99;
  EXPECT_EQ(d.registry->OpenKeyForWrite(RegRoot::CurrentUser, kProgramKey, &handle), 1);
  EXPECT_EQ(handle, 0u);
  handle = 99;
  EXPECT_EQ(d.registry->OpenKeyForRead(RegRoot::CurrentUser, kProgramKey, &handle), 1);
  EXPECT_EQ(handle, 0u);
  unsigned char bytes[4] = {1, 2, 3, 4};
  std::uint32_t type = 0, size = sizeof bytes;
  EXPECT_NE(d.registry->QueryValue(1, u"Autorun", &type, bytes, &size), 0);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_NE(d.registry->SetValue(1, u"Autorun", REG_TYPE_DWORD, bytes, 4), 0);
  EXPECT_NE(d.registry->DeleteValue(1, u"Autorun"), 0);

  EXPECT_EQ(d.ini->ReadInt(u"PhoneSet", u"VID", 6408, u"C:\\Tavelink\\Tavelink.ini"), 6408);
  char16_t text[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(d.ini->ReadString(u"MultiMedia", u"ringer", u"Windows", text, 4, u"C:\\t.ini"), 3u);
  EXPECT_EQ(std::u16string(text), u"Win");

  bool answered = true;
  EXPECT_EQ(d.skype->SendCopyData(1, 2, "focus", 6, &answered), 0);
  EXPECT_FALSE(answered);
  EXPECT_EQ(d.skype->SendCopyData(1, 2, "focus", 6, nullptr), 0);
  EXPECT_EQ(d.skype->WindowImageName(1), u"");

  EXPECT_EQ(d.handset->InitHIDDev(), 0);
  EXPECT_EQ(d.handset->EP1Return(), nullptr);

  EXPECT_EQ(d.clock->Now(), 0);
  EXPECT_EQ(d.clock->TickMs(), 0u);
  LocalTime t = d.clock->ToLocal(1797500000), none;
  EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, t.weekday}),
            std::vector<int>({none.year, none.month, none.day, none.hour, none.minute, none.second, none.weekday}));
  d.clock->SleepMs(1000);
  EXPECT_EQ(d.clock->Now(), 0) << "a sleep moves nothing";

  std::vector<unsigned char> read = {7};
  EXPECT_FALSE(d.files->ReadFile(u"C:\\Tavelink\\KeyTable", &read, 100));
  EXPECT_EQ(d.files->CurrentDirectory(), u"");
  EXPECT_EQ(d.files->ModulePath(), u"");

  unsigned char rows[32];
  std::memset(rows, 0x5A, sizeof rows);
  d.glyphs->Render(u"AB", 2, rows);
  for (unsigned char r : rows) EXPECT_EQ(r, 0x5A);

  std::vector<std::u16string> names;
  EXPECT_FALSE(d.processes->Snapshot(&names));
  EXPECT_FALSE(d.processes->Start(u"C:\\Skype.exe"));

  EXPECT_EQ(d.strings->Load(1), u"");
  const char16_t* pairs[][2] = {{u"alice", u"Bob"}, {u"~x", u"a"}, {u"\u00C9mile", u"emile"}, {u"ab", u"AB"}};
  for (auto& pr : pairs) EXPECT_EQ(d.strings->CompareNoCase(pr[0], pr[1]), TextCompareI(pr[0], pr[1]));
  EXPECT_TRUE(d.strings->OrdinalOrder());

  EXPECT_EQ(d.threads->Start([] {}, 4096), 0u);

  // The mixer: no device, and every call fails without filling anything in.
  EXPECT_EQ(d.mixer->DeviceCount(), 0u);
  char16_t deviceName[32] = {u'x', 0};
  EXPECT_EQ(d.mixer->DeviceName(0, deviceName), kMmError);
  EXPECT_EQ(std::u16string(deviceName), u"x");
  std::uint32_t mixerId = 7;
  EXPECT_EQ(d.mixer->CheckWaveMapper(&mixerId), kMmError);
  EXPECT_EQ(mixerId, 7u);
  EXPECT_EQ(d.mixer->CreateNotifyWindow(), 0u);
  MixerHandle mixer = 0x55;
  EXPECT_EQ(d.mixer->Open(0, 0x1001, &mixer), kMmError);
  EXPECT_EQ(mixer, 0x55u);
  MixerLine line;
  line.lineId = 9;
  EXPECT_EQ(d.mixer->LineByComponent(mixer, kMixerComponentSrcWaveOut, &line), kMmError);
  EXPECT_EQ(line.lineId, 9u);
  MixerControl control;
  control.controlId = 11;
  EXPECT_EQ(d.mixer->ControlByType(mixer, 9, kMixerControlVolume, &control), kMmError);
  EXPECT_EQ(control.controlId, 11u);
  std::vector<MixerControl> controls(2);
  EXPECT_EQ(d.mixer->AllControls(mixer, 9, 2, &controls), kMmError);
  EXPECT_EQ(controls.size(), 2u);
  std::uint32_t values[2] = {3, 4};
  EXPECT_EQ(d.mixer->GetValues(mixer, 11, 2, 0, values), kMmError);
  EXPECT_EQ(std::vector<std::uint32_t>(values, values + 2), (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(d.mixer->SetValues(mixer, 11, 2, 0, values), kMmError);
  d.mixer->Close(mixer);
  d.mixer->DestroyNotifyWindow(0x1001);
}

// ------------------------------------------ the core with a facility missing
class MissingFacilityTest : public HandsetTest {};

TEST_F(MissingFacilityTest, WithoutAClockTheStatusLineShowsNoTime) {
  RenderScreen(UI_IDLE);
  // The time is checked first, so that the dashes afterwards are known to replace it in the same
  // cells.
  ASSERT_EQ(Cells(0, 9, 6), u" 09:41");
  Sys.clock = PlatformDefaults().clock;
  RenderScreen(UI_IDLE);
  EXPECT_EQ(Cells(0, 9, 6), u" --:--");
}

TEST_F(MissingFacilityTest, WithoutAClockAHistoryEntryHasNoTimeAndACallNoLength) {
  char16_t out[kHistoryTimeChars];
  FormatHistoryTime(out, p.clock.Now());
  ASSERT_NE(std::u16string(out), u"");
  Sys.clock = PlatformDefaults().clock;
  // The time passed is still a valid one from the double, so the empty text comes from the missing
  // clock and not from a time of 0.
  FormatHistoryTime(out, p.clock.Now());
  EXPECT_EQ(std::u16string(out), u"");

  TextCopy(Model.CallPartnerName[0], u"Bob");
  TextCopy(Model.CallStatusText[0], u"INPROGRESS");
  // With a clock this call would be 75 seconds long, 01:15. The default clock answers 0, which
  // lies far before the start, so the difference must not be shown and the line stays at 00:00.
  Model.CallStart[0] = p.clock.Now() - 75;  // begun while there was a clock
  RenderScreen(UI_TALK);
  EXPECT_EQ(Line(3), Pad16(u"   00:00"));
}

TEST_F(MissingFacilityTest, WithoutAHandsetLibraryNoDeviceIsAwaitedOrReported) {
  Sys.handset = PlatformDefaults().handset;
  // A wait would never end: the default library finds no device.
  p.clock.onSleep = [](unsigned) { throw std::runtime_error("waits for a device without a library"); };
  // The flag is set as for a running wait, and DeviceWaitThread, called directly here, must clear
  // it even when it gives up at once.
  App.DeviceWaitRunning = 1;
  DeviceWaitThread();
  EXPECT_EQ(App.DeviceWaitRunning, 0);
  EXPECT_EQ(p.clock.sleptMs, 0u);
  EXPECT_TRUE(p.events.phoneEvents.empty());
}

TEST_F(MissingFacilityTest, WithoutASkypeWireTheLinkStaysAndNothingIsDiscovered) {
  Api.ApiWindow = 0xA91;
  Api.SkypeWindow = 0x5C0;
  // The default wire reports no answer to every send. SendCommand must not take that for a Skype
  // that has gone: the window stays 0x5C0 and no discovery is broadcast, though the command is
  // still traced.
  Sys.skype = PlatformDefaults().skype;
  EXPECT_EQ(SendCommand(u"focus"), 0);
  EXPECT_EQ(Api.SkypeWindow, 0x5C0u);
  EXPECT_TRUE(p.events.broadcasts.empty());
  EXPECT_TRUE(p.trace.Contains("SENDMESSAGE: focus\n"));
  EXPECT_FALSE(p.trace.Contains("did not answer"));
}

// The default clock stands at 0 even after a sleep, so a time limit measured on it would never run
// out; the wait has to be refused before it begins.
TEST_F(MissingFacilityTest, WithoutAClockTheApiWindowIsNotAwaited) {
  Api.ApiWindow = 0;
  Sys.clock = PlatformDefaults().clock;
  EXPECT_FALSE(WaitForApiWindow());
  EXPECT_TRUE(p.trace.Contains("No API window"));
}

}  // namespace
}  // namespace tl::test
