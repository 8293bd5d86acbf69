/*
 * Answers Skype API text commands and the test's control lines from in-memory contacts, calls and
 * messages, and hands back what is to be sent as a list of Action records. OnCommand serves the
 * client, OnControl the test that plays the other party. Both work on the same state, so a call
 * placed through one can be answered or ended through the other. Call status changes go through
 * CallStatus, which also sets the times that DurationSeconds reads. Nothing is sent and nobody
 * waits here: the caller carries out the actions and their delayMs. There is no locking, so calls
 * into one engine must not overlap.
 */
#include "tools/skype_sim/sim_engine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace sim {
namespace {

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which a UTF-8 byte is where char
  // is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits at single spaces and keeps empty words, so that "get user  fullname"
// (an empty handle) is seen as such.
std::vector<std::string> Words(const std::string& s) {
  // The result has at least one word, even for empty input, so callers may read words[0]
  // unchecked. "get user  fullname" gives "get", "user", "" and "fullname".
  std::vector<std::string> out;
  std::string::size_type start = 0;
  while (true) {
    auto space = s.find(' ', start);
    if (space == std::string::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, space - start));
    start = space + 1;
  }
}

// The text after the first `n` words and their spaces ("" when there is none).
std::string After(const std::string& s, int n) {
  // Counts single spaces exactly as Words does, so both agree on where a word starts.
  // After("MESSAGE bob hi there", 2) moves pos to 8, then to 12, and returns "hi there" with its
  // inner space intact.
  std::string::size_type pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = s.find(' ', pos);
    if (pos == std::string::npos) return "";
    ++pos;
  }
  return s.substr(pos);
}

// The comparison is exact and in upper case, so status words are stored in upper case. A word not
// in this list counts as a live call.
bool IsTerminal(const std::string& status) {
  return status == "FINISHED" || status == "MISSED" || status == "REFUSED" ||
         status == "CANCELLED" || status == "FAILED" || status == "BUSY";
}

// Keeps empty fields, so "bob\t\tBobby" gives three. An empty line still gives one empty field,
// which makes fields[0] valid for the caller.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  for (char c : line) {
    if (c == '\t') {
      out.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  out.push_back(field);
  return out;
}

const char* AnswerCaseWord(Options::AnswerCase c) {
  switch (c) {
    case Options::AnswerCase::kUpper: return "upper";
    case Options::AnswerCase::kLower: return "lower";
    case Options::AnswerCase::kSwap: return "swap";
    case Options::AnswerCase::kAsIs: break;
  }
  // Reached for kAsIs, and also for a value outside the enumeration.
  return "asis";
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // Taken as unsigned so that UTF-8 bytes from 0x80 up fail the "< 0x20" test and pass through
  // unchanged. As negative values they would be escaped as control characters.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool ParseAttachSequence(const std::string& text, std::vector<long>* out) {
  // Collected locally, so a bad word leaves *out as it was. "pending, connected" gives 1 and 0;
  // "none" adds nothing, so on its own it gives an empty sequence and OnDiscover then sends no
  // answer.
  std::vector<long> statuses;
  std::string word;
  std::stringstream in(text);
  while (std::getline(in, word, ',')) {
    word = Lower(word);
    // A word of spaces alone is emptied here. On the next line npos + 1 wraps to 0, which is a
    // valid position in the empty string, and the word is then rejected below.
    word.erase(0, word.find_first_not_of(' '));
    word.erase(word.find_last_not_of(' ') + 1);
    // Names and numbers are both accepted. Hexadecimal is known only in the one spelling 0x8001;
    // other numbers must be plain decimal digits.
    if (word == "connected" || word == "0") statuses.push_back(0);
    else if (word == "pending" || word == "1") statuses.push_back(1);
    else if (word == "refused" || word == "2") statuses.push_back(2);
    else if (word == "notavailable" || word == "3") statuses.push_back(3);
    else if (word == "available" || word == "32769" || word == "0x8001") statuses.push_back(0x8001);
    else if (word == "none") continue;
    else if (!word.empty() && std::all_of(word.begin(), word.end(), ::isdigit)) statuses.push_back(std::stol(word));
    else return false;
  }
  *out = statuses;
  return true;
}

bool ParseAnswerCase(const std::string& text, Options::AnswerCase* out) {
  // An unknown word returns false before *out is written, so the setting in force stays.
  std::string word = Lower(text);
  if (word == "asis") *out = Options::AnswerCase::kAsIs;
  else if (word == "upper") *out = Options::AnswerCase::kUpper;
  else if (word == "lower") *out = Options::AnswerCase::kLower;
  else if (word == "swap") *out = Options::AnswerCase::kSwap;
  else return false;
  return true;
}

