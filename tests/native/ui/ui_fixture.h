// Shared fixture of the handset UI engine tests: the whole portable core on
// the test doubles, a scripted Skype peer that answers the commands it sees,
// a handset that acknowledges what it receives, a recording frame, and
// helpers that drive the UI loop pass by pass in virtual time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/frame_services.h"
#include "app/shared_state.h"
#include "core/text.h"
#include "handset/handset_state.h"
#include "handset/protocol.h"
#include "skype/model.h"
#include "skype/notifications.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "tests/native/doubles.h"
#include "ui/actions.h"
#include "ui/hotkeys.h"
#include "ui/keys.h"
#include "ui/ui_loop.h"
#include "ui/ui_state.h"

namespace tl::test {

inline const std::u16string kUiFolder = u"C:\\Tavelink";

// Raw key codes the handset emulator sends, and the key table that binds them.
enum RawKey : int {
  RK_1 = 0x31, RK_2, RK_3, RK_4, RK_5, RK_6, RK_7, RK_8, RK_9,
  RK_0 = 0x30, RK_STAR = 0x2A, RK_HASH = 0x23, RK_PLUS = 0x2B,
  RK_OK = 0x0D, RK_UP = 0x26, RK_DOWN = 0x28, RK_BACK = 0x08, RK_SEND = 0x0A, RK_END = 0x1B,
  RK_VOLUP = 0x11, RK_VOLDOWN = 0x12, RK_SPEAKER = 0x13, RK_MUTE = 0x14, RK_SHORTCUT = 0x15,
  RK_CONTRAST_UP = 0x16, RK_CONTRAST_DOWN = 0x17, RK_MUTE_RECEIVED = 0x18, RK_BACK2 = 0x19,
  RK_SHORTCUT2 = 0x1A,
};

inline std::string HandsetKeyTable() {
  return "; emulator keypad\n"
         "0x31 0x07\n0x32 0x08\n0x33 0x09\n0x34 0x0A\n0x35 0x0B\n0x36 0x0C\n0x37 0x0D\n"
         "0x38 0x0E\n0x39 0x0F\n0x2A 0x10\n0x30 0x11\n0x23 0x12\n0x2B 0x1A\n"
         "0x0D 0x01\n0x26 0x02\n0x08 0x03\n0x0A 0x04\n0x28 0x05\n0x1B 0x06\n"
         "0x11 0x13\n0x12 0x14\n0x13 0x18\n0x14 0x19\n0x15 0x17\n0x16 0x22\n0x17 0x25\n"
         "0x18 0x23\n0x19 0x26\n0x1A 0x16\n";
}

// A 24-bit BMP of width x height (bottom-up rows), every pixel black.
inline std::vector<unsigned char> BlackBmp(int width, int height) {
  int rowBytes = (3 * width + 3) & ~3;
  std::vector<unsigned char> b(54 + static_cast<std::size_t>(rowBytes) * height, 0);
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  b[26] = 1, b[28] = 24;
  return b;
}

// ------------------------------------------------------------ Skype peer
// Answers each command in the reply forms of the Skype client and keeps a
// small picture of its calls. Replies are queued and delivered later (after
// the send has returned), under StateLock, as the API window would.
class ScriptedSkype {
 public:
  struct Contact {
    std::string handle, fullName, displayName, status = "ONLINE";
  };
  struct Call {
    std::string id, partner, partnerName, status;
    bool incoming = false;
    std::int64_t answeredAt = -1;  // seconds, when it first went in progress
  };

  std::vector<Contact> contacts;
  std::string connStatus = "ONLINE";
  std::string userStatus = "ONLINE";
  std::map<std::string, Call> calls;
  int nextCallId = 200;
  std::function<std::int64_t()> now = [] { return std::int64_t{0}; };  // seconds, for DURATION
  bool answer = true;  // false: take commands silently
  std::vector<std::string> silent;  // commands starting with these get no answer
  std::map<std::string, std::string> answerAs;  // handle -> as the answers spell it

