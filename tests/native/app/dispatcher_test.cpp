// The frame's event dispatcher: every WM_PHONE_EVENT code and report type,
// with the frame's own actions recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/shared_state.h"
#include "audio/audio_state.h"
#include "audio/handset_volume.h"
#include "core/text.h"
#include "handset/handset_state.h"
#include "skype/skype_state.h"
#include "tests/native/audio/fake_mixer.h"
#include "tests/native/doubles.h"
#include "ui/ui_state.h"

namespace tl {
namespace {

class RecordingFrame : public CFrameCore {
 public:
  std::vector<std::string> actions;
  std::vector<TrayState> trayStates;
  std::string firmwareShown;
  int mixers = 0;
  std::uintptr_t nextUiThread = 42;

 protected:
  void SetTrayState(TrayState s) override {
    trayStates.push_back(s);
    actions.push_back("tray");
  }
  void RefreshAudioPage(bool full) override { actions.push_back(full ? "audio-full" : "audio-stored"); }
  void ShowFirmware(const char* f) override {
    firmwareShown = f;
    actions.push_back("firmware");
  }
  void ShowMute() override { actions.push_back("mute"); }
  void ShowSipState() override { actions.push_back("sip"); }
  void ReplaceMixer() override {
    ++mixers;
    actions.push_back("mixer");
  }
  std::uintptr_t StartUiLoop() override {
    actions.push_back("ui-loop");
    return nextUiThread;
  }
  void StartDeviceWait() override { actions.push_back("device-wait"); }
};

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Api.SkypeWindow = 0x5000;  // attached: commands reach the recording wire
    TextCopy(Audio.HandsetAudioDevice, u"USB Audio Handset");
  }
  void Report(unsigned char id, unsigned char type, std::initializer_list<unsigned char> data) {
    unsigned char* ep1 = p.handset.ep1;
    ep1[0] = id;
    ep1[1] = type;
    int i = 2;
    for (unsigned char b : data) ep1[i++] = b;
  }
  // Makes the key handlers act (attached, online, contacts loaded), so that
  // a handled key leaves its mark.
  void SkypeReady() {
    Model.SkypeOnline = 1;
    Model.UserStatus = 2;
    Model.ContactsReady = 1;
  }
  test::TestPlatform p;
  RecordingFrame frame;
};

TEST_F(DispatcherTest, DeviceUpWithSkypeConnectsRoutesAndStartsTheUiLoopOnce) {
  App.SkypeRunning = 1;
  App.ResetRequested = 0;
  frame.OnPhoneEvent(EVENT_DEVICE_UP);
  // The new mixer object first: the page and the routing use what it found.
  EXPECT_EQ(frame.actions, (std::vector<std::string>{"mixer", "audio-full", "tray", "ui-loop"}));
  EXPECT_EQ(frame.trayStates.back(), TrayState::Connected);
  EXPECT_EQ(frame.m_bPhoneConnected, 1);
  EXPECT_EQ(frame.m_hUiThread, 42u);
  EXPECT_EQ(App.ResetRequested, 1);
  // Skype's three devices go to the handset, and the default ring tone.
  auto sent = p.skype.Take();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0], "set audio_in USB Audio Handset");
  // LinkReset: the stored contrast is sent again and a redraw is due.
  EXPECT_EQ(Handset.ContrastRequest, 1);
  EXPECT_EQ(Ui.RedrawRequest, 1);

  // A second device-up without a device-down: a second mixer, no second loop.
  frame.actions.clear();
  frame.nextUiThread = 99;
  frame.OnPhoneEvent(EVENT_DEVICE_UP);
  EXPECT_EQ(frame.mixers, 2);
  EXPECT_EQ(frame.m_hUiThread, 42u);
  EXPECT_EQ(std::count(frame.actions.begin(), frame.actions.end(), "ui-loop"), 0);
}