bool LoadContactBook(const std::string& path, std::vector<Contact>* out, std::string* error) {
  // Binary mode leaves line ends untranslated on each platform; the CR of a CRLF file is taken off
  // below.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  // The fields are handle, full name, display name, online status and buddy status, separated by
  // tabs. Those after the handle may be missing. The first bad line fails the whole load, and *out
  // is replaced only after the last line has passed.
  std::vector<Contact> contacts;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines and comments are skipped, so that the number in an error matches
    // the line in the file.
    ++number;
    // A UTF-8 byte order mark would otherwise become part of the first handle, or hide the "#" of
    // a leading comment.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto fields = SplitTabs(line);
    // Commands are split at spaces, so a handle containing one could not be named in GET USER.
    if (fields[0].empty() || fields[0].find(' ') != std::string::npos) {
      *error = "line " + std::to_string(number) + ": a handle is one word";
      return false;
    }
    Contact c;
    c.handle = fields[0];
    if (fields.size() > 1) c.fullName = fields[1];
    if (fields.size() > 2) c.displayName = fields[2];
    // An empty field keeps the default of Contact. Upper case is needed because GET returns the
    // stored word as it is.
    if (fields.size() > 3 && !fields[3].empty()) c.onlineStatus = Upper(fields[3]);
    if (fields.size() > 4 && !fields[4].empty()) {
      // Exactly one digit is accepted, so "10" and "-1" fail. The value then comes from the
      // character: '2' - '0' is 2.
      if (fields[4].size() != 1 || fields[4][0] < '0' || fields[4][0] > '3') {
        *error = "line " + std::to_string(number) + ": buddy status is 0 to 3";
        return false;
      }
      c.buddyStatus = fields[4][0] - '0';
    }
    contacts.push_back(c);
  }
  *out = std::move(contacts);
  return true;
}

// ------------------------------------------------------------------ lookups

Contact* Engine::FindContact(const std::string& handle) {
  // The match is case-sensitive, and the first of two equal handles wins. The pointer leads into
  // contacts_, so don't keep it while contacts are added.
  for (auto& c : contacts_)
    if (c.handle == handle) return &c;
  return nullptr;
}

Call* Engine::FindCall(const std::string& id) {
  // Finds ended calls as well, since calls stay in the list. Callers that need a live one test
  // IsTerminal themselves.
  for (auto& c : calls_)
    if (c.id == id) return &c;
  return nullptr;
}

// The newest call of the given direction that has not ended.
Call* Engine::LatestCall(bool incoming) {
  // New calls are appended, so walking backwards meets the newest first.
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (!IsTerminal(it->status) && it->incoming == incoming) return &*it;
  return nullptr;
}

std::string Engine::NewCallId() { return std::to_string(nextCallId_++); }