  void OnCommand(const std::string& text) {
    std::lock_guard<std::recursive_mutex> g(state_);
    if (!answer) return;
    for (const auto& prefix : silent)
      if (text.rfind(prefix, 0) == 0) return;
    auto words = Split(text);
    auto word = [&](std::size_t i) { return i < words.size() ? words[i] : std::string(); };
    const std::string verb = Lower(word(0));
    if (verb == "protocol") {
      Queue("PROTOCOL " + word(1));
    } else if (verb == "get") {
      const std::string what = Lower(word(1));
      if (what == "connstatus") Queue("CONNSTATUS " + connStatus);
      else if (what == "userstatus") Queue("USERSTATUS " + userStatus);
      else if (what == "skypeversion") Queue("SKYPEVERSION 3.8.0.188");
      else if (what == "user") UserQuery(word(2), Lower(word(3)));
      else if (what == "call") CallQuery(word(2), Lower(word(3)));
    } else if (verb == "search" && Lower(word(1)) == "activecalls") {
      std::lock_guard<std::recursive_mutex> g(state_);
      std::string list;
      for (const auto& [id, c] : calls)
        if (!Ended(c.status)) list += (list.empty() ? "" : ", ") + id;
      Queue("CALLS " + list);
    } else if (verb == "search" && Lower(word(1)) == "friends") {
      std::string list;
      for (const auto& c : contacts) list += (list.empty() ? "" : ", ") + c.handle;
      Queue("USERS " + list);
    } else if (verb == "call") {
      Call c;
      c.id = std::to_string(nextCallId++);
      c.partner = word(1);
      c.status = "ROUTING";
      calls[c.id] = c;
      Queue("CALL " + c.id + " STATUS ROUTING");
    } else if (verb == "set" && Lower(word(1)) == "call") {
      SetCall(word(2), Lower(word(3)), Lower(word(4)), word(4));
    } else if (verb == "set" && Lower(word(1)) == "mute") {
      Queue(std::string("MUTE ") + (Lower(word(2)) == "on" ? "ON" : "OFF"));
    }
  }

  // A line on Skype's own initiative.
  void Say(const std::string& line) { Queue(line); }

  void Ring(const std::string& id, const std::string& partner, const std::string& name) {
    std::lock_guard<std::recursive_mutex> g(state_);
    Call c;
    c.id = id, c.partner = partner, c.partnerName = name, c.status = "RINGING", c.incoming = true;
    calls[id] = c;
    Queue("CALL " + id + " STATUS RINGING");
  }

  // The partner of a call placed from here picks up.
  void PartnerAnswers(const std::string& id) { Status(id, "INPROGRESS"); }
  void PartnerRings(const std::string& id) { Status(id, "RINGING"); }
  void Status(const std::string& id, const std::string& status) {
    std::lock_guard<std::recursive_mutex> g(state_);
    Call& c = calls[id];
    c.status = status;
    if (status == "INPROGRESS" && c.answeredAt < 0) c.answeredAt = now();
    Queue("CALL " + id + " STATUS " + status);
  }

  // Delivers every queued line, in order; lines that the parser's own sends
  // cause are delivered too. Returns how many were delivered.
  int Deliver() {
    int n = 0;
    for (;;) {
      std::string line;
      {
        std::lock_guard<std::mutex> g(mutex_);
        if (queue_.empty()) return n;
        line = queue_.front();
        queue_.pop_front();
      }
      std::u16string wide = Utf8ToUtf16(line);
      StateGuard g(StateLock);
      ParseNotification(wide.c_str());
      ++n;
    }
  }

  bool Idle() {
    std::lock_guard<std::mutex> g(mutex_);
    return queue_.empty();
  }

  std::string LastCallId() {
    std::lock_guard<std::recursive_mutex> g(state_);
    std::string best;
    for (const auto& [id, c] : calls)
      if (best.empty() || std::stoi(id) > std::stoi(best)) best = id;
    return best;
  }

  static std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

 private:
  void Queue(const std::string& line) {
    std::lock_guard<std::mutex> g(mutex_);
    queue_.push_back(line);
  }

  static bool Ended(const std::string& status) {
    return status == "FINISHED" || status == "REFUSED" || status == "MISSED" || status == "CANCELLED" ||
           status == "FAILED";
  }