// The frame's mixer step as the product does it, against a scriptable mixer;
// the audio page records the handset device it would select in its three
// Skype lists (the page selects Audio.HandsetAudioDevice there).
class MixerFrame : public RecordingFrame {
 public:
  std::vector<std::u16string> pageSelections;

 protected:
  void RefreshAudioPage(bool full) override {
    RecordingFrame::RefreshAudioPage(full);
    if (full) pageSelections.push_back(Audio.HandsetAudioDevice);
  }
  void ReplaceMixer() override {
    RecordingFrame::ReplaceMixer();
    m_pMixer = CreateHandsetVolume();
  }
};

TEST(DeviceUpTest, FirstPlugInAfterStartingWithoutTheHandsetRoutesToItsDeviceByName) {
  test::TestPlatform p;
  test::FakeMixer mixer;
  Sys.mixer = &mixer;
  Api.SkypeWindow = 0x5000;
  App.SkypeRunning = 1;
  mixer.Add(u"Realtek HD Audio");
  MixerFrame frame;
  frame.m_pMixer = CreateHandsetVolume();  // frame construction: no handset yet
  ASSERT_EQ(std::u16string(Audio.HandsetAudioDevice), u"");

  // The handset is plugged in: its sound device appears with it.
  mixer.Add(u"USB Audio Handset");
  frame.OnPhoneEvent(EVENT_DEVICE_UP);
  EXPECT_EQ(frame.pageSelections, (std::vector<std::u16string>{u"USB Audio Handset"}));
  EXPECT_EQ(frame.m_pMixer, CurrentHandsetVolume());
  EXPECT_EQ(frame.m_pMixer->m_uMixerId, 1u);
  auto sent = p.skype.Take();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3),
            (std::vector<std::string>{"set audio_in USB Audio Handset", "set audio_out USB Audio Handset",
                                      "set ringer USB Audio Handset"}));
  ResetAudioState();
}

TEST_F(DispatcherTest, DeviceUpWithoutSkypeShowsNoSkypeAndRoutesNothing) {
  App.SkypeRunning = 0;
  App.ResetRequested = 0;
  frame.OnPhoneEvent(EVENT_DEVICE_UP);
  EXPECT_EQ(frame.trayStates, (std::vector<TrayState>{TrayState::NoSkype}));
  EXPECT_EQ(App.ResetRequested, 0);
  EXPECT_TRUE(p.skype.Take().empty());
  EXPECT_EQ(frame.m_bPhoneConnected, 1);
}

TEST_F(DispatcherTest, DeviceDownShowsNoHandsetWaitsAgainAndHandsTheAudioBack) {
  frame.m_bPhoneConnected = 1;
  frame.m_hUiThread = 7;
  frame.OnPhoneEvent(EVENT_DEVICE_DOWN);
  EXPECT_EQ(frame.actions, (std::vector<std::string>{"audio-stored", "tray", "mixer", "device-wait"}));
  EXPECT_EQ(frame.trayStates.back(), TrayState::NoHandset);
  EXPECT_EQ(frame.m_bPhoneConnected, 0);
  EXPECT_EQ(frame.m_hUiThread, 7u);
  EXPECT_EQ(p.skype.Take(), (std::vector<std::string>{"set audio_in", "set audio_out", "set ringer"}));
}

TEST_F(DispatcherTest, SkypeProcessEventsChooseTheTrayStateByTheHandset) {
  struct Case {
    int connected;
    long event;
    TrayState state;
  } cases[] = {
      {1, EVENT_SKYPE_GONE, TrayState::NoSkype},      {0, EVENT_SKYPE_GONE, TrayState::NoHandset},
      {1, EVENT_SKYPE_APPEARED, TrayState::Connected}, {0, EVENT_SKYPE_APPEARED, TrayState::NoHandset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event * 10 + c.connected);
    frame.trayStates.clear();
    frame.m_bPhoneConnected = c.connected;
    frame.OnPhoneEvent(c.event);
    EXPECT_EQ(frame.trayStates, (std::vector<TrayState>{c.state}));
  }
}