std::int64_t Engine::NowMs() const {
  // A clock set in the options takes precedence, which lets durations be controlled. The fallback
  // is monotonic, so changing the system time cannot distort them; its values mean something only
  // as differences.
  if (options_.clockMs) return options_.clockMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Seconds since the call was answered (to its end once it has ended); 0 for
// a call never answered.
std::int64_t Engine::DurationSeconds(const Call& call) const {
  // A negative time means "has not happened", so 0 remains a valid time.
  if (call.answeredAtMs < 0) return 0;
  std::int64_t end = call.endedAtMs >= 0 ? call.endedAtMs : NowMs();
  // Whole seconds, rounded down: answered at 5000 and ended at 12900 gives 7900 / 1000 = 7.
  return (end - call.answeredAtMs) / 1000;
}

// A number (digits, perhaps after "+") is a call to or from the telephone
// network; anything else is a Skype name.
static bool IsPhoneNumber(const std::string& target) {
  // The first character alone decides. CALL has already turned down numbers with other characters
  // in them; INCOMING takes its handle as given.
  return !target.empty() && (target[0] == '+' || std::isdigit(static_cast<unsigned char>(target[0])));
}

std::string Engine::PartnerName(const std::string& handle) {
  // Display name, then full name, then the handle itself, which also serves for strangers. The
  // result is copied into the call when it is created, so a running call keeps its name.
  if (Contact* c = FindContact(handle)) {
    if (!c->displayName.empty()) return c->displayName;
    if (!c->fullName.empty()) return c->fullName;
  }
  return handle;
}

// The API-available announcement (attach status 0x8001 to every window).
static void Announce(std::vector<Action>* actions) {
  Action a;
  a.kind = Action::kAnnounce;
  actions->push_back(a);
}

std::vector<Action> Engine::OnStart() const {
  std::vector<Action> actions;
  // With the API unavailable the list stays empty; the control command API_BACK makes the
  // announcement later.
  if (apiAvailable_) Announce(&actions);
  return actions;
}

void Engine::Reply(const std::string& line, std::vector<Action>* actions, int delayMs) {
  // Used for notifications as well as direct answers. The order of appending is the order in which
  // the client should see lines of equal delay.
  Action a;
  a.kind = Action::kLine;
  a.text = line;
  a.delayMs = delayMs;
  actions->push_back(a);
}

void Engine::CallStatus(Call* call, const std::string& word, std::vector<Action>* actions, int delayMs) {
  // The stored status changes at once, even when the line that reports it is delayed.
  call->status = word;
  // Set on the first INPROGRESS only, so resuming a held call does not restart its duration. Time
  // spent on hold therefore counts.
  if (word == "INPROGRESS" && call->answeredAtMs < 0) call->answeredAtMs = NowMs();
  // The first terminal status fixes the end; a later one changes the word but not the duration.
  if (IsTerminal(word) && call->endedAtMs < 0) call->endedAtMs = NowMs();
  Reply("CALL " + call->id + " STATUS " + word, actions, delayMs);
}

// ---------------------------------------------------------------- handshake

std::vector<Action> Engine::OnDiscover() {
  std::vector<Action> actions;
  if (!apiAvailable_) {
    Action a;
    a.kind = Action::kAttach;
    // 3 is the status that ParseAttachSequence calls "notavailable". The configured sequence is
    // not used in this case.
    a.status = 3;
    actions.push_back(a);
    return actions;
  }
  bool first = true;
  for (long status : options_.attachSequence) {
    Action a;
    a.kind = Action::kAttach;
    a.status = status;
    // The gap is not summed up: the sequence 1, 1, 0 with a gap of 500 carries the delays 0, 500
    // and 500.
    a.delayMs = first ? 0 : options_.attachGapMs;
    first = false;
    actions.push_back(a);
  }
  return actions;
}

// Kept for the LOG control command; it gets no reply and changes nothing else.
void Engine::OnUnattachedCommand(const std::string& text) { log_.push_back(text); }

// ----------------------------------------------------------------- commands

long Engine::OnCommand(const std::string& text, std::vector<Action>* actions) {
  // Logged before any check, so that LOG also shows commands that are then refused. The return
  // value is 0 for a command not taken, without a reply, and 1 for one that was answered, be it
  // with an error.
  log_.push_back(text);
  if (!apiAvailable_) return 0;
  // Tested before errorNext_: with both armed, the zero results are used up first and the error
  // goes to the command after them.
  if (zeroNext_ > 0) {
    --zeroNext_;
    return 0;
  }
  // Good for one command, which is not carried out.
  if (!errorNext_.empty()) {
    Reply(errorNext_, actions);
    errorNext_.clear();
    return 1;
  }

  auto words = Words(text);
  std::string verb = Lower(words[0]);
  if (verb == "protocol") {
    // atoi gives 0 for text that is no number, so a missing, non-numeric or negative version ends
    // in the same error.
    int wanted = words.size() > 1 ? std::atoi(words[1].c_str()) : 0;
    if (wanted <= 0) {
      Reply("ERROR 1 Invalid protocol", actions);
    } else {
      // The highest version granted is 7: a client asking for 9 gets 7, one asking for 5 gets 5.
      protocol_ = std::min(wanted, 7);
      Reply("PROTOCOL " + std::to_string(protocol_), actions);
    }
  } else if (verb == "get") {
    HandleGet(words, text, actions);
  } else if (verb == "set") {
    HandleSet(words, text, actions);
  } else if (verb == "search") {
    if (words.size() > 1 && Lower(words[1]) == "activecalls") {
      // The calls not ended, oldest first; "CALLS " when there are none.
      std::string list;
      for (const auto& c : calls_) {
        if (IsTerminal(c.status)) continue;
        if (!list.empty()) list += ", ";
        list += c.id;
      }
      Reply("CALLS " + list, actions);
    } else if (words.size() > 1 && Lower(words[1]) == "friends") {
      std::string list;
      for (const auto& c : contacts_) {
        // Buddy status 2 and 3 count as friends; 0 and 1 are left out.
        if (c.buddyStatus < 2) continue;
        if (!list.empty()) list += ", ";
        list += c.handle;
      }
      Reply("USERS " + list, actions);
    } else {
      Reply("ERROR 3 SEARCH: unknown WHAT", actions);
    }
  } else if (verb == "call") {
    // The whole remainder is taken, so that a second word is noticed and refused. The emergency
    // numbers are tested before the digit check, which they would pass.
    std::string target = After(text, 1);
    if (target.empty() || target.find(' ') != std::string::npos) {
      Reply("ERROR 34 Invalid user handle", actions);
    } else if (target == "112" || target == "911" || target == "+112" || target == "+911") {
      Reply("ERROR 91 CALL: Emergency numbers are not supported", actions);
    } else if ((target[0] == '+' || std::isdigit(static_cast<unsigned char>(target[0]))) &&
               !std::all_of(target.begin() + 1, target.end(), ::isdigit)) {
      Reply("ERROR 92 CALL: Invalid PSTN number", actions);
    } else {
      Call call;
      call.id = NewCallId();
      call.partner = target;
      call.partnerName = PartnerName(target);
      call.incoming = false;
      calls_.push_back(call);
      // The stored element is needed here, since changing the local copy would not reach the list.
      Call* c = &calls_.back();
      CallStatus(c, "ROUTING", actions);
      // The call is RINGING from now on for GET and for the control commands; only the line
      // reporting it waits for ringDelayMs.
      CallStatus(c, "RINGING", actions, options_.ringDelayMs);
    }
  } else if (verb == "message") {
    std::string handle = words.size() > 1 ? words[1] : "";
    if (handle.empty()) {
      Reply("ERROR 8 Invalid user handle", actions);
    } else {
      // The text keeps its spaces. SENDING is the one status reported for a message; none follows
      // by itself.
      messages_.push_back({handle, After(text, 2)});
      Reply("MESSAGE " + std::to_string(nextMessageId_++) + " STATUS SENDING", actions);
    }
  } else if (verb == "focus") {
    Reply("FOCUS", actions);
  } else if (verb == "open" && words.size() > 1 && Lower(words[1]) == "contacts") {
    // A negative index means that nothing is selected. A selection made earlier survives reopening
    // the list.
    if (focusIndex_ < 0 && !contacts_.empty()) focusIndex_ = 0;
    Reply("OPEN CONTACTS", actions);
  } else if (verb == "minimize") {
    Reply("MINIMIZE", actions);
  } else if (verb == "btn_pressed" || verb == "btn_released") {
    std::string key = After(text, 1);
    // The echo comes before HandleButton, so the client sees the key acknowledged before any
    // CONTACTS FOCUSED line it causes.
    Reply(Upper(verb) + " " + key, actions);
    HandleButton(verb == "btn_pressed", key, actions);
  } else if (verb == "ping") {
    Reply("PONG", actions);
  } else if (verb == "name") {
    Reply("OK", actions);
  } else {
    Reply("ERROR 2 Unknown command", actions);
  }
  return 1;
}

void Engine::HandleGet(const std::vector<std::string>& words, const std::string& text,
                       std::vector<Action>* actions) {
  std::string what = words.size() > 1 ? Lower(words[1]) : "";
  if (what == "connstatus") {
    Reply("CONNSTATUS " + options_.connStatus, actions);
  } else if (what == "userstatus") {
    Reply("USERSTATUS " + options_.userStatus, actions);
  } else if (what == "skypeversion") {
    Reply("SKYPEVERSION " + options_.version, actions);
  } else if (what == "mute") {
    Reply(std::string("MUTE ") + (mute_ ? "ON" : "OFF"), actions);
  } else if (what == "user") {
    // "get user bob" stops here for want of a property. "get user  fullname" has four words, the
    // third one empty, and so reaches the handle error below.
    if (words.size() < 4) {
      Reply("ERROR 10 Invalid property", actions);
      return;
    }
    const std::string& handle = words[2];
    std::string prop = Lower(words[3]);
    if (handle.empty()) {
      Reply("ERROR 8 Invalid user handle", actions);
      return;
    }
    // Looked up with the handle as asked, before answerCase alters it. A stranger is not an error:
    // the names come back empty, the status UNKNOWN and the buddy status 0.
    Contact* c = FindContact(handle);
    std::string value;
    if (prop == "fullname") value = c ? c->fullName : "";
    else if (prop == "displayname") value = c ? c->displayName : "";
    else if (prop == "onlinestatus") value = c ? c->onlineStatus : "UNKNOWN";
    else if (prop == "buddystatus") value = std::to_string(c ? c->buddyStatus : 0);
    else if (prop == "handle") value = handle;
    else if (prop == "isblocked") value = "FALSE";
    else {
      Reply("ERROR 10 Invalid property", actions);
      return;
    }
    // Only ASCII letters change case: a handle's other characters have no
    // case to give.
    std::string answered = handle;
    // HANDLE and ISBLOCKED echo the handle as it was asked for, whatever answerCase says.
    if (prop == "fullname" || prop == "displayname" || prop == "onlinestatus" || prop == "buddystatus") {
      switch (options_.answerCase) {
        case Options::AnswerCase::kAsIs: break;
        case Options::AnswerCase::kUpper: answered = Upper(handle); break;
        case Options::AnswerCase::kLower: answered = Lower(handle); break;
        case Options::AnswerCase::kSwap:
          // Letter by letter, "Bob" becomes "bOB".
          for (char& ch : answered) {
            unsigned char u = static_cast<unsigned char>(ch);
            if (std::islower(u)) ch = static_cast<char>(std::toupper(u));
            else if (std::isupper(u)) ch = static_cast<char>(std::tolower(u));
          }
          break;
      }
    }
    // An empty value leaves the trailing space, as in "USER bob FULLNAME ".
    Reply("USER " + answered + " " + Upper(prop) + " " + value, actions);
  } else if (what == "call") {
    if (words.size() < 4) {
      Reply("ERROR 10 Invalid property", actions);
      return;
    }
    Call* call = FindCall(words[2]);
    if (call == nullptr) {
      Reply("ERROR 11 Invalid call id", actions);
      return;
    }
    std::string prop = Lower(words[3]);
    std::string value;
    // TYPE joins direction and network, so an incoming call from "+4930" gives INCOMING_PSTN.
    // CONF_ID is "0" for a call in no conference. Ended calls answer too.
    if (prop == "partner_handle") value = call->partner;
    else if (prop == "partner_dispname") value = call->partnerName;
    else if (prop == "status") value = call->status;
    else if (prop == "type")
      value = std::string(call->incoming ? "INCOMING_" : "OUTGOING_") + (IsPhoneNumber(call->partner) ? "PSTN" : "P2P");
    else if (prop == "duration") value = std::to_string(DurationSeconds(*call));
    else if (prop == "conf_id") value = call->confId.empty() ? "0" : call->confId;
    else {
      Reply("ERROR 10 Invalid property", actions);
      return;
    }
    Reply("CALL " + call->id + " " + Upper(prop) + " " + value, actions);
  } else {
    Reply("ERROR 7 GET: invalid WHAT", actions);
  }
}

void Engine::HandleSet(const std::vector<std::string>& words, const std::string& text,
                       std::vector<Action>* actions) {
  std::string what = words.size() > 1 ? Lower(words[1]) : "";
  if (what == "mute") {
    std::string value = words.size() > 2 ? Upper(words[2]) : "";
    // Checked before mute_ is written, so a bad value leaves the mute state alone.
    if (value != "ON" && value != "OFF") {
      Reply("ERROR 1 Invalid value", actions);
      return;
    }
    mute_ = value == "ON";
    Reply("MUTE " + value, actions);
  } else if (what == "audio_in" || what == "audio_out" || what == "ringer") {
    // Device names may contain spaces, hence the rest of the line. The conditional below yields
    // the member itself and is assigned to; an empty name clears it.
    std::string device = After(text, 2);
    (what == "audio_in" ? audioIn_ : what == "audio_out" ? audioOut_ : ringer_) = device;
    Reply(Upper(what) + (device.empty() ? "" : " " + device), actions);
  } else if (what == "ringtone") {
    // The third word is echoed but not stored; the file begins at the fourth. "SET RINGTONE 1 a
    // b.wav" stores "a b.wav".
    ringtone_ = After(text, 3);
    Reply("RINGTONE " + (words.size() > 2 ? words[2] : std::string()) + " " + ringtone_, actions);
  } else if (what == "userstatus") {
    options_.userStatus = words.size() > 2 ? Upper(words[2]) : "";
    Reply("USERSTATUS " + options_.userStatus, actions);
  } else if (what == "call") {
    Call* call = words.size() > 2 ? FindCall(words[2]) : nullptr;
    // An ended call is reported like an unknown one, so no command from the client can revive it.
    if (call == nullptr || IsTerminal(call->status)) {
      Reply("ERROR 11 Invalid call id", actions);
      return;
    }
    std::string prop = words.size() > 3 ? Lower(words[3]) : "";
    std::string value = words.size() > 4 ? Lower(words[4]) : "";
    if (prop == "status" && value == "inprogress") {
      // Answers a call ringing here, resumes one held, or repeats the status of one already
      // running. A call ringing at the other end, or held by the other party, gets the error.
      if (call->status == "RINGING" && call->incoming) CallStatus(call, "INPROGRESS", actions);
      else if (call->status == "LOCALHOLD" || call->status == "ONHOLD") CallStatus(call, "INPROGRESS", actions);
      else if (call->status == "INPROGRESS") CallStatus(call, "INPROGRESS", actions);
      else Reply("ERROR 23 Cannot resume this call at the moment", actions);
    } else if (prop == "status" && value == "onhold") {
      if (call->status == "INPROGRESS" || call->status == "REMOTEHOLD") {
        // Two notifications in this order; the call is left in LOCALHOLD.
        CallStatus(call, "ONHOLD", actions);
        CallStatus(call, "LOCALHOLD", actions);
      } else {
        Reply("ERROR 22 Cannot hold this call at the moment", actions);
      }
    } else if (prop == "status" && value == "finished") {
      // Turning away a call that rings here is a refusal; ending a call that
      // has not been answered yet at the other end cancels it.
      if (call->incoming && call->status == "RINGING") CallStatus(call, "REFUSED", actions);
      else if (!call->incoming && (call->status == "ROUTING" || call->status == "RINGING"))
        CallStatus(call, "CANCELLED", actions);
      else CallStatus(call, "FINISHED", actions);
    } else if (prop == "join_conference") {
      Call* other = words.size() > 4 ? FindCall(words[4]) : nullptr;
      // A call cannot join itself, and both must be live.
      if (other == nullptr || IsTerminal(other->status) || other == call) {
        Reply("ERROR 11 Invalid call id", actions);
        return;
      }
      // Both calls get a fresh id, even when one was in a conference before. Both then go to
      // INPROGRESS, which takes a held one off hold.
      std::string conf = std::to_string(nextConfId_++);
      call->confId = other->confId = conf;
      Reply("CALL " + call->id + " CONF_ID " + conf, actions);
      Reply("CALL " + other->id + " CONF_ID " + conf, actions);
      CallStatus(call, "INPROGRESS", actions);
      CallStatus(other, "INPROGRESS", actions);
    } else if (prop == "dtmf") {
      if (call->status != "INPROGRESS") {
        Reply("ERROR 41 Action failed", actions);
        return;
      }
      Reply("CALL " + call->id + " DTMF " + (words.size() > 4 ? words[4] : std::string()), actions);
    } else {
      // Also the answer to a STATUS value other than the three handled above.
      Reply("ERROR 21 Unknown/disallowed call prop", actions);
    }
  } else {
    Reply("ERROR 2 Unknown command", actions);
  }
}

// The contact list's selection: a letter moves it to the first contact whose
// handle begins with that letter, UP and DOWN move it by one. Skype reports
// the selected contact when the key is released.
void Engine::HandleButton(bool pressed, const std::string& key, std::vector<Action>* actions) {
  // Past this point the list has at least one contact, which the index arithmetic below relies on.
  if (!options_.emulateFocus || contacts_.empty()) return;
  std::string k = Upper(key);
  if (pressed) {
    int count = static_cast<int>(contacts_.size());
    if (k == "DOWN") {
      // With nothing selected (-1), DOWN gives 0. In a list of three it stops at 2, without
      // wrapping round.
      focusIndex_ = std::min(focusIndex_ + 1, count - 1);
    } else if (k == "UP") {
      focusIndex_ = std::max(focusIndex_ - 1, 0);
    } else if (k.size() == 1 && std::isalpha(static_cast<unsigned char>(k[0]))) {
      // The search starts at the top each time, so pressing the same letter again stays on the
      // same contact. Without a match the selection does not move.
      for (int i = 0; i < count; ++i) {
        if (std::toupper(static_cast<unsigned char>(contacts_[i].handle[0])) == k[0]) {
          focusIndex_ = i;
          break;
        }
      }
    }
    return;
  }
  bool moves = k == "DOWN" || k == "UP" || (k.size() == 1 && std::isalpha(static_cast<unsigned char>(k[0])));
  // The release reports the selection even if the press did not change it, at either end of the
  // list for example. The index is tested because a release may come without a press.
  if (moves && focusIndex_ >= 0)
    Reply("CONTACTS FOCUSED " + contacts_[focusIndex_].handle, actions);
}

// ------------------------------------------------------------------ control

std::string Engine::CallsJson() const {
  // Ended calls are included, oldest first; the duration of an answered call still running is
  // worked out at this moment.
  std::string out = "[";
  for (const auto& c : calls_) {
    // The opening bracket is one character, so a longer string means that an element is already
    // there.
    if (out.size() > 1) out += ",";
    out += "{\"id\":" + JsonString(c.id) + ",\"partner\":" + JsonString(c.partner) +
           ",\"name\":" + JsonString(c.partnerName) + ",\"status\":" + JsonString(c.status) +
           ",\"incoming\":" + (c.incoming ? "true" : "false") + ",\"conf\":" + JsonString(c.confId) +
           ",\"duration\":" + std::to_string(DurationSeconds(c)) + "}";
  }
  return out + "]";
}

std::string Engine::StateJson() const {
  return std::string("{\"available\":") + (apiAvailable_ ? "true" : "false") +
         ",\"userstatus\":" + JsonString(options_.userStatus) +
         ",\"connstatus\":" + JsonString(options_.connStatus) + ",\"mute\":" + (mute_ ? "true" : "false") +
         ",\"audio_in\":" + JsonString(audioIn_) + ",\"audio_out\":" + JsonString(audioOut_) +
         ",\"ringer\":" + JsonString(ringer_) + ",\"ringtone\":" + JsonString(ringtone_) +
         ",\"protocol\":" + std::to_string(protocol_) + ",\"contacts\":" + std::to_string(contacts_.size()) +
         ",\"answer_case\":" + JsonString(AnswerCaseWord(options_.answerCase)) +
         ",\"zero_next\":" + std::to_string(zeroNext_) + ",\"error_next\":" + JsonString(errorNext_) + "}";
}

std::string Engine::OnControl(const std::string& line, std::vector<Action>* actions) {
  // The returned line, "OK" or "ERR" with details, is for the test. What the client is to see goes
  // into actions.
  auto words = Words(line);
  std::string verb = Upper(words[0]);
  // Gives "" for a missing word, so the commands below need one test for missing and empty
  // arguments.
  auto arg = [&](std::size_t i) { return words.size() > i ? words[i] : std::string(); };
  // A call named by id, or the newest live call of the preferred direction.
  auto pick = [&](const std::string& id, bool preferIncoming) -> Call* {
    // An id that is given but unknown yields null and does not fall back to another call.
    if (!id.empty()) return FindCall(id);
    if (Call* c = LatestCall(preferIncoming)) return c;
    return LatestCall(!preferIncoming);
  };

  if (verb == "PING") return "OK PONG";
  if (verb == "LOG") {
    std::string out = "[";
    for (const auto& l : log_) {
      if (out.size() > 1) out += ",";
      out += JsonString(l);
    }
    return "OK " + out + "]";
  }
  if (verb == "CLEARLOG") {
    log_.clear();
    return "OK";
  }
  if (verb == "STATE") return "OK " + StateJson();
  if (verb == "CALLS") return "OK " + CallsJson();
  if (verb == "MESSAGES") {
    std::string out = "[";
    for (const auto& m : messages_) {
      if (out.size() > 1) out += ",";
      out += "[" + JsonString(m.first) + "," + JsonString(m.second) + "]";
    }
    return "OK " + out + "]";
  }
  if (verb == "INCOMING") {
    std::string handle = arg(1);
    if (handle.empty()) return "ERR INCOMING needs a handle";
    Call call;
    call.id = NewCallId();
    call.partner = handle;
    // The name may contain spaces: "INCOMING bob Bob Lee" shows "Bob Lee". Without one, the
    // contact list supplies it.
    std::string name = After(line, 2);
    call.partnerName = name.empty() ? PartnerName(handle) : name;
    call.incoming = true;
    calls_.push_back(call);
    CallStatus(&calls_.back(), "RINGING", actions);
    return "OK " + calls_.back().id;
  }
  if (verb == "ANSWER" || verb == "HOLD" || verb == "RESUME" || verb == "HANGUP" || verb == "REFUSE") {
    // These commands act for the other party. ANSWER therefore looks first for an outgoing call,
    // which that party can pick up; the rest look first for an incoming one.
    Call* call = pick(arg(1), verb != "ANSWER");
    if (call == nullptr || IsTerminal(call->status)) return "ERR no such live call";
    // HANGUP depends on the stage: an incoming call still ringing becomes MISSED, an outgoing one
    // not yet answered REFUSED, and others FINISHED. HOLD gives REMOTEHOLD, which the client
    // cannot resume with SET CALL.
    if (verb == "ANSWER" || verb == "RESUME") CallStatus(call, "INPROGRESS", actions);
    else if (verb == "HOLD") CallStatus(call, "REMOTEHOLD", actions);
    else if (verb == "REFUSE") CallStatus(call, "REFUSED", actions);
    else if (call->incoming && call->status == "RINGING") CallStatus(call, "MISSED", actions);
    else if (!call->incoming && (call->status == "ROUTING" || call->status == "RINGING"))
      CallStatus(call, "REFUSED", actions);
    else CallStatus(call, "FINISHED", actions);
    return "OK " + call->id + " " + call->status;
  }
  if (verb == "CALLSTATUS") {
    Call* call = FindCall(arg(1));
    if (call == nullptr || arg(2).empty()) return "ERR CALLSTATUS id WORD";
    // Sets the word without checking the transition, even on an ended call.
    CallStatus(call, Upper(arg(2)), actions);
    return "OK";
  }
  if (verb == "CONTACT") {
    Contact* c = FindContact(arg(1));
    if (c == nullptr || arg(2).empty()) return "ERR CONTACT handle WORD";
    c->onlineStatus = Upper(arg(2));
    Reply("USER " + c->handle + " ONLINESTATUS " + c->onlineStatus, actions);
    return "OK";
  }
  if (verb == "BUDDY") {
    std::string handle = arg(1);
    std::string value = arg(2);
    if (handle.empty() || value.size() != 1 || value[0] < '0' || value[0] > '3') return "ERR BUDDY handle 0..3";
    Contact* c = FindContact(handle);
    // A stranger is added with the defaults of Contact, and c is pointed at the stored element so
    // that the status lands there.
    if (c == nullptr) {
      Contact added;
      added.handle = handle;
      contacts_.push_back(added);
      c = &contacts_.back();
    }
    c->buddyStatus = value[0] - '0';
    Reply("USER " + handle + " BUDDYSTATUS " + value, actions);
    return "OK";
  }
  if (verb == "USERSTATUS" || verb == "CONNSTATUS") {
    if (arg(1).empty()) return "ERR " + verb + " WORD";
    // A reference into options_, so the login test must read the old value before it is
    // overwritten. Setting ONLINE twice announces once.
    std::string& status = verb == "USERSTATUS" ? options_.userStatus : options_.connStatus;
    // The user logs in: Skype announces its API to every window again.
    bool login = verb == "CONNSTATUS" && status != "ONLINE" && Upper(arg(1)) == "ONLINE";
    status = Upper(arg(1));
    Reply(verb + " " + status, actions);
    if (login && apiAvailable_) Announce(actions);
    return "OK";
  }
  if (verb == "API_GONE") {
    // From here on OnCommand returns 0 and OnDiscover answers "not available". Calls and contacts
    // are kept for API_BACK.
    apiAvailable_ = false;
    Action a;
    a.kind = Action::kDetach;
    actions->push_back(a);
    return "OK";
  }
  if (verb == "API_BACK" || verb == "ANNOUNCE") {
    // ANNOUNCE repeats the announcement without changing whether the API is available.
    if (verb == "API_BACK") apiAvailable_ = true;
    Announce(actions);
    return "OK";
  }
  if (verb == "ATTACH") {
    std::vector<long> seq;
    // The rest of the line is used, so spaces after the commas are allowed. The new sequence
    // applies from the next OnDiscover.
    if (!ParseAttachSequence(After(line, 1), &seq)) return "ERR bad attach sequence";
    options_.attachSequence = seq;
    return "OK";
  }
  if (verb == "ANSWERCASE") {
    if (!ParseAnswerCase(arg(1), &options_.answerCase)) return "ERR ANSWERCASE asis|upper|lower|swap";
    return "OK";
  }
  if (verb == "ERROR_NEXT") {
    if (arg(1).empty()) return "ERR ERROR_NEXT code [text]";
    // "ERROR_NEXT 7 GET: invalid WHAT" arms the reply "ERROR 7 GET: invalid WHAT" for the next
    // command that reaches it.
    errorNext_ = "ERROR " + After(line, 1);
    return "OK";
  }
  if (verb == "ZERO_NEXT") {
    // Without a number one command is refused; 0, a negative number or other text disarms it.
    zeroNext_ = arg(1).empty() ? 1 : std::max(0, std::atoi(arg(1).c_str()));
    return "OK";
  }
  if (verb == "SEND") {
    std::string text = After(line, 1);
    if (text.empty()) return "ERR SEND text";
    // Sent word for word. Engine state is untouched, so a status line sent this way does not
    // change the call it names.
    Reply(text, actions);
    return "OK";
  }
  return "ERR unknown control command " + words[0];
}

}  // namespace sim