  static std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && s[i] == ' ') ++i;
      std::size_t j = i;
      while (j < s.size() && s[j] != ' ') ++j;
      if (j > i) out.push_back(s.substr(i, j - i));
      i = j;
    }
    return out;
  }

  const Contact* Find(const std::string& handle) const {
    for (const auto& c : contacts)
      if (c.handle == handle) return &c;
    return nullptr;
  }

  void UserQuery(const std::string& handle, const std::string& prop) {
    const Contact* c = Find(handle);
    if (!c) {
      Queue("ERROR 26 Invalid user handle");
      return;
    }
    const std::string as = answerAs.count(handle) ? answerAs[handle] : handle;
    if (prop == "fullname") Queue("USER " + as + " FULLNAME " + c->fullName);
    else if (prop == "displayname") Queue("USER " + as + " DISPLAYNAME " + c->displayName);
    else if (prop == "onlinestatus") Queue("USER " + as + " ONLINESTATUS " + c->status);
    else if (prop == "buddystatus") Queue("USER " + as + " BUDDYSTATUS 3");
  }

  void CallQuery(const std::string& id, const std::string& prop) {
    auto it = calls.find(id);
    if (it == calls.end()) {
      Queue("ERROR 11 Invalid call id");
      return;
    }
    const Call& c = it->second;
    if (prop == "partner_handle") Queue("CALL " + id + " PARTNER_HANDLE " + c.partner);
    else if (prop == "partner_dispname") Queue("CALL " + id + " PARTNER_DISPNAME " + c.partnerName);
    else if (prop == "status") Queue("CALL " + id + " STATUS " + c.status);
    else if (prop == "type") Queue("CALL " + id + " TYPE " + (c.incoming ? "INCOMING_P2P" : "OUTGOING_P2P"));
    else if (prop == "duration")
      Queue("CALL " + id + " DURATION " + std::to_string(c.answeredAt < 0 ? 0 : now() - c.answeredAt));
  }

  void SetCall(const std::string& id, const std::string& prop, const std::string& value,
               const std::string& other) {
    auto it = calls.find(id);
    if (it == calls.end()) {
      Queue("ERROR 11 Invalid call id");
      return;
    }
    Call& c = it->second;
    if (prop == "status" && value == "inprogress") {
      Status(id, "INPROGRESS");
    } else if (prop == "status" && value == "onhold") {
      Status(id, "ONHOLD");
      Status(id, "LOCALHOLD");
    } else if (prop == "status" && value == "finished") {
      std::string end = c.incoming && c.status == "RINGING" ? "REFUSED" : "FINISHED";
      Status(id, end);
      calls.erase(id);
    } else if (prop == "join_conference") {
      Queue("CALL " + id + " CONF_ID 123");
      Queue("CALL " + other + " CONF_ID 123");
      Status(id, "INPROGRESS");
      Status(other, "INPROGRESS");
    } else if (prop == "dtmf") {
      Queue("CALL " + id + " DTMF " + other);
    }
  }

  // Commands come from several threads in the stress test (the UI loop sends
  // some outside StateLock), so the peer's own picture has its own lock.
  std::recursive_mutex state_;
  std::mutex mutex_;
  std::deque<std::string> queue_;
};

// ------------------------------------------------------------ frame double
class RecordingFrame : public IFrameServices {
 public:
  std::vector<std::string> calls;
  int volume = 0x8000;
  void ShowContrast() override { calls.push_back("ShowContrast"); }
  void VolumeUp() override {
    calls.push_back("VolumeUp");
    volume = std::min(0xFFFF, volume + 0x1000);
    tl::ShowVolume(volume / 4095);
  }
  void VolumeDown() override {
    calls.push_back("VolumeDown");
    volume = std::max(0, volume - 0x1000);
    tl::ShowVolume(volume / 4095);
  }
  void ShowMute() override { calls.push_back("ShowMute"); }
  int Count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }
};

// ------------------------------------------------------------ handset reports
// A decoded report: opcode and bytes 2.. (for an image, the 1024 bytes sent).
struct HandsetOp {
  int opcode = 0;
  std::vector<unsigned char> params;  // bytes 2..15
  std::vector<unsigned char> image;   // OP_IMAGE_BEGIN: the blocks that followed
};

inline std::vector<HandsetOp> DecodeReports(const std::vector<RecordingHandsetLibrary::Report>& reports) {
  std::vector<HandsetOp> out;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const unsigned char* r = reports[i].bytes;
    HandsetOp op;
    op.opcode = r[1];
    op.params.assign(r + 2, r + 16);
    if (r[0] == kReportId && r[1] == OP_IMAGE_BEGIN) {
      std::size_t length = static_cast<std::size_t>(r[4] | (r[5] << 8)) + 1;
      std::size_t blocks = length / 16;
      for (std::size_t k = 0; k < blocks && i + 1 < reports.size(); ++k) {
        ++i;
        op.image.insert(op.image.end(), reports[i].bytes, reports[i].bytes + 16);
      }
    }
    out.push_back(op);
  }
  return out;
}

// ------------------------------------------------------------ the fixture
class UiTest : public ::testing::Test {
 protected:
  TestPlatform p;
  ScriptedSkype skype;
  RecordingFrame frame;
  bool handsetAcks = true;
  std::size_t reportsSeen = 0;

