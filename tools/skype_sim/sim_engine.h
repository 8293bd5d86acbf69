// The Skype simulator's brain: a contact book, the calls, the user's own
// state and the replies to every command, without any window or socket.
//
// The Win32 shell (skype_sim_win.cpp) owns the windows, the delivery queue and
// the control channel. It hands each command text and each control line to
// the engine and carries out the actions the engine returns, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

struct Contact {
  std::string handle, fullName, displayName;
  std::string onlineStatus = "OFFLINE";  // Skype's word: ONLINE, AWAY, NA, DND, ...
  int buddyStatus = 3;                   // 0 never, 1 removed, 2 pending, 3 in the list
};

struct Call {
  std::string id, partner, partnerName;
  std::string status;  // the last STATUS word sent
  bool incoming = false;
  std::string confId;
  std::int64_t answeredAtMs = -1;  // when it first went in progress
  std::int64_t endedAtMs = -1;     // when it ended
};

// Something the shell must do. Lines and attach answers are delivered in
// the order given, each `delayMs` after the one before it.
struct Action {
  enum Kind {
    kLine,         // a reply or notification (UTF-8) to the attached client
    kAttach,       // an attach answer `status` to the client that sent discover
    kAnnounce,     // broadcast the API-available announcement (0x8001)
    kDetach,       // forget the attached client (the API went away)
  } kind = kLine;
  std::string text;
  long status = 0;
  int delayMs = 0;
};

struct Options {
  std::string version = "3.8.0.188";
  std::string userStatus = "ONLINE";
  std::string connStatus = "ONLINE";
  std::vector<long> attachSequence = {1, 0};  // answers to one discover
  int attachGapMs = 200;                      // between two answers of one discover
  int ringDelayMs = 300;                      // ROUTING -> RINGING of a placed call
  int firstCallId = 1001;
  bool emulateFocus = true;                   // CONTACTS FOCUSED after key presses
  // The letter case of the handle in the answers to "GET USER <handle>
  // FULLNAME|DISPLAYNAME|ONLINESTATUS|BUDDYSTATUS". Skype names ignore case,
  // and Skype need not answer in the case its USERS list gave.
  enum class AnswerCase { kAsIs, kUpper, kLower, kSwap } answerCase = AnswerCase::kAsIs;
  // Milliseconds on a steady clock, for a call's DURATION; empty: the
  // system's steady clock.
  std::function<std::int64_t()> clockMs;
};

// Parses "asis" / "upper" / "lower" / "swap"; false on another word.
bool ParseAnswerCase(const std::string& text, Options::AnswerCase* out);


// Parses "pending,connected" / "0,1" / "refused" into statuses; false on a bad word.
bool ParseAttachSequence(const std::string& text, std::vector<long>* out);

// Loads the contact book; false when the file cannot be read. `error` names
// the first bad line.
bool LoadContactBook(const std::string& path, std::vector<Contact>* out, std::string* error);

class Engine {
 public:
  explicit Engine(Options options) : options_(std::move(options)), nextCallId_(options_.firstCallId) {}

  void SetContacts(std::vector<Contact> contacts) { contacts_ = std::move(contacts); }

  // The simulator has started and its API window exists: what Skype does
  // then (the API-available announcement to every window).
  std::vector<Action> OnStart() const;

  // A discover broadcast from a client: the attach answers to give.
  std::vector<Action> OnDiscover();

  // A command from the attached client. Returns the WM_COPYDATA result
  // (non-zero = taken) and fills `actions` with the replies.
  long OnCommand(const std::string& text, std::vector<Action>* actions);

  // A command from a window that is not attached: recorded, refused.
  void OnUnattachedCommand(const std::string& text);

  // A control line; returns the one-line answer ("OK ..." or "ERR ...").
  std::string OnControl(const std::string& line, std::vector<Action>* actions);

  bool apiAvailable() const { return apiAvailable_; }
  const std::vector<std::string>& log() const { return log_; }

 private:
  Contact* FindContact(const std::string& handle);
  Call* FindCall(const std::string& id);
  Call* LatestCall(bool incoming);
  std::string NewCallId();
  std::int64_t NowMs() const;
  std::int64_t DurationSeconds(const Call& call) const;
  std::string PartnerName(const std::string& handle);
  void CallStatus(Call* call, const std::string& word, std::vector<Action>* actions, int delayMs = 0);
  void Reply(const std::string& line, std::vector<Action>* actions, int delayMs = 0);
  void HandleGet(const std::vector<std::string>& words, const std::string& text,
                 std::vector<Action>* actions);
  void HandleSet(const std::vector<std::string>& words, const std::string& text,
                 std::vector<Action>* actions);
  void HandleButton(bool pressed, const std::string& key, std::vector<Action>* actions);
  std::string StateJson() const;
  std::string CallsJson() const;

  Options options_;
  std::vector<Contact> contacts_;
  std::vector<Call> calls_;  // live calls, oldest first
  std::vector<std::string> log_;
  std::vector<std::pair<std::string, std::string>> messages_;  // chat messages sent
  bool apiAvailable_ = true;
  bool mute_ = false;
  std::string audioIn_, audioOut_, ringer_, ringtone_;
  int protocol_ = 1;
  int nextCallId_;
  int nextConfId_ = 123;
  int nextMessageId_ = 501;
  int focusIndex_ = -1;  // the contact selected in Skype's contact list
  long zeroNext_ = 0;    // commands still to answer with 0
  std::string errorNext_;  // "ERROR n text" for the next command
};

// JSON string literal of UTF-8 text (control-channel answers).
std::string JsonString(const std::string& s);

}  // namespace sim
