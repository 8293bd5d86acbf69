// Synthetic keys meant for the peer's own window (its contact search, its
// dial field) are typed only while the window in front belongs to a process
// of the peer's image; the function-key shortcuts go to any program. Before
// "focus" the peer is allowed to come forward.
#include <functional>

#include "tests/native/ui/ui_fixture.h"
#include "ui/actions.h"
#include "ui/hotkeys.h"

namespace tl::test {
namespace {

constexpr WindowHandle kFront = 0xF06;  // RecordingKeys' window in front

class PeerKeysTest : public UiTest {
 protected:
  // The loop runs (the search types on its passes), the list is loaded.
  void SetUp() override {
    Contacts({"anna", "bob", "carl"});
    StartToIdle();
    Sent();
  }

  static int Code(int f) {
    for (int c = 0; c < kKeyTableSize; ++c)
      if (Keys.KeyTable[c] == f) return c;
    return 0x4E;
  }
  void PressInState(int state, int f, bool sync) {
    {
      StateGuard g(StateLock);
      Ui.UiState = state;
    }
    Key(Code(f), sync);
  }
  void Peer(const char16_t* processName) {
    p.files.Put(kUiFolder + u"\\TavelinkCFG.ini", "[Peer]\r\nProcessName=" + Utf16ToUtf8(processName) + "\r\n");
  }
};

TEST_F(PeerKeysTest, KeysForThePeerAreTypedOnlyIntoThePeersWindow) {
  // Every way the handset types into the peer's window, with what it types.
  struct KeyPath {
    const char* what;
    std::function<void()> make;
    std::vector<KeyEvent> keys;
  };
  struct Front {
    const char* peerName;    // [Peer] ProcessName, or null: none (Skype)
    WindowHandle window;     // the window in front
    const char16_t* image;   // its process's image
    bool typed;
  } fronts[] = {
      {nullptr, kFront, u"Skype.exe", true},
      {nullptr, kFront, u"SKYPE.EXE", true},
      {nullptr, kFront, u"notepad.exe", false},
      {nullptr, kFront, u"", false},  // its process is gone
      {nullptr, 0, u"Skype.exe", false},  // no window in front
      {"Bridge.exe", kFront, u"Bridge.exe", true},
      {"Bridge.exe", kFront, u"Skype.exe", false},
  };
  const KeyPath paths[] = {
      {"search",
       [this] {
         {
           StateGuard g(StateLock);
           Model.SearchStep = 1;
           Model.LastKeyChar = u'7';
         }
         Pass();
         Pass();
       },
       {Down('7'), Up('7')}},
      {"browse",
       [] {
         StateGuard g(StateLock);
         RunAction(ACT_BROWSE_CONTACTS);
       },
       {Down(9), Up(9), Down(40), Up(40), Down(38), Up(38)}},
      {"up", [this] { PressInState(UI_SEARCH, KEY_UP, false); }, {Down(38), Up(38)}},
      {"down", [this] { PressInState(UI_TALK_SEARCH, KEY_DOWN, true); }, {Down(40), Up(40)}},
      {"delete",
       [this] {
         {
           StateGuard g(StateLock);
           TextCopy(Model.TargetHandle, u"12");
           Model.TargetLength = 2;
           Keys.DeleteStarted = 0;
         }
         PressInState(UI_DIAL, KEY_BACK, true);
       },
       {Down(9), Up(9), Down(39), Up(39), Down(8), Up(8)}},
  };
  for (const Front& f : fronts) {
    if (f.peerName) Peer(Utf8ToUtf16(f.peerName).c_str());
    else p.files.files.erase(kUiFolder + u"\\TavelinkCFG.ini");
    p.keys.foreground = f.window;
    p.skype.images[kFront] = f.image;
    for (const KeyPath& path : paths) {
      SCOPED_TRACE(std::string(path.what) + " with " + Utf16ToUtf8(f.image) + " in front, peer " +
                   (f.peerName ? f.peerName : "Skype.exe"));
      p.keys.events.clear();
      p.trace.text.clear();
      path.make();
      EXPECT_EQ(p.keys.events, f.typed ? path.keys : std::vector<KeyEvent>{});
      const std::string line = std::string("KEYS: ") + path.what + " not typed: the window in front is not " +
                               (f.peerName ? f.peerName : "Skype.exe") + "'s\n";
      EXPECT_EQ(p.trace.Contains(line), !f.typed);
    }
  }
}

TEST_F(PeerKeysTest, AnUntypedDeleteStillSelectsTheFieldOnTheNextOne) {
  // The Tab that selects Skype's dial field belongs to the first delete
  // that is typed, not to the first key pressed.
  TextCopy(Model.TargetHandle, u"123");
  Model.TargetLength = 3;
  p.skype.images[kFront] = u"notepad.exe";
  PressInState(UI_DIAL, KEY_BACK, true);
  EXPECT_TRUE(p.keys.events.empty());
  p.skype.images[kFront] = u"Skype.exe";
  PressInState(UI_DIAL, KEY_BACK, true);
  EXPECT_EQ(p.keys.events, (std::vector<KeyEvent>{Down(9), Up(9), Down(39), Up(39), Down(8), Up(8)}));
}

TEST_F(PeerKeysTest, ShortcutsAreTypedIntoAnyProgram) {
  p.registry.PutDword(kProgramKey, u"HotKey1Status", 1);
  p.registry.PutString(kProgramKey, u"HotKey1", u"Ctrl-F5");
  LoadHotKey(1);
  for (const char16_t* image : {u"notepad.exe", u"Skype.exe"}) {
    p.skype.images[kFront] = image;
    p.keys.events.clear();
    PressInState(UI_IDLE, KEY_SHORTCUT, false);
    EXPECT_EQ(p.keys.events, (std::vector<KeyEvent>{Down(0x11), Down(0x74), Up(0x74), Up(0x11)}));
  }
}

TEST_F(PeerKeysTest, ThePeerMayComeForwardBeforeEveryFocus) {
  // Whether the grant came before the command: counted when "focus" leaves.
  std::vector<std::size_t> grantsAtFocus;
  p.skype.onSend = [&](const std::string& text) {
    if (text == "focus") grantsAtFocus.push_back(p.keys.allowed.size());
  };
  p.skype.processId = 3120;
  PressInState(UI_IDLE, KEY_4, true);  // the synchronous dial brings Skype forward
  RunAction(ACT_OPEN_CONTACTS);
  {
    StateGuard g(StateLock);
    Model.SearchStep = 1;
    Model.LastKeyChar = u'7';
  }
  Pass();
  Pass();  // the search's two focus passes
  ASSERT_EQ(grantsAtFocus.size(), 4u);
  for (std::size_t i = 0; i < grantsAtFocus.size(); ++i) EXPECT_EQ(grantsAtFocus[i], i + 1) << i;
  EXPECT_EQ(p.keys.allowed, std::vector<std::uint32_t>(4, 3120u));

  // Not attached: nothing is granted, and the command is not sent.
  p.keys.allowed.clear();
  Api.SkypeWindow = 0;
  RunAction(ACT_OPEN_CONTACTS);
  EXPECT_TRUE(p.keys.allowed.empty());
}

}  // namespace
}  // namespace tl::test