TEST_F(DispatcherTest, ABridgeStateSetsTheLastTrayStateAgain) {
  // The tooltip's SIP sentence follows the tray state that holds now, so the
  // same state is set again, then the account page is told.
  const struct {
    long before;
    int connected;
    TrayState state;
  } cases[] = {{0, 0, TrayState::Start},
               {EVENT_SKYPE_APPEARED, 1, TrayState::Connected},
               {EVENT_SKYPE_APPEARED, 0, TrayState::NoHandset},
               {EVENT_SKYPE_GONE, 1, TrayState::NoSkype}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before * 10 + c.connected);
    RecordingFrame fresh;
    fresh.m_bPhoneConnected = c.connected;
    if (c.before) fresh.OnPhoneEvent(c.before);
    fresh.trayStates.clear();
    fresh.actions.clear();
    fresh.OnPhoneEvent(EVENT_SIP_STATE);
    EXPECT_EQ(fresh.trayStates, (std::vector<TrayState>{c.state}));
    EXPECT_EQ(fresh.actions, (std::vector<std::string>{"tray", "sip"}));
    EXPECT_EQ(fresh.m_trayState, c.state);
  }
}

TEST_F(DispatcherTest, MuteAndUnknownEvents) {
  frame.OnPhoneEvent(EVENT_MUTE_CHANGED);
  EXPECT_EQ(frame.actions, (std::vector<std::string>{"mute"}));
  frame.actions.clear();
  for (long code : {0L, 4L, 5L, 9L, -1L, 1000L}) frame.OnPhoneEvent(code);
  EXPECT_TRUE(frame.actions.empty());
  EXPECT_EQ(frame.m_bPhoneConnected, 0);
}

TEST_F(DispatcherTest, AckValueOneClearsTheAwaitedOperationOthersAreIgnored) {
  for (unsigned char value : {0, 2, 255}) {
    Handset.ImageAwaitingAck = 1;
    Handset.ImagePending = 1;
    Report(kReportId, INPUT_ACK, {value});
    frame.OnPhoneEvent(EVENT_INPUT_REPORT);
    EXPECT_EQ(Handset.ImageAwaitingAck, 1) << int(value);
  }
  Report(kReportId, INPUT_ACK, {1});
  frame.OnPhoneEvent(EVENT_INPUT_REPORT);
  EXPECT_EQ(Handset.ImageAwaitingAck, 0);
  EXPECT_EQ(Handset.ImagePending, 0);
  // Bytes 1 and 2 are cleared after every report; the rest stays.
  EXPECT_EQ(p.handset.ep1[0], kReportId);
  EXPECT_EQ(p.handset.ep1[1], 0);
  EXPECT_EQ(p.handset.ep1[2], 0);
}

TEST_F(DispatcherTest, FirmwareReportNeedsTheReportIdInTheBuffer) {
  Report(0x11, INPUT_FIRMWARE, {'V', '1', '.', '2', '3', 'b'});
  frame.OnPhoneEvent(EVENT_INPUT_REPORT);
  EXPECT_TRUE(frame.actions.empty());
  EXPECT_STREQ(frame.m_szFirmware, "       ");
  EXPECT_EQ(p.handset.ep1[1], 0);  // consumed all the same

  Report(kReportId, INPUT_FIRMWARE, {'V', '1', '.', '2', '3', 'b'});
  frame.OnPhoneEvent(EVENT_INPUT_REPORT);
  EXPECT_EQ(frame.actions, (std::vector<std::string>{"firmware"}));
  EXPECT_STREQ(frame.m_szFirmware, "V1.23b ");
  EXPECT_EQ(frame.firmwareShown, "V1.23b ");
}

