// The command senders' exact texts and sequences.
#include "tests/native/skype/skype_fixture.h"

namespace tl::test {
namespace {

// Runs each command sender against a fake Skype and compares the exact texts and their order. The
// constructor attaches first, because an unattached sender sends nothing. A test puts its input
// into the shared state (Model, App, Audio or the registry), calls the sender and reads the result
// with Sent(). Sent() hands over the commands since its last call, so consecutive checks don't see
// each other's texts.
class CommandsTest : public SkypeTest {
 protected:
  CommandsTest() { Attach(); }
};

using Texts = std::vector<std::string>;

TEST_F(CommandsTest, FixedTexts) {
  struct Case {
    // Lambdas without captures convert to this plain function pointer, so senders with arguments
    // or a return value all fit one table.
    void (*send)();
    Texts sent;
  } cases[] = {
      {[] { SendProtocol(); }, {"protocol 5"}},
      {[] { QueryConnStatus(); }, {"get connstatus"}},
      {[] { QuerySkypeVersion(); }, {"get skypeversion"}},
      {[] { QueryUserStatus(); }, {"get userstatus"}},
      {[] { FocusSkype(); }, {"focus"}},
      {[] { SetMute(true); }, {"set mute on"}},
      {[] { SetMute(false); }, {"set mute off"}},
      {[] { SetAudioIn(u"USB Phone"); }, {"set audio_in USB Phone"}},
      {[] { SetAudioOut(u"USB Phone"); }, {"set audio_out USB Phone"}},
      {[] { SetRinger(u"USB Phone"); }, {"set ringer USB Phone"}},
      {[] { SetRingtone(u"C:\\Music\\a.wav"); }, {"set ringtone 1 C:\\Music\\a.wav"}},
      // No device: nothing after the keyword, not even a space.
      {[] { ResetAudioDevices(); }, {"set audio_in", "set audio_out", "set ringer"}},
  };
  for (const auto& c : cases) {
    c.send();
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(CommandsTest, MuteKeyPassesMicOnSoEachPressToggles) {
  App.MicOn = 1;
  // The current microphone state is passed unchanged as the wanted mute state: MicOn 1 (microphone
  // open) sends "set mute on", and MicOn 0 sends "set mute off". The test flips MicOn by hand,
  // since no report comes back from the fake Skype here.
  SetMute(App.MicOn);
  App.MicOn = 0;
  SetMute(App.MicOn);
  EXPECT_EQ(Sent(), (Texts{"set mute on", "set mute off"}));
}

TEST_F(CommandsTest, TruthValuedSendersReportNotAttached) {
  // A zero window means not attached. The three senders that report success must then return
  // false, and the other two must stay just as silent.
  Api.SkypeWindow = 0;
  EXPECT_FALSE(SendProtocol());
  EXPECT_FALSE(QueryConnStatus());
  EXPECT_FALSE(QuerySkypeVersion());
  QueryUserStatus();
  FocusSkype();
  EXPECT_TRUE(Sent().empty());
  Attach();
  EXPECT_TRUE(SendProtocol());
  EXPECT_TRUE(QueryConnStatus());
  EXPECT_TRUE(QuerySkypeVersion());
  EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(CommandsTest, TargetQueriesEmptyTheNameFirst) {
  TextCopy(Model.TargetHandle, u"alice.b");
  TextCopy(Model.TargetName, u"Alice");
  QueryOnlineStatus();
  EXPECT_EQ(Utf8(Model.TargetName), "Alice");
  QueryFullName();
  EXPECT_EQ(Model.TargetName[0], 0);
  // QueryFullName has just emptied the name, so it is filled again; otherwise the check after
  // QueryDisplayName would pass even if that call left the name alone.
  TextCopy(Model.TargetName, u"Alice");
  QueryDisplayName();
  EXPECT_EQ(Model.TargetName[0], 0);
  EXPECT_EQ(Sent(), (Texts{"get user alice.b onlinestatus", "get user alice.b fullname",
                           "get user alice.b displayname"}));
}

TEST_F(CommandsTest, BuddyStatusForEveryContactInOrder) {
  QueryBuddyStatusAll();
  EXPECT_TRUE(Sent().empty());  // empty list: nothing
  // The handles are deliberately unsorted, so the expected texts show that the queries follow list
  // order and not the alphabet.
  LoadContacts({u"c", u"a", u"b"});
  QueryBuddyStatusAll();
  EXPECT_EQ(Sent(), (Texts{"get user c buddystatus", "get user a buddystatus", "get user b buddystatus"}));
}

TEST_F(CommandsTest, PartnerQueriesAreOneMillisecondApart) {
  TextCopy(Model.NewCallId, u"1234");
  TextCopy(Model.MissedCallId, u"77");
  std::vector<std::uint64_t> at;
  // Notes the total time slept on the fake clock at the moment of each send. The difference
  // between two entries is the pause between those two commands, without any real waiting.
  platform.skype.onSend = [&](const std::string&) { at.push_back(platform.clock.sleptMs); };
  QueryNewCallPartner();
  QueryMissedCallPartner();
  EXPECT_EQ(Sent(), (Texts{"get call 1234 partner_handle", "get call 1234 partner_dispname",
                           "get call 77 partner_handle", "get call 77 partner_dispname"}));
  ASSERT_EQ(at.size(), 4u);
  // Only the gap inside each pair is fixed, entries 0 to 1 and 2 to 3; the gap between the two
  // calls' pairs is left open.
  EXPECT_EQ(at[1] - at[0], 1u);
  EXPECT_EQ(at[3] - at[2], 1u);
}

TEST_F(CommandsTest, PartnerQueryForEmptyIdHasTwoSpaces) {
  // The id is put between two fixed pieces, "get call " and " partner_handle", so an empty id
  // leaves both spaces standing. The command is still sent.
  QueryNewCallPartner();
  EXPECT_EQ(Sent(), (Texts{"get call  partner_handle", "get call  partner_dispname"}));
}

TEST_F(CommandsTest, RouteAudioToHandset) {
  TextCopy(Audio.HandsetAudioDevice, u"USB Audio Device");
  TextCopy(App.ProgramFolder, u"D:\\Run");
  // A non-empty MusicPath suppresses the ringtone command, and its own value is not sent. A
  // missing or empty one makes the sender set Ring\ringtone.wav under TavelinkPath, or under
  // App.ProgramFolder when that is not stored either.
  struct Case {
    const char* name;
    const char16_t* music;   // nullptr: not stored
    const char16_t* folder;  // nullptr: not stored
    Texts sent;
  } cases[] = {
      {"music path stored", u"D:\\ring.wav", u"C:\\Tavelink",
       {"set audio_in USB Audio Device", "set audio_out USB Audio Device", "set ringer USB Audio Device"}},
      {"no music path", nullptr, u"C:\\Program Files\\Tavelink",
       {"set audio_in USB Audio Device", "set audio_out USB Audio Device", "set ringer USB Audio Device",
        "set ringtone 1 C:\\Program Files\\Tavelink\\Ring\\ringtone.wav"}},
      {"empty music path", u"", u"C:\\T",
       {"set audio_in USB Audio Device", "set audio_out USB Audio Device", "set ringer USB Audio Device",
        "set ringtone 1 C:\\T\\Ring\\ringtone.wav"}},
      {"nothing stored: the program folder", nullptr, nullptr,
       {"set audio_in USB Audio Device", "set audio_out USB Audio Device", "set ringer USB Audio Device",
        "set ringtone 1 D:\\Run\\Ring\\ringtone.wav"}},
  };
  for (const auto& c : cases) {
    // Without this, a MusicPath from an earlier case would hide the ringtone command in the cases
    // that store none.
    platform.registry.keys.clear();
    if (c.music) platform.registry.PutString(kProgramKey, u"MusicPath", c.music);
    if (c.folder) platform.registry.PutString(kProgramKey, u"TavelinkPath", c.folder);
    RouteAudioToHandset();
    EXPECT_EQ(Sent(), c.sent) << c.name;
  }
}

TEST_F(CommandsTest, NonAsciiDeviceNameLeavesAsUtf8) {
  TextCopy(Audio.HandsetAudioDevice, u"USB 音频设备");
  // Any non-empty music path will do: it keeps the ringtone command out, leaving the three device
  // commands.
  platform.registry.PutString(kProgramKey, u"MusicPath", u"x");
  RouteAudioToHandset();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  // Each of the four Chinese characters becomes three UTF-8 bytes, twelve after "USB ".
  EXPECT_EQ(sent[0], "set audio_in USB \xE9\x9F\xB3\xE9\xA2\x91\xE8\xAE\xBE\xE5\xA4\x87");
}

}  // namespace
}  // namespace tl::test