  UiTest() {
    TextCopy(App.ProgramFolder, kUiFolder.c_str());
    Api.ApiWindow = 0xA91;
    Api.DiscoverMessage = 0xC123;
    Api.AttachMessage = 0xC124;
    App.SkypeRunning = 1;
    p.files.Put(kUiFolder + u"\\KeyTable", HandsetKeyTable());
    p.files.Put(kUiFolder + u"\\logo\\skype_128.bmp", BlackBmp(128, 64));
    // The muted microphone's icon, so that muting changes the picture.
    p.files.Put(kUiFolder + u"\\logo\\turn_off_earphone.obj", std::string(32, '\xFF'));
    p.clock.Set(2026, 12, 18, 10, 20, 0);
    p.skype.onSend = [this](const std::string& text) { skype.OnCommand(text); };
    skype.now = [this] { return p.clock.Now(); };
    // Replies arrive while the loop sleeps outside the lock: the 3 ms of
    // every pass and the 500 ms of the start-up waits.
    p.clock.onSleep = [this](unsigned ms) {
      if (ms == 3 || ms == 500) skype.Deliver();
    };
    FrameServices = &frame;
    LoadKeyTable();
  }

  void Attach() { Api.SkypeWindow = 0x5C0; }

  void Contacts(const std::vector<std::string>& handles) {
    skype.contacts.clear();
    for (const auto& h : handles) skype.contacts.push_back({h, h + " Full", h + " Shown", "ONLINE"});
  }

  // The handset acknowledges every acknowledged report it got.
  void Acknowledge() {
    if (!handsetAcks) return;
    StateGuard g(StateLock);
    while (Handset.ImageAwaitingAck || Handset.KeyToneAwaitingAck || Handset.MuteAwaitingAck ||
           Handset.SpeakerAwaitingAck || Handset.ContrastAwaitingAck)
      HandleAck();
  }

  bool Pass() {
    bool more = UiLoopPass();
    Acknowledge();
    return more;
  }

  void Passes(int n) {
    for (int i = 0; i < n; ++i) Pass();
  }

  // Runs passes until `ms` of virtual time have gone by.
  void RunFor(std::int64_t ms) {
    std::int64_t end = p.clock.epochMs + ms;
    while (p.clock.epochMs < end) Pass();
  }

  // Runs passes until `done` holds (at most `limitMs` of virtual time).
  template <class F>
  bool RunUntil(F done, std::int64_t limitMs = 60000) {
    std::int64_t end = p.clock.epochMs + limitMs;
    while (p.clock.epochMs < end) {
      {
        StateGuard g(StateLock);
        if (done()) return true;
      }
      Pass();
    }
    StateGuard g(StateLock);
    return done();
  }

  // Start-up to the idle screen with a loaded contact list.
  void StartToIdle() {
    Attach();
    UiLoopStart();
    ASSERT_TRUE(RunUntil([] { return Model.ContactsReady == 1 && Ui.UiState == UI_IDLE; }, 120000))
        << "state " << Ui.UiState << " contacts " << Model.ContactCount;
    Passes(5);
  }

  // One key through the dispatcher's path: under the lock, by mode.
  void Key(int code, bool synchronous = false) {
    StateGuard g(StateLock);
    if (synchronous)
      HandleKeySynchronous(code);
    else
      HandleKey(code);
  }

  std::vector<std::string> Sent() { return p.skype.Take(); }

  // Reports written since the last call.
  std::vector<HandsetOp> NewReports() {
    std::vector<RecordingHandsetLibrary::Report> fresh(p.handset.reports.begin() + static_cast<std::ptrdiff_t>(reportsSeen),
                                                        p.handset.reports.end());
    reportsSeen = p.handset.reports.size();
    return DecodeReports(fresh);
  }

  static int CountOp(const std::vector<HandsetOp>& ops, int opcode, int param2 = -1) {
    int n = 0;
    for (const auto& op : ops)
      if (op.opcode == opcode && (param2 < 0 || op.params[0] == param2)) ++n;
    return n;
  }

  static bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }

  // Position of `s` in `v`, or -1.
  static int IndexOf(const std::vector<std::string>& v, const std::string& s) {
    auto it = std::find(v.begin(), v.end(), s);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
  }

  static std::string U8(const char16_t* s) { return Utf16ToUtf8(s); }

  using KeyEvent = RecordingKeys::Event;
  static KeyEvent Down(unsigned char vk) { return {vk, 0x45, 1}; }
  static KeyEvent Up(unsigned char vk) { return {vk, 0x45, 3}; }
};

}  // namespace tl::test
