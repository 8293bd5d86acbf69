// The baresip configuration the bridge writes for the shipped baresip, and
// the handset's entries in the bridge's device tables.
#include <gtest/gtest.h>

#include <sstream>

#include "bridge/baresip_config.h"

namespace bridge {
namespace {

// {key: [values]} of a baresip config text (comments and blank lines out).
std::multimap<std::string, std::string> ConfigLines(const std::string& text) {
  std::multimap<std::string, std::string> found;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto gap = line.find_first_of(" \t");
    EXPECT_NE(gap, std::string::npos) << line;
    auto value = line.find_first_not_of(" \t", gap);
    found.emplace(line.substr(0, gap), line.substr(value));
  }
  return found;
}

std::vector<std::string> Values(const std::multimap<std::string, std::string>& lines, const std::string& key) {
  std::vector<std::string> out;
  for (auto [it, end] = lines.equal_range(key); it != end; ++it) out.push_back(it->second);
  return out;
}

TEST(BaresipConfig, LoopbackControlModulesAndDevices) {
  struct Case {
    std::string player, source, sounds;
    bool srtp;
    int port;
    std::string wantPlayer, wantSource;
  } cases[] = {
      {"", "", "", false, 4444, "winwave", "winwave"},  // no handset: Windows' default
      {"USB Audio Device", "USB Audio Device", "C:\\Tavelink\\bridge\\baresip\\share", true, 5555,
       "winwave,USB Audio Device", "winwave,USB Audio Device"},
      {"SKYPE PHONE Speaker", "SKYPE PHONE Mic", "", false, 4444, "winwave,SKYPE PHONE Speaker",
       "winwave,SKYPE PHONE Mic"},
  };
  for (const auto& c : cases) {
    BaresipConfigInputs in;
    in.playerDevice = c.player;
    in.sourceDevice = c.source;
    in.soundsFolder = c.sounds;
    in.srtp = c.srtp;
    in.ctrlPort = c.port;
    auto lines = ConfigLines(BaresipConfigText(in));
    EXPECT_EQ(Values(lines, "ctrl_tcp_listen"), std::vector<std::string>{"127.0.0.1:" + std::to_string(c.port)});
    EXPECT_EQ(Values(lines, "audio_player"), std::vector<std::string>{c.wantPlayer});
    EXPECT_EQ(Values(lines, "audio_alert"), std::vector<std::string>{c.wantPlayer});
    EXPECT_EQ(Values(lines, "audio_source"), std::vector<std::string>{c.wantSource});
    EXPECT_EQ(Values(lines, "audio_path"),
              c.sounds.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sounds});
    std::vector<std::string> modules = Values(lines, "module"), apps = Values(lines, "module_app");
    std::vector<std::string> all(modules);
    all.insert(all.end(), apps.begin(), apps.end());
    std::vector<std::string> want = {"g711.so", "winwave.so", "stun.so", "turn.so", "ice.so"};
    if (c.srtp) want.push_back("srtp.so");
    for (const char* m : {"account.so", "contact.so", "menu.so", "presence.so", "ctrl_tcp.so"}) want.push_back(m);
    EXPECT_EQ(all, want);
    // Nothing that would reach beyond this computer or load another UI.
    EXPECT_EQ(lines.count("cons_listen") + lines.count("http_listen") + lines.count("module_path"), 0u);
  }
}

TEST(BaresipConfig, HandsetByTavelinksRule) {
  struct Case {
    std::vector<std::string> names;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{"PulseAudio", "Speakers"}, ""},
      {{"PulseAudio", "USB_Audio_Handset", "USB Other"}, "USB_Audio_Handset"},  // the first that matches
      {{"Speakers (USB Audio Device)"}, ""},                                     // the start only
      {{"usb headset"}, ""},                                                     // case as written
      {{"SKYPE PHONE X", "USB Y"}, "SKYPE PHONE X"},
      {{"SKYPE PHON"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HandsetDevice(c.names), c.want) << ::testing::PrintToString(c.names);
}

TEST(BaresipConfig, DeviceNamesThatCanBeWritten) {
  struct Case {
    const char* name;
    bool usable;
  } cases[] = {{"USB Audio Device", true}, {"", false},          {" USB", false},  {"USB=x", false},
               {"USB#1", false},           {"[USB]", false},     {";USB", false},  {"USB\tx", false},
               {"USB Gerät", true}};
  for (const auto& c : cases) EXPECT_EQ(UsableDeviceName(c.name), c.usable) << c.name;
}

TEST(BaresipConfig, IniEntryAddedOnlyWhereMissing) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      // The section at the end, empty: the entry goes under it, CRLF kept.
      {"[Baresip]\r\nPort=4444\r\n\r\n[AudioOut]\r\n", "[Baresip]\r\nPort=4444\r\n\r\n[AudioOut]\r\nUSB A=winwave,USB A\r\n"},
      // After the section's last entry, before the next section.
      {"[AudioOut]\nOther=winwave,Other\n\n[AudioIn]\n", "[AudioOut]\nOther=winwave,Other\nUSB A=winwave,USB A\n\n[AudioIn]\n"},
      // The user's own entry for the name (any case) stays as it is.
      {"[audioout]\r\nusb a=winwave,My choice\r\n", "[audioout]\r\nusb a=winwave,My choice\r\n"},
      // No such section: appended; a last line without its end gets one.
      {"[Baresip]\r\nPort=4444", "[Baresip]\r\nPort=4444\r\n[AudioOut]\r\nUSB A=winwave,USB A\r\n"},
      {"", "[AudioOut]\r\nUSB A=winwave,USB A\r\n"},
      // A commented-out entry is no entry.
      {"[AudioOut]\n;USB A=winwave,old\n", "[AudioOut]\n;USB A=winwave,old\nUSB A=winwave,USB A\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithIniEntry(c.before, "AudioOut", "USB A", "winwave,USB A"), c.after) << c.before;
}

TEST(BaresipConfig, HandsetMappedUnderItsPlaybackName) {
  Settings s = ParseSettings("[AudioIn]\r\nUSB Phone=winwave,My mic\r\n");
  MapHandsetDevices(&s, {"PulseAudio", "USB Phone"}, {"Microphone", "USB Phone Mic"});
  EXPECT_EQ(s.audioOut.at("USB Phone"), "winwave,USB Phone");
  EXPECT_EQ(s.audioIn.at("USB Phone"), "winwave,My mic");  // the user's line stays

  Settings t;
  MapHandsetDevices(&t, {"USB Phone"}, {"Microphone"});  // no handset microphone: the same name
  EXPECT_EQ(t.audioIn.at("USB Phone"), "winwave,USB Phone");

  Settings none;
  MapHandsetDevices(&none, {"Speakers"}, {"USB Mic"});  // Tavelink names no handset here
  EXPECT_TRUE(none.audioOut.empty());
  EXPECT_TRUE(none.audioIn.empty());
}

}  // namespace
}  // namespace bridge