TEST_F(DispatcherTest, KeysGoToTheHandlerOfTheSynchronousSettingOnlyWhileSkypeRuns) {
  SkypeReady();
  struct Case {
    int skypeRunning, syn;
    unsigned char code;
    bool handled;
    int synchronous;  // Keys.Synchronous after a handled key
  } cases[] = {
      {1, 0, 0x31, true, 0}, {1, 5, 0x31, true, 1}, {0, 0, 0x31, false, 0}, {0, 1, 0x31, false, 0},
      {1, 0, 0, false, 0},   {1, 1, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.skypeRunning << c.syn << int(c.code));
    App.SkypeRunning = c.skypeRunning;
    frame.m_nSyn = c.syn;
    Keys.Synchronous = -1;
    Ui.MarqueeDelay = 0;
    Report(kReportId, INPUT_KEY, {c.code});
    frame.OnPhoneEvent(EVENT_INPUT_REPORT);
    EXPECT_EQ(Ui.MarqueeDelay != 0, c.handled);
    EXPECT_EQ(Keys.Synchronous, c.handled ? c.synchronous : -1);
    EXPECT_EQ(p.handset.ep1[1], 0);
    EXPECT_EQ(p.handset.ep1[2], 0);
  }
}

TEST_F(DispatcherTest, UnknownReportTypesAreConsumedWithoutEffect) {
  SkypeReady();
  App.SkypeRunning = 1;
  for (unsigned char type : {0, 3, 5, 0xFF}) {
    Handset.ImageAwaitingAck = 1;
    Ui.MarqueeDelay = 0;
    Report(kReportId, type, {1});
    frame.OnPhoneEvent(EVENT_INPUT_REPORT);
    EXPECT_EQ(Handset.ImageAwaitingAck, 1);
    EXPECT_EQ(Ui.MarqueeDelay, 0);
    EXPECT_EQ(p.handset.ep1[1], 0);
  }
  EXPECT_TRUE(frame.actions.empty());
}

TEST_F(DispatcherTest, PhoneReportTakesTypeAndDataFromWParamAndLeavesTheBuffer) {
  SkypeReady();
  App.SkypeRunning = 1;
  // Type 4 without looking at the id; the six bytes from EP1Return.
  Report(0x00, 0x77, {'F', 'W', '0', '0', '0', '9'});
  frame.OnPhoneReport(std::uintptr_t{4} << 16);
  EXPECT_STREQ(frame.m_szFirmware, "FW0009 ");
  EXPECT_EQ(p.handset.ep1[1], 0x77);
  EXPECT_EQ(p.handset.ep1[2], 'F');

  Handset.ImageAwaitingAck = 1;
  frame.OnPhoneReport(std::uintptr_t{2} << 16 | std::uintptr_t{3} << 8);  // ack value 3
  EXPECT_EQ(Handset.ImageAwaitingAck, 1);
  frame.OnPhoneReport(std::uintptr_t{2} << 16 | std::uintptr_t{1} << 8 | 0xFF);
  EXPECT_EQ(Handset.ImageAwaitingAck, 0);

  frame.m_nSyn = 1;
  Keys.Synchronous = -1;
  frame.OnPhoneReport(std::uintptr_t{1} << 16 | std::uintptr_t{0x35} << 8);
  EXPECT_EQ(Keys.Synchronous, 1);
  EXPECT_EQ(p.handset.ep1[1], 0x77);  // unchanged
}

