// The API peer from TavelinkCFG.ini's [Peer] section: the watcher, the
// launcher and the attach check all take its process name and path, and
// without the section each behaves as with Skype.
#include <gtest/gtest.h>

#include "app/peer.h"
#include "app/shared_state.h"
#include "app/watchers.h"
#include "config/settings.h"
#include "core/text.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "tests/native/doubles.h"

namespace tl {
namespace {

// Drives the peer lookup and the code that depends on it with fakes: each test writes an ini text,
// sets up the registry, process list or window images, and checks what follows. The ini is
// rewritten between calls with no reload step, so the tests need every lookup to see the text as
// it is at that moment.
const std::u16string kFolder = u"C:\\Tavelink";
const std::u16string kSkypePath = u"C:\\Program Files\\Skype\\Phone\\Skype.exe";

class PeerTest : public ::testing::Test {
 protected:
  test::TestPlatform p;
  PeerTest() {
    // Relative peer paths are resolved against this folder, and Ini puts its file there, so it
    // must be set before any lookup.
    TextCopy(App.ProgramFolder, kFolder.c_str());
    Api.ApiWindow = 0xA91;
  }
  void Ini(const std::string& text) { p.files.Put(kFolder + u"\\TavelinkCFG.ini", text); }
  // PutString creates the key too, so this tells something only if the test has not stored a Skype
  // path since the keys were last cleared.
  bool SkypeKeyTouched() const { return p.registry.keys.count(test::FakeRegistry::Fold(cfg::kSkypeKey)) != 0; }
};

// Name and path fall back separately, and an empty value counts as a missing one.
// Bridge\Bridge.exe is joined to the program folder, while a path with a drive or a leading
// backslash is kept as written.
TEST_F(PeerTest, EachKeyFallsBackOnSkypesOwn) {
  struct Case {
    const char* ini;
    std::u16string image, path;
    bool readsSkypesKey;
  } cases[] = {
      {nullptr, u"Skype.exe", kSkypePath, true},
      {"[PageSet]\nAudioSet=1\n", u"Skype.exe", kSkypePath, true},
      {"[Peer]\nProcessName=\nPath=\n", u"Skype.exe", kSkypePath, true},
      {"[Peer]\nProcessName=Bridge.exe\n", u"Bridge.exe", kSkypePath, true},
      {"[peer]\nprocessname=Bridge.exe\npath=D:\\Bridge\\Bridge.exe\n", u"Bridge.exe", u"D:\\Bridge\\Bridge.exe",
       false},
      {"[Peer]\nPath=Bridge\\Bridge.exe\n", u"Skype.exe", kFolder + u"\\Bridge\\Bridge.exe", false},
      {"[Peer]\nPath=\\\\server\\share\\Bridge.exe\n", u"Skype.exe", u"\\\\server\\share\\Bridge.exe", false},
      {"[Peer]\nPath=\\Bridge.exe\n", u"Skype.exe", u"\\Bridge.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    p.files.files.clear();
    p.registry.keys.clear();
    if (c.ini) Ini(c.ini);
    // Checked before the registry holds a path, so the name cannot have come from there.
    EXPECT_EQ(PeerImageName(), c.image);
    p.registry.PutString(cfg::kSkypeKey, cfg::kValueSkypePath, kSkypePath);
    EXPECT_EQ(PeerPath(), c.path);
    // With a path of its own, Skype's key is not even opened.
    if (!c.readsSkypesKey) {
      // Removes the key stored above, so that SkypeKeyTouched starts from false.
      p.registry.keys.clear();
      int opens = p.registry.opens;
      PeerPath();
      EXPECT_EQ(p.registry.opens, opens);
      EXPECT_FALSE(SkypeKeyTouched());
    }
  }
}

TEST_F(PeerTest, TheWatcherLooksForThePeersProcess) {
  struct Case {
    const char* ini;
    std::vector<std::u16string> names;
    int running;
  } cases[] = {
      {nullptr, {u"Skype.exe"}, 1},
      {nullptr, {u"Bridge.exe"}, 0},
      {"[Peer]\nProcessName=Bridge.exe\n", {u"Bridge.exe"}, 1},
      {"[Peer]\nProcessName=Bridge.exe\n", {u"Skype.exe"}, 0},
      {"[Peer]\nProcessName=Bridge.exe\n", {u"bridge.exe"}, 0},  // exact, as for Skype.exe
  };
  for (const auto& c : cases) {
    p.files.files.clear();
    if (c.ini) Ini(c.ini);
    p.processes.names = c.names;
    EXPECT_EQ(IsSkypeRunning(), c.running) << (c.ini ? c.ini : "no file");
  }
  // The watcher's events follow the peer.
  Ini("[Peer]\nProcessName=Bridge.exe\n");
  App.SkypeRunning = 0;
  p.processes.names = {u"Skype.exe"};
  EXPECT_EQ(SkypeWatchPoll(), 0);
  p.processes.names = {u"Skype.exe", u"Bridge.exe"};
  // Bridge.exe has joined the list, so the poll reports 7 (appeared) and leaves SkypeRunning at 1
  // for the step below.
  EXPECT_EQ(SkypeWatchPoll(), 7);
  // While the peer runs, its own end is waited for, not a Skype's.
  p.processes.waitable = true;
  p.processes.names = {u"Bridge.exe"};
  SkypeWatchStep();
  EXPECT_EQ(p.processes.waits, 1);
  p.processes.names = {u"Skype.exe", u"Bridge.exe"};
  Ini("[Peer]\nProcessName=Other.exe\n");
  // Starts the step from a running peer, so that only the process search can rule out the wait.
  App.SkypeRunning = 1;
  SkypeWatchStep();  // Other.exe is not running: no wait on the Skype.exe there
  EXPECT_EQ(p.processes.waits, 1);
}

TEST_F(PeerTest, TheLauncherStartsThePeerAndLeavesSkypesKeyAlone) {
  Ini("[Peer]\nProcessName=Bridge.exe\nPath=Bridge.exe\n");
  SkypeLauncherThread();
  EXPECT_EQ(p.processes.started, (std::vector<std::u16string>{kFolder + u"\\Bridge.exe"}));
  EXPECT_FALSE(SkypeKeyTouched());
  EXPECT_TRUE(p.trace.Contains("SKYPE LAUNCH: C:\\Tavelink\\Bridge.exe started\n"));
}

// The window's image is matched by file name without regard to case, unlike the exact process
// search: C:\Tavelink\BRIDGE.EXE passes for Bridge.exe.
TEST_F(PeerTest, OnlyThePeersWindowAttaches) {
  Ini("[Peer]\nProcessName=Bridge.exe\n");
  p.skype.images[0x111] = u"Skype.exe";
  p.skype.images[0x222] = u"C:\\Tavelink\\BRIDGE.EXE";
  // The result is 1 for a refused answer too, so SkypeWindow and the trace show the difference.
  EXPECT_EQ(HandleAttachAnswer(0x111, ATTACH_SUCCESS, nullptr), 1);
  EXPECT_EQ(Api.SkypeWindow, 0u);
  EXPECT_TRUE(p.trace.Contains("!!! Attach answer from a window not of Bridge.exe ignored\n"));
  EXPECT_EQ(HandleAttachAnswer(0x222, ATTACH_SUCCESS, nullptr), 1);
  EXPECT_EQ(Api.SkypeWindow, 0x222u);
  // Nothing was taken after the first answer, so a single command here also proves that the
  // refused window was sent none.
  EXPECT_EQ(p.skype.Take(), std::vector<std::string>{"protocol 5"});
}

}  // namespace
}  // namespace tl
