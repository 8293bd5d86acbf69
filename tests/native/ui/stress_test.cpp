// The UI engine under real threads, as the product runs it: the UI loop on
// its own thread, Skype's replies parsed under StateLock on another, handset
// keys and acknowledgements on a third (the frame's dispatcher), and a
// settings page storing its flags and asking for the volume and contrast
// screens without the lock. Run in the ThreadSanitizer build it must report
// nothing; in any build it must end cleanly and consistently.
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "tests/native/threaded_run.h"
#include "tests/native/ui/ui_fixture.h"

namespace tl::test {
namespace {

// The registry is safe for concurrent use in the product; the fake is not,
// so the stress test serialises it.
class LockedRegistry : public IRegistry {
 public:
  explicit LockedRegistry(IRegistry* inner) : inner_(inner) {}
  long CreateKey(RegRoot r, const std::u16string& path, std::uintptr_t* h) override {
    std::lock_guard<std::mutex> g(m_);
    return inner_->CreateKey(r, path, h);
  }
  long OpenKeyForWrite(RegRoot r, const std::u16string& path, std::uintptr_t* h) override {
    std::lock_guard<std::mutex> g(m_);
    return inner_->OpenKeyForWrite(r, path, h);
  }
  long OpenKeyForRead(RegRoot r, const std::u16string& path, std::uintptr_t* h) override {
    std::lock_guard<std::mutex> g(m_);
    return inner_->OpenKeyForRead(r, path, h);
  }
  void CloseKey(std::uintptr_t h) override {
    std::lock_guard<std::mutex> g(m_);
    inner_->CloseKey(h);
  }
  long QueryValue(std::uintptr_t h, const std::u16string& name, std::uint32_t* type, void* buffer,
                  std::uint32_t* size) override {
    std::lock_guard<std::mutex> g(m_);
    return inner_->QueryValue(h, name, type, buffer, size);
  }
  long SetValue(std::uintptr_t h, const std::u16string& name, std::uint32_t type, const void* data,
                std::uint32_t size) override {
    std::lock_guard<std::mutex> g(m_);
    return inner_->SetValue(h, name, type, data, size);
  }
  long DeleteValue(std::uintptr_t h, const std::u16string& name) override {
    std::lock_guard<std::mutex> g(m_);
    return inner_->DeleteValue(h, name);
  }

 private:
  IRegistry* inner_;
  std::mutex m_;
};

class StressTest : public UiTest {
 protected:
  RealClock realClock;
  LockedRegistry lockedRegistry{&p.registry};

  StressTest() {
    Sys.clock = &realClock;
    Sys.registry = &lockedRegistry;
    p.clock.onSleep = nullptr;
  }
};

TEST_F(StressTest, LoopKeysRepliesAndSettingsRunTogether) {
  for (int i = 0; i < 40; ++i) {
    std::string h = "user" + std::to_string(i);
    skype.contacts.push_back({h, "Full " + h, i % 2 ? "Name " + h : "", i % 3 ? "ONLINE" : "AWAY"});
  }
  p.registry.PutDword(kProgramKey, u"HotKey1Status", 1);
  p.registry.PutString(kProgramKey, u"HotKey1", u"Ctrl-Alt-F5");
  p.registry.PutDword(kProgramKey, u"HotKey2Status", 1);
  p.registry.PutString(kProgramKey, u"HotKey2", u"Shift-Q");
  p.registry.PutDword(kProgramKey, u"Incoming_Ring", 1);
  Attach();

  std::atomic<bool> stop{false};
  std::atomic<int> keys{0}, lines{0};

  std::thread ui([] { UiLoopThread(); });

  // Skype's window procedure: every reply and notification under the lock,
  // plus calls that come and go on Skype's initiative. Each start of the API
  // thread reloads the shortcuts without the lock.
  std::thread api([&] {
    int round = 0;
    while (!stop) {
      lines += skype.Deliver();
      if (++round % 150 == 0) {
        std::string id = std::to_string(500 + round / 150);
        skype.Ring(id, "caller" + id, "Caller " + id);
      }
      if (round % 150 == 75) skype.Status(std::to_string(500 + round / 150), round % 300 == 75 ? "MISSED" : "FINISHED");
      if (round % 400 == 0) {
        LoadHotKey(1);
        LoadHotKey(2);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    skype.Deliver();
  });

  // The frame's dispatcher: handset keys in both modes and acknowledgements.
  std::thread frameThread([&] {
    const int codes[] = {RK_1, RK_2, RK_OK, RK_UP, RK_DOWN, RK_BACK, RK_SEND, RK_END, RK_HASH, RK_STAR,
                         RK_VOLUP, RK_VOLDOWN, RK_SPEAKER, RK_MUTE, RK_SHORTCUT, RK_SHORTCUT2,
                         RK_CONTRAST_UP, RK_CONTRAST_DOWN, RK_MUTE_RECEIVED, RK_BACK2, RK_PLUS, 0x4E};
    unsigned n = 0;
    // A key before the contact list is ready starts its loading again, so the
    // keys wait for the list, as a user waits for the screen.
    for (int i = 0; i < 500 && !stop; ++i) {
      {
        StateGuard g(StateLock);
        if (Model.ContactsReady) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (!stop) {
      {
        StateGuard g(StateLock);
        int code = codes[(n * 7 + n / 5) % (sizeof codes / sizeof codes[0])];
        if (n % 2)
          HandleKeySynchronous(code);
        else
          HandleKey(code);
        while (Handset.ImageAwaitingAck || Handset.KeyToneAwaitingAck || Handset.MuteAwaitingAck ||
               Handset.SpeakerAwaitingAck || Handset.ContrastAwaitingAck)
          HandleAck();
      }
      ++n;
      ++keys;
      std::this_thread::sleep_for(std::chrono::milliseconds(4 + n % 5));
    }
  });

  // A settings page: single stores and the two screen requests, no lock.
  std::thread settings([&] {
    int i = 0;
    while (!stop) {
      ShowVolume(i % 17);
      Handset.KeyToneOn = static_cast<std::uint8_t>(i & 1);
      Handset.KeyToneRequest = 1;
      Handset.Incoming_Ring = i % 3;
      Handset.Buzz_Freq = static_cast<std::uint16_t>(2 + i % 39);
      if (i % 4 == 0) ShowContrastScreen(20 + i % 30);
      App.ContrastLow = 20 + i % 5;
      ++i;
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  });

  RunThenStop(2500, ui, stop, {api, frameThread, settings});

  // Keys in synchronous mode pause (up to 210 ms) with the lock held, so
  // they are few; the list alone is some 200 lines.
  EXPECT_GT(keys.load(), 20);
  EXPECT_GT(lines.load(), 150);
  // The loop said goodbye last, and the shared picture is whole.
  ExpectLoopClosedLast(p.handset);
  StateGuard g(StateLock);
  EXPECT_GE(Model.ContactCount, 0);
  EXPECT_LE(Model.ContactCount, kMaxContacts);
  EXPECT_LE(Model.TargetLength, 31);
  EXPECT_TRUE(UiStateName(Ui.UiState) != nullptr) << Ui.UiState;
}

}  // namespace
}  // namespace tl::test