// What Exit stores is what the program holds: the values frame creation
// read, as changed since. A start without the handset (the UI loop, which
// reads the handset settings, never runs) keeps the stored contrast; a
// contrast or key mode set since is stored; an empty key gets the values
// the program counts them as.
TEST_F(DispatcherTest, ExitStoresTheSettingsFrameCreationRead) {
  struct Row {
    const char* what;
    bool stored;
    std::uint32_t syn, contrast;
    int newSyn, newContrast;  // -1: unchanged since the start
    std::uint32_t wantSyn, wantContrast;
  };
  const Row rows[] = {
      {"never connected", true, 1, 47, -1, -1, 1, 47},
      {"contrast and key mode changed", true, 1, 47, 0, 50, 0, 50},
      {"nothing stored", false, 0, 0, -1, -1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ResetProcessState();
    p.registry.keys.clear();
    if (r.stored) {
      p.registry.PutDword(test::kProgramKey, u"Syn", r.syn);
      p.registry.PutDword(test::kProgramKey, u"Contrast", r.contrast);
    }
    p.registry.PutDword(test::kProgramKey, u"Language", 6);
    p.registry.PutDword(test::kProgramKey, u"RunWithSkype", 1);
    RecordingFrame started;
    EXPECT_EQ(started.LoadStoredSettings(), 1u);
    EXPECT_EQ(App.LanguageIndex, 6);
    EXPECT_EQ(started.m_nSyn, static_cast<std::int32_t>(r.syn));
    if (r.newSyn >= 0) started.m_nSyn = r.newSyn;
    if (r.newContrast >= 0) App.ContrastLevel = r.newContrast;
    started.StoreSettings();
    EXPECT_EQ(p.registry.GetDword(test::kProgramKey, u"Syn"), r.wantSyn);
    EXPECT_EQ(p.registry.GetDword(test::kProgramKey, u"Contrast"), r.wantContrast);
  }
}

// A stored Syn or Contrast that is no number (a text longer than a number's
// four bytes) is left as it is at Exit unless the program's value changed
// since the start; it used to be overwritten with the 0 the read had made of
// it. One deleted while the program ran is written again.
TEST_F(DispatcherTest, ExitLeavesAStoredValueThatIsNoNumberUnlessChanged) {
  auto text = [](const std::u16string& s) {
    std::vector<unsigned char> bytes;
    for (char16_t c : s) bytes.push_back(static_cast<unsigned char>(c)), bytes.push_back(0);
    bytes.push_back(0), bytes.push_back(0);
    return bytes;
  };
  struct Row {
    const char* what;
    std::u16string stored;  // Syn and Contrast as this text
    int newContrast;        // -1: unchanged
    bool contrastWritten;
  };
  const Row rows[] = {
      {"a long text, unchanged", u"fast", -1, false},
      {"another text, unchanged", u"yes", -1, false},
      {"a long text, the contrast changed since", u"fast", 41, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ResetProcessState();
    p.registry.keys.clear();
    p.registry.PutRaw(test::kProgramKey, u"Syn", REG_TYPE_SZ, text(r.stored));
    p.registry.PutRaw(test::kProgramKey, u"Contrast", REG_TYPE_SZ, text(r.stored));
    RecordingFrame started;
    started.LoadStoredSettings();
    if (r.newContrast >= 0) App.ContrastLevel = r.newContrast;
    started.StoreSettings();
    EXPECT_EQ(p.registry.GetString(test::kProgramKey, u"Syn"), r.stored) << "Syn left as it was";
    EXPECT_EQ(App.ContrastLevel, r.newContrast >= 0 ? r.newContrast : 0) << "what the program counts it as";
    if (r.contrastWritten)
      EXPECT_EQ(p.registry.GetDword(test::kProgramKey, u"Contrast"), static_cast<std::uint32_t>(r.newContrast));
    else
      EXPECT_EQ(p.registry.GetString(test::kProgramKey, u"Contrast"), r.stored) << "Contrast left as it was";
  }
  // Deleted while the program ran: written again, as the program holds it.
  ResetProcessState();
  p.registry.keys.clear();
  p.registry.PutDword(test::kProgramKey, u"Syn", 1);
  p.registry.PutRaw(test::kProgramKey, u"Contrast", REG_TYPE_SZ, text(u"fast"));
  RecordingFrame started;
  started.LoadStoredSettings();
  p.registry.keys[test::FakeRegistry::Fold(test::kProgramKey)].clear();
  started.StoreSettings();
  EXPECT_EQ(p.registry.GetDword(test::kProgramKey, u"Syn"), 1u);
  EXPECT_EQ(p.registry.GetDword(test::kProgramKey, u"Contrast"), 0u);
}

}  // namespace
}  // namespace tl
