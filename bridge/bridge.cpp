#include "bridge/bridge.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "bridge/ascii.h"
#include "bridge/baresip_message.h"
#include "bridge/redact.h"
#include "bridge/sip_names.h"

namespace bridge {
namespace {

constexpr std::size_t kEndedCallsKept = 16;       // ended calls still answered for (GET CALL n STATUS)
constexpr std::uint64_t kTypingPauseMs = 1000;   // a pause this long starts a new search text
// baresip out of reach this long (from the bridge's start or the loss of
// the connection) is told as NOBARESIP; a baresip being started or
// restarted is usually back well within it.
constexpr std::uint64_t kNoBaresipAfterMs = 5000;
// A baresip the bridge started that ends within this time did not start.
constexpr std::uint64_t kStartedWithinMs = 3000;
// An answered call of an account that requires encryption must be secure
// within this time: SDES-SRTP is before the answer, a DTLS-SRTP handshake
// takes well under a second (a lost first flight waits 1 s to go again).
constexpr std::uint64_t kSecureWithinMs = 5000;

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// The text after the first `n` words (and the one space after them).
std::string After(const std::string& text, std::size_t n) {
  // For "SET AUDIO_IN USB Phone" and n = 2 the search stops at index 3, then at 12, and the text
  // from 13 on, "USB Phone", is returned with its inner spaces kept. Text with no space after the
  // nth word gives an empty string.
  std::size_t i = 0;
  for (std::size_t k = 0; k < n; ++k) {
    while (i < text.size() && text[i] == ' ') ++i;
    i = text.find(' ', i);
    if (i == std::string::npos) return "";
  }
  return i + 1 <= text.size() ? text.substr(i + 1) : "";
}

bool DtmfDigit(const std::string& d) {
  return d.size() == 1 && (std::isdigit(static_cast<unsigned char>(d[0])) || d[0] == '*' || d[0] == '#' ||
                           (d[0] >= 'A' && d[0] <= 'D') || (d[0] >= 'a' && d[0] <= 'd'));
}

// The events the bridge reads nothing from: no trace line for them, since
// RTCP reports come several times a second.
bool QuietEvent(const std::string& type) {
  static const char* const kQuiet[] = {"CALL_RTCP", "CALL_LOCAL_SDP", "CALL_REMOTE_SDP", "CALL_DTMF_START",
                                       "CALL_DTMF_END", "VU_TX_REPORT", "VU_RX_REPORT"};
  for (const char* q : kQuiet)
    if (type == q) return true;
  return false;
}

}  // namespace

// The frame limit is read from settings_, because the parameter has been moved from by then;
// settings_ must therefore be initialised before reader_.
Bridge::Bridge(Settings settings, BridgeSink* sink)
    : settings_(std::move(settings)), sink_(sink), reader_(static_cast<std::size_t>(settings_.maxFrameBytes)) {}

// ------------------------------------------------------------------ baresip

void Bridge::Send(const std::string& command, const std::string& params, Purpose purpose, int call) {
  if (!connected_) return;
  std::string token = "b" + std::to_string(nextToken_++);
  pending_[token] = Pending{purpose, call};
  if (command != "contacts")
    sink_->Trace(Redact("BARESIP> " + command + (params.empty() ? "" : " " + params), Secret()));
  sink_->ToBaresip(EncodeCommand(command, params, token));
}

void Bridge::OnConnected(std::uint64_t nowMs) {
  connected_ = true;
  reader_.Reset();
  pending_.clear();
  sink_->Trace("BARESIP: connected");
  contactsAsked_ = true;
  nextPollMs_ = nowMs + static_cast<std::uint64_t>(settings_.presencePollMs);
  Send("contacts", "", Purpose::kContacts);
  // Reached: no reason to show until baresip's own answers give one (a
  // port or start fault stands until the contacts prove baresip works).
  bool account = !AorText(settings_.account.address).empty();
  if (!account && !base_.startFault()) SetSipState({"STARTING", ""});
  BeginAccount("");
}

void Bridge::OnDisconnected(const std::string& why, std::uint64_t nowMs) {
  if (!connected_ && !online_) return;
  sink_->Trace("BARESIP: gone (" + why + ")");
  connected_ = false;
  contactsAsked_ = false;
  contactsIn_ = false;
  setup_.Stop();
  pending_.clear();
  reader_.Reset();
  lostAtMs_ = nowMs;
  // baresip took its calls with it.
  for (auto& c : calls_)
    if (!c.ended) End(&c, {"FAILED"}, nowMs);
  if (!base_.startFault()) SetSipState({"NOBARESIP", std::to_string(settings_.port)});
  UpdateOnline();
}

bool Bridge::OnBytes(const char* data, std::size_t size, std::uint64_t nowMs) {
  // Bytes still on their way from a connection already given up.
  if (!connected_) return true;
  reader_.Feed(data, size);
  std::string payload, error;
  while (true) {
    // One read may hold several frames or only a part of one, so frames are taken until the reader
    // wants more bytes. The false returns below mean that the stream cannot be followed any
    // further.
    auto r = reader_.Next(&payload, &error);
    if (r == NetstringReader::Result::kNeedMore) return true;
    if (r == NetstringReader::Result::kError) {
      sink_->Trace("BARESIP-BROKEN: " + error);
      return false;
    }
    BaresipMessage m;
    if (!ParseBaresipMessage(payload, &m, &error)) {
      sink_->Trace("BARESIP-BROKEN: " + error + ": " + payload.substr(0, 100));
      return false;
    }
    HandleMessage(m, nowMs);
  }
}

void Bridge::OnTick(std::uint64_t nowMs) {
  if (firstTickMs_ == 0) firstTickMs_ = lostAtMs_ = nowMs;
  HangUpInsecure(nowMs);
  if (!connected_ && base_.word == "STARTING" && nowMs - lostAtMs_ >= kNoBaresipAfterMs)
    SetSipState({"NOBARESIP", std::to_string(settings_.port)});
  if (!connected_ || contactsAsked_ || nowMs < nextPollMs_) return;
  contactsAsked_ = true;
  nextPollMs_ = nowMs + static_cast<std::uint64_t>(settings_.presencePollMs);
  Send("contacts", "", Purpose::kContacts);
}

void Bridge::HandleMessage(const BaresipMessage& m, std::uint64_t nowMs) {
  if (m.kind == BaresipMessage::Kind::kResponse) HandleResponse(m, nowMs);
  else HandleEvent(m, nowMs);
}

void Bridge::HandleResponse(const BaresipMessage& m, std::uint64_t nowMs) {
  auto it = pending_.find(m.token);
  if (it == pending_.end()) {
    sink_->Trace("BARESIP: a response to no command of ours (token \"" + m.token.substr(0, 40) + "\")");
    return;
  }
  Pending p = it->second;
  pending_.erase(it);
  if (p.purpose == Purpose::kAccount) {
    setup_.Answer(m.ok);
    if (setup_.refused()) {
      sink_->Trace(Redact("BARESIP: account refused: " + m.data.substr(0, 200), Secret()));
      SetSipState({"REGFAILED", AorText(settings_.account.address) + " baresip did not take the account"});
      UpdateOnline();
    }
    NextAccountStep();
    return;
  }
  if (p.purpose == Purpose::kContacts) {
    contactsAsked_ = false;
    if (m.ok) TakeContacts(m.data);
    return;
  }
  if (!m.ok) sink_->Trace(Redact("BARESIP: refused: " + m.data.substr(0, 200), Secret()));
  BridgeCall* call = Find(p.call);
  if (call == nullptr || call->ended) return;
  switch (p.purpose) {
    case Purpose::kDial:
      if (!m.ok) End(call, {"FAILED"}, nowMs);
      break;
    case Purpose::kFind:
      // The call ended at baresip before the command reached it; the
      // command after it went to baresip's current call.
      if (!m.ok || m.data.find("not found") != std::string::npos)
        sink_->Trace("BARESIP: call " + std::to_string(call->number) + " not found at baresip");
      break;
    case Purpose::kAccept:
      // baresip puts the talking call on hold when it answers another one,
      // without an event: the handset must see that call held, or its
      // resume would be taken for a call still talking.
      if (m.ok)
        for (auto& other : calls_)
          if (&other != call && !other.ended && other.established &&
              (other.status == "INPROGRESS" || other.status == "REMOTEHOLD")) {
            Status(&other, "ONHOLD");
            Status(&other, "LOCALHOLD");
          }
      break;
    case Purpose::kHangup:
      // baresip no longer knows the call (it ended meanwhile): the handset
      // must not keep it.
      if (!m.ok) End(call, EndStatusWords("", {call->incoming, call->established, true}), nowMs);
      break;
    case Purpose::kHold:
      if (m.ok) {
        Status(call, "ONHOLD");
        Status(call, "LOCALHOLD");
      } else {
        Reply("ERROR 22 Cannot hold this call at the moment");
      }
      break;
    case Purpose::kResume:
      if (m.ok) Status(call, "INPROGRESS");
      else Reply("ERROR 23 Cannot resume this call at the moment");
      break;
    case Purpose::kMute: {
      // With a later mute for this call on its way, that one's answer tells.
      bool later = std::any_of(pending_.begin(), pending_.end(), [&](const auto& e) {
        return e.second.purpose == Purpose::kMute && e.second.call == call->number;
      });
      if (!m.ok) call->muted = !call->muted;
      // 1.0 toggles and says which way ("call muted" / "call un-muted").
      else if (!later && settings_.baresipMajor < 4 && m.data.find("muted") != std::string::npos)
        call->muted = m.data.find("un-muted") == std::string::npos;
      if (!later && call->established && call->muted != mute_) {
        // The handset must not show a closed microphone that is open (or
        // the other way round): the call's state is the truth, the other
        // calls follow it.
        mute_ = call->muted;
        Reply(std::string("MUTE ") + (mute_ ? "ON" : "OFF"));
        for (auto& c : calls_) ApplyMute(&c);
      }
      break;
    }
    default:
      break;
  }
}

void Bridge::HandleEvent(const BaresipMessage& m, std::uint64_t nowMs) {
  static const char* const kCallEvents[] = {"CALL_INCOMING", "CALL_RINGING", "CALL_PROGRESS", "CALL_ESTABLISHED",
                                            "CALL_CLOSED",   "CALL_HOLD",    "CALL_RESUME"};
  if (m.type == "REGISTERING" || m.type == "REGISTER_OK" || m.type == "REGISTER_FAIL" ||
      m.type == "UNREGISTERING") {
    HandleRegistration(m);
    return;
  }
  if (m.type == "CALL_MENC") {
    MediaEncrypted(m);
    return;
  }
  bool known = std::any_of(std::begin(kCallEvents), std::end(kCallEvents),
                           [&](const char* t) { return m.type == t; });
  if (!known) {
    if (!QuietEvent(m.type)) sink_->Trace("BARESIP: event " + m.type.substr(0, 40) + " not used");
    return;
  }
  sink_->Trace("BARESIP< " + m.type + " " + m.id.substr(0, 40) + " " + m.param.substr(0, 80));
  BridgeCall* call = m.id.empty() ? nullptr : FindByBaresipId(m.id);
  if (call == nullptr && m.type == "CALL_CLOSED" && m.direction == "incoming" &&
      EncryptionRequired(settings_.account)) {
    // Turned away by baresip before it was offered here (488): a caller
    // whose offer has no encryption the account takes, or no common codec.
    sink_->Trace("incoming call from " + m.peerUri.substr(0, 80) + " turned away by baresip (" +
                 m.param.substr(0, 40) + "): the account requires encryption");
    return;
  }
  if (call == nullptr && m.type == "CALL_INCOMING") {
    call = NewCall(true, m.peerUri, m.peerName);
    call->baresipId = m.id;
    Status(call, "RINGING");
    return;
  }
  if (call == nullptr && m.direction == "outgoing") {
    // The first event of a call the handset placed names its id.
    for (auto& c : calls_)
      if (!c.ended && !c.incoming && c.baresipId.empty()) {
        call = &c;
        break;
      }
    if (call == nullptr && m.type != "CALL_CLOSED") {
      // Placed at baresip itself: the handset shows it as well.
      call = NewCall(false, m.peerUri, m.peerName);
      Status(call, "ROUTING");
    }
    if (call != nullptr) call->baresipId = m.id;
  }
  if (call == nullptr || call->ended) return;
  if (!m.peerName.empty() && call->name.empty()) call->name = m.peerName;
  if (m.type == "CALL_RINGING" || m.type == "CALL_PROGRESS") {
    if (!call->incoming && call->status != "RINGING") Status(call, "RINGING");
  } else if (m.type == "CALL_ESTABLISHED") {
    call->established = true;
    call->establishedAtMs = nowMs;
    Status(call, "INPROGRESS");
    ApplyMute(call);
    // SRTP with keys in the SDP is secure before the call is answered;
    // DTLS-SRTP only after its handshake, which says so then (baresip sends
    // no audio before it, and HangUpInsecure ends a call it never secures).
    if (!call->encrypted)
      sink_->Trace("call " + std::to_string(call->number) +
                   (settings_.account.mediaEncryption == "dtls" ? " media waiting for the DTLS-SRTP handshake"
                                                                : " media in the clear"));
  } else if (m.type == "CALL_CLOSED") {
    // A call placed here that the far side (or the way there) turned away:
    // Tavelink learns why just before its end word, in a line of the
    // bridge's own, SIPCALL <n> REASON <word> [<code>]. A far party that
    // offers or accepts no SRTP is turned away with 488 while the account
    // requires it.
    if (!call->incoming && !call->established && !call->endedHere) {
      CallFailure why = CallFailureFor(m.param, EncryptionRequired(settings_.account));
      if (why.word == "NOENCRYPTION")
        sink_->Trace("call " + std::to_string(call->number) + " failed: far party offers no encryption");
      Reply("SIPCALL " + std::to_string(call->number) + " REASON " + why.word +
            (why.code ? " " + std::to_string(why.code) : ""));
    }
    if (call->insecure) {
      // Hung up here for want of encryption: failed, for the reason told.
      Reply("SIPCALL " + std::to_string(call->number) + " REASON NOENCRYPTION");
      End(call, {"FAILED"}, nowMs);
      return;
    }
    End(call, EndStatusWords(m.param, {call->incoming, call->established, call->endedHere}), nowMs);
  } else if (m.type == "CALL_HOLD") {
    Status(call, "REMOTEHOLD");
  } else if (m.type == "CALL_RESUME") {
    Status(call, "INPROGRESS");
  }
}

// Fails closed: with an account that requires encryption, an answered call
// whose audio baresip has not reported secure within kSecureWithinMs is hung
// up, and ends FAILED with REASON NOENCRYPTION. baresip refuses a far party
// that offers or takes no SRTP (488) before that, and DTLS-SRTP sends no
// audio before its handshake; this is the net under both, for a far end
// that answers in a way neither catches.
void Bridge::HangUpInsecure(std::uint64_t nowMs) {
  if (!connected_ || !EncryptionRequired(settings_.account)) return;
  for (auto& c : calls_) {
    if (c.ended || !c.established || c.encrypted || c.insecure || nowMs - c.establishedAtMs < kSecureWithinMs)
      continue;
    c.insecure = true;
    c.endedHere = true;
    sink_->Trace("call " + std::to_string(c.number) + " not encrypted " + std::to_string(kSecureWithinMs / 1000) +
                 " s after the answer: hung up (the account requires encryption)");
    SendToCall(&c, "hangup", settings_.baresipMajor >= 4 ? c.baresipId : "", Purpose::kHangup);
  }
}

// "0,audio,AES_CM_128_HMAC_SHA1_80": the call's audio is secure (event 0 of
// baresip's media encryption; the others ask for or report a verification
// and change nothing here), with that suite. Told once a call, in a line of
// the bridge's own: SIPCALL <n> MEDIA ENCRYPTED <suite>.
void Bridge::MediaEncrypted(const BaresipMessage& m) {
  static const char kSecureAudio[] = "0,audio,";
  if (m.param.rfind(kSecureAudio, 0) != 0) return;
  BridgeCall* call = m.id.empty() ? nullptr : FindByBaresipId(m.id);
  if (call == nullptr || call->ended || call->encrypted) return;
  std::string suite;
  for (char c : m.param.substr(sizeof kSecureAudio - 1))
    if (suite.size() < 60 && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) suite += c;
  if (suite.empty()) suite = "SRTP";
  call->encrypted = true;
  call->suite = suite;
  sink_->Trace("call " + std::to_string(call->number) + " media encrypted (" + suite + ")");
  Reply(MediaLine(*call));
}

std::string Bridge::MediaLine(const BridgeCall& call) {
  return "SIPCALL " + std::to_string(call.number) + " MEDIA ENCRYPTED " + call.suite;
}

void Bridge::TakeContacts(const std::string& data) {
  std::vector<BridgeContact> fresh;
  for (const auto& l : ParseContactListing(data)) {
    BridgeContact c;
    c.uri = l.uri;
    c.name = l.name;
    c.status = OnlineStatusWord(l.presence);
    c.handle = HandleForUri(l.uri, settings_.domain);
    bool taken = c.handle.empty() || std::any_of(fresh.begin(), fresh.end(), [&](const BridgeContact& o) {
                   return Lower(o.handle) == Lower(c.handle);
                 });
    if (taken) {
      // No handle of its own: a stable alias for this URI.
      c.handle.clear();
      for (const auto& [alias, uri] : aliases_)
        if (Lower(BareUri(uri)) == Lower(BareUri(c.uri))) c.handle = alias;
      if (c.handle.empty()) {
        c.handle = "sip-" + std::to_string(nextAlias_++);
        aliases_[c.handle] = c.uri;
      }
    }
    fresh.push_back(c);
  }
  bool changed = fresh.size() != contacts_.size();
  for (const auto& c : fresh) {
    BridgeContact* old = FindContact(c.handle);
    if (old == nullptr || old->name != c.name) changed = true;
    if (old != nullptr && old->status != c.status && online_) Reply("USER " + c.handle + " ONLINESTATUS " + c.status);
    // A contact added to baresip after the first load: announced as Skype
    // announces a new friend, which Tavelink appends to its list.
    if (old == nullptr && online_) {
      Reply("USER " + c.handle + " BUDDYSTATUS 3");
      Reply("USER " + c.handle + " ONLINESTATUS " + c.status);
    }
  }
  // One taken out of baresip's list: a friend no more, which Tavelink drops.
  for (const auto& old : contacts_)
    if (online_ && std::none_of(fresh.begin(), fresh.end(),
                                [&](const BridgeContact& c) { return Lower(c.handle) == Lower(old.handle); }))
      Reply("USER " + old.handle + " BUDDYSTATUS 1");
  std::string selectedHandle = selected_ >= 0 && selected_ < static_cast<int>(contacts_.size())
                                   ? contacts_[static_cast<std::size_t>(selected_)].handle
                                   : "";
  contacts_ = std::move(fresh);
  selected_ = -1;
  for (std::size_t i = 0; i < contacts_.size(); ++i)
    if (contacts_[i].handle == selectedHandle) selected_ = static_cast<int>(i);
  if (!contactsIn_) {
    contactsIn_ = true;
    changed = true;
    // Without an account of the bridge's own, baresip with its contacts
    // is all there is to wait for.
    if (AorText(settings_.account.address).empty()) SetSipState({"READY", ""});
    UpdateOnline();
  }
  if (changed) sink_->ContactsChanged();
}

// ------------------------------------------------------------------- calls

BridgeCall* Bridge::Find(int number) {
  // Ended calls are found as well, so callers check the flag. The pointer should not be kept
  // across NewCall, which removes and adds entries.
  for (auto& c : calls_)
    if (c.number == number) return &c;
  return nullptr;
}

BridgeCall* Bridge::FindByBaresipId(const std::string& id) {
  for (auto& c : calls_)
    if (c.baresipId == id) return &c;
  return nullptr;
}

BridgeCall* Bridge::NewCall(bool incoming, const std::string& uri, const std::string& name) {
  // The ended calls beyond the last few are forgotten first.
  std::size_t ended = static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(),
                                                             [](const BridgeCall& c) { return c.ended; }));
  // With 16 ended calls the oldest is erased and 15 stay, leaving room for one more to end. Live
  // calls are stepped over, however old they are.
  for (auto it = calls_.begin(); it != calls_.end() && ended >= kEndedCallsKept;) {
    if (it->ended) {
      it = calls_.erase(it);
      --ended;
    } else {
      ++it;
    }
  }
  BridgeCall c;
  c.number = nextCall_++;
  c.incoming = incoming;
  c.uri = BareUri(uri);
  c.handle = HandleFor(c.uri);
  c.name = name.empty() ? NameFor(c.uri) : name;
  calls_.push_back(c);
  return &calls_.back();
}

void Bridge::Status(BridgeCall* call, const std::string& word) {
  // Stored before it is reported, so a GET CALL STATUS made in answer to the report reads the same
  // word.
  call->status = word;
  Reply("CALL " + std::to_string(call->number) + " STATUS " + word);
}

void Bridge::End(BridgeCall* call, const std::vector<std::string>& words, std::uint64_t nowMs) {
  call->ended = true;
  call->endedAtMs = nowMs;
  for (const auto& w : words) Status(call, w);
  // Tavelink takes the end of the last call as the microphone open again,
  // as Skype did; a mute kept here would silence the next call unseen.
  bool live = std::any_of(calls_.begin(), calls_.end(), [](const BridgeCall& c) { return !c.ended; });
  if (mute_ && !live) {
    mute_ = false;
    Reply("MUTE OFF");
  }
}

// baresip's mute is the call's own (a new call starts unmuted), so each
// talking call is brought to the asked state by itself.
void Bridge::ApplyMute(BridgeCall* call) {
  if (!call->established || call->ended || call->muted == mute_) return;
  call->muted = mute_;
  SendToCall(call, "mute", settings_.baresipMajor >= 4 ? (mute_ ? "yes" : "no") : "", Purpose::kMute);
}

std::string Bridge::CallFrame(const std::string& command, const std::string& params, Purpose purpose, int call) {
  std::string token = "b" + std::to_string(nextToken_++);
  pending_[token] = Pending{purpose, call};
  sink_->Trace("BARESIP> " + command + (params.empty() ? "" : " " + params));
  return EncodeCommand(command, params, token);
}

// baresip's call commands (accept, hold, resume, hangup, sndcode, mute) act
// on its current call, the newest; "callfind <id>" makes the named call the
// current one. Both frames leave in one write: ctrl_tcp runs every frame of
// one read before anything else, so no call arriving meanwhile can become
// the current one between them. A call placed here has no id until
// baresip's first event for it; until then it is the newest call anyway.
void Bridge::SendToCall(BridgeCall* call, const std::string& command, const std::string& params,
                        Purpose purpose) {
  if (!connected_) return;
  std::string frames;
  if (!call->baresipId.empty()) frames = CallFrame("callfind", call->baresipId, Purpose::kFind, call->number);
  frames += CallFrame(command, params, purpose, call->number);
  sink_->ToBaresip(frames);
}

void Bridge::PlaceCall(const std::string& target) {
  std::string uri = UriFor(target);
  if (uri.empty()) {
    // Digits need a domain to be dialled on.
    bool digits = target.find_first_not_of("+0123456789*#") == std::string::npos;
    Reply(digits ? "ERROR 92 Invalid PSTN number" : "ERROR 34 Invalid user handle");
    return;
  }
  BridgeCall* call = NewCall(false, uri, "");
  Status(call, "ROUTING");
  if (!connected_) {
    End(call, {"FAILED"}, 0);
    return;
  }
  Send("dial", uri, Purpose::kDial, call->number);
}

// ---------------------------------------------------------------- contacts

BridgeContact* Bridge::FindContact(const std::string& handle) {
  for (auto& c : contacts_)
    if (Lower(c.handle) == Lower(handle)) return &c;
  return nullptr;
}

std::string Bridge::HandleFor(const std::string& uri) {
  std::string bare = Lower(BareUri(uri));
  // A contact's handle comes first because it may be an alias given in TakeContacts; deriving it
  // again from the URI could name a different contact.
  for (const auto& c : contacts_)
    if (Lower(BareUri(c.uri)) == bare) return c.handle;
  std::string h = HandleForUri(uri, settings_.domain);
  if (!h.empty()) return h;
  for (const auto& [alias, u] : aliases_)
    if (Lower(u) == bare) return alias;
  // Remembered so that UriFor can turn the handle back into the URI when the handset calls it.
  std::string alias = "sip-" + std::to_string(nextAlias_++);
  aliases_[alias] = BareUri(uri);
  return alias;
}

std::string Bridge::UriFor(const std::string& handle) {
  if (BridgeContact* c = FindContact(handle)) return c->uri;
  // Aliases are created in lower case, so lowering the handle makes this exact lookup ignore case.
  auto it = aliases_.find(Lower(handle));
  if (it != aliases_.end()) return it->second;
  return UriForTarget(handle, settings_.domain);
}

std::string Bridge::NameFor(const std::string& uri) {
  std::string bare = Lower(BareUri(uri));
  for (const auto& c : contacts_)
    if (Lower(BareUri(c.uri)) == bare) return c.name;
  return "";
}

void Bridge::Focus(int index) {
  if (index < 0 || index >= static_cast<int>(contacts_.size())) return;
  selected_ = index;
  Reply("CONTACTS FOCUSED " + contacts_[static_cast<std::size_t>(index)].handle);
  sink_->ContactsChanged();
}

void Bridge::OnTyped(char c, std::uint64_t nowMs) {
  // The cast keeps bytes above 0x7F, negative where char is signed, from being taken for control
  // characters.
  if (contacts_.empty() || static_cast<unsigned char>(c) < 0x20) return;
  // With "a" typed at 5000 and "n" at 5800 the search is for "an"; a key at 6900 comes 1100 ms
  // later and starts afresh. Text that matches nothing leaves the selection where it is.
  if (nowMs - typedAtMs_ > kTypingPauseMs) typed_.clear();
  typedAtMs_ = nowMs;
  typed_ += c;
  for (std::size_t i = 0; i < contacts_.size(); ++i)
    if (StartsWithNoCase(contacts_[i].shown(), typed_)) {
      Focus(static_cast<int>(i));
      return;
    }
}

void Bridge::OnStep(int delta) {
  if (contacts_.empty()) return;
  int n = static_cast<int>(contacts_.size());
  // With nothing selected, a step in either direction picks the first contact. At the ends the
  // index stays put, so +1 from index 2 of 3 gives 2 and is still reported.
  int next = selected_ < 0 ? 0 : std::clamp(selected_ + delta, 0, n - 1);
  Focus(next);
}

// The API's own button messages move the selection as keys do: a letter to
// the first contact whose shown name begins with it, UP and DOWN by one;
// the selection is reported when the button is released.
void Bridge::Button(bool pressed, const std::string& key) {
  if (contacts_.empty()) return;
  std::string k = Upper(key);
  bool letter = k.size() == 1 && std::isalpha(static_cast<unsigned char>(k[0]));
  if (!(k == "UP" || k == "DOWN" || letter)) return;
  if (pressed) {
    int n = static_cast<int>(contacts_.size());
    // From no selection (-1) both keys land on 0, DOWN through -1 + 1 and UP through the lower
    // bound.
    if (k == "DOWN") selected_ = std::min(selected_ + 1, n - 1);
    else if (k == "UP") selected_ = std::max(selected_ - 1, 0);
    else
      for (int i = 0; i < n; ++i)
        if (StartsWithNoCase(contacts_[static_cast<std::size_t>(i)].shown(), k)) {
          selected_ = i;
          break;
        }
    sink_->ContactsChanged();
    return;
  }
  if (selected_ >= 0) Focus(selected_);
}

// ----------------------------------------------------------------- commands

long Bridge::OnCommand(const std::string& text, std::uint64_t nowMs) {
  auto w = Words(text);
  if (w.empty()) {
    Reply("ERROR 2 Unknown command");
    return 1;
  }
  std::string verb = Lower(w[0]);
  if (verb == "protocol") {
    int wanted = w.size() > 1 ? std::atoi(w[1].c_str()) : 0;
    if (wanted <= 0) Reply("ERROR 1 Invalid protocol");
    else Reply("PROTOCOL " + std::to_string(std::min(wanted, 5)));
  } else if (verb == "get") {
    HandleGet(w, nowMs);
  } else if (verb == "set") {
    HandleSet(w, text, nowMs);
  } else if (verb == "search") {
    std::string what = w.size() > 1 ? Lower(w[1]) : "";
    std::string list;
    if (what == "friends") {
      // No contacts are offered while the account is not registered.
      if (online_)
        for (const auto& c : contacts_) list += (list.empty() ? "" : ", ") + c.handle;
      Reply("USERS " + list);
    } else if (what == "activecalls") {
      for (const auto& c : calls_)
        if (!c.ended) list += (list.empty() ? "" : ", ") + std::to_string(c.number);
      Reply("CALLS " + list);
    } else {
      Reply("ERROR 3 SEARCH: unknown WHAT");
    }
  } else if (verb == "call") {
    std::string target = After(text, 1);
    if (target.empty() || target.find(' ') != std::string::npos || target.find(',') != std::string::npos)
      Reply("ERROR 34 Invalid user handle");
    else
      PlaceCall(target);
  } else if (verb == "message") {
    // There is no chat on the SIP side: the message is not delivered.
    if (w.size() < 2) Reply("ERROR 8 Invalid user handle");
    else Reply("MESSAGE " + std::to_string(nextMessage_++) + " STATUS FAILED");
  } else if (verb == "focus") {
    Reply("FOCUS");
    sink_->ShowContacts();
  } else if (verb == "open" && w.size() > 1 && Lower(w[1]) == "contacts") {
    if (selected_ < 0 && !contacts_.empty()) selected_ = 0;
    Reply("OPEN CONTACTS");
    sink_->ShowContacts();
  } else if (verb == "minimize") {
    Reply("MINIMIZE");
  } else if (verb == "btn_pressed" || verb == "btn_released") {
    std::string key = After(text, 1);
    Reply(Upper(verb) + " " + key);
    Button(verb == "btn_pressed", key);
  } else if (verb == "ping") {
    Reply("PONG");
  } else if (verb == "name") {
    Reply("OK");
  } else {
    Reply("ERROR 2 Unknown command");
  }
  return 1;
}

void Bridge::HandleGet(const std::vector<std::string>& w, std::uint64_t nowMs) {
  std::string what = w.size() > 1 ? Lower(w[1]) : "";
  if (what == "connstatus") {
    Reply(std::string("CONNSTATUS ") + (online_ ? "ONLINE" : "OFFLINE"));
  } else if (what == "userstatus") {
    Reply(std::string("USERSTATUS ") + (online_ ? "ONLINE" : "OFFLINE"));
  } else if (what == "skypeversion") {
    // The handset reads the major version's digit (1 to 3) from the start.
    Reply("SKYPEVERSION 3.8.0.0-sipbridge");
  } else if (what == "mute") {
    Reply(std::string("MUTE ") + (mute_ ? "ON" : "OFF"));
  } else if (what == "user") {
    if (w.size() < 4) {
      Reply("ERROR 10 Invalid property");
      return;
    }
    const std::string& handle = w[2];
    std::string prop = Lower(w[3]);
    BridgeContact* c = FindContact(handle);
    std::string value;
    // A user not among the contacts is no error: the name is empty, the presence UNKNOWN and the
    // buddy status 0.
    if (prop == "fullname" || prop == "displayname") value = c ? c->name : "";
    else if (prop == "onlinestatus") value = c ? c->status : "UNKNOWN";
    else if (prop == "buddystatus") value = c ? "3" : "0";
    else if (prop == "handle") value = handle;
    else {
      Reply("ERROR 10 Invalid property");
      return;
    }
    Reply("USER " + handle + " " + Upper(prop) + " " + value);
  } else if (what == "call") {
    if (w.size() < 4) {
      Reply("ERROR 10 Invalid property");
      return;
    }
    BridgeCall* call = Find(std::atoi(w[2].c_str()));
    // std::atoi reads "12x" and "012" as 12; comparing the number's text with the word refuses
    // both.
    if (call == nullptr || std::to_string(call->number) != w[2]) {
      Reply("ERROR 11 Invalid call id");
      return;
    }
    std::string prop = Lower(w[3]);
    std::string value;
    if (prop == "partner_handle") value = call->handle;
    else if (prop == "partner_dispname") value = call->name.empty() ? call->handle : call->name;
    else if (prop == "status") value = call->status;
    else if (prop == "type") {
      // A number (digits, perhaps after "+") is a call to or from the
      // telephone network, as Skype types it; anything else is person to person.
      const std::string& h = call->handle;
      bool number = !h.empty() && (h[0] == '+' || std::isdigit(static_cast<unsigned char>(h[0])));
      value = std::string(call->incoming ? "INCOMING_" : "OUTGOING_") + (number ? "PSTN" : "P2P");
    } else if (prop == "duration") {
      std::uint64_t end = call->ended ? call->endedAtMs : nowMs;
      // The times are unsigned, so the order is checked before subtracting. A call established at
      // 10000 and ended at 75500 lasted 65 seconds; a live call is measured up to now.
      bool timed = call->established && end > call->establishedAtMs;
      value = std::to_string(timed ? (end - call->establishedAtMs) / 1000 : 0);
    } else if (prop == "conf_id") value = "0";
    else {
      Reply("ERROR 10 Invalid property");
      return;
    }
    Reply("CALL " + w[2] + " " + Upper(prop) + " " + value);
  } else {
    Reply("ERROR 7 GET: invalid WHAT");
  }
}

void Bridge::HandleSet(const std::vector<std::string>& w, const std::string& text, std::uint64_t nowMs) {
  std::string what = w.size() > 1 ? Lower(w[1]) : "";
  if (what == "mute") {
    std::string value = w.size() > 2 ? Upper(w[2]) : "";
    if (value != "ON" && value != "OFF") {
      Reply("ERROR 1 Invalid value");
      return;
    }
    // Kept even with no call in progress, and applied to later calls when they are established.
    mute_ = value == "ON";
    Reply("MUTE " + value);
    for (auto& c : calls_) ApplyMute(&c);
  } else if (what == "audio_in" || what == "audio_out") {
    std::string device = After(text, 2);
    const auto& table = what == "audio_in" ? settings_.audioIn : settings_.audioOut;
    // An empty device name means the table's "Default" entry. The setting is echoed to the handset
    // whether or not a device was found.
    auto it = table.find(device.empty() ? "Default" : device);
    if (it != table.end()) Send(what == "audio_in" ? "ausrc" : "auplay", it->second, Purpose::kDevice);
    else sink_->Trace("DEVICE: no baresip device for \"" + device.substr(0, 100) + "\"");
    Reply(Upper(what) + (device.empty() ? "" : " " + device));
  } else if (what == "ringer") {
    // baresip rings on its configured alert device; there is no command to change it.
    std::string device = After(text, 2);
    Reply("RINGER" + (device.empty() ? "" : " " + device));
  } else if (what == "ringtone") {
    Reply("RINGTONE " + (w.size() > 2 ? w[2] : std::string()) + " " + After(text, 3));
  } else if (what == "userstatus") {
    // The requested status is not taken over; the answer gives the state of the connection.
    Reply(std::string("USERSTATUS ") + (online_ ? "ONLINE" : "OFFLINE"));
  } else if (what == "call") {
    HandleSetCall(w, nowMs);
  } else {
    Reply("ERROR 2 Unknown command");
  }
}

void Bridge::HandleSetCall(const std::vector<std::string>& w, std::uint64_t nowMs) {
  BridgeCall* call = w.size() > 2 ? Find(std::atoi(w[2].c_str())) : nullptr;
  if (call == nullptr || call->ended || std::to_string(call->number) != w[2]) {
    Reply("ERROR 11 Invalid call id");
    return;
  }
  std::string prop = w.size() > 3 ? Lower(w[3]) : "";
  std::string value = w.size() > 4 ? Lower(w[4]) : "";
  if (prop == "status" && value == "inprogress") {
    if (call->incoming && !call->established) SendToCall(call, "accept", "", Purpose::kAccept);
    else if (call->status == "ONHOLD" || call->status == "LOCALHOLD")
      SendToCall(call, "resume", "", Purpose::kResume);
    else if (call->status == "INPROGRESS") Status(call, "INPROGRESS");
    else Reply("ERROR 23 Cannot resume this call at the moment");
  } else if (prop == "status" && value == "onhold") {
    if (call->established && (call->status == "INPROGRESS" || call->status == "REMOTEHOLD"))
      SendToCall(call, "hold", "", Purpose::kHold);
    else
      Reply("ERROR 22 Cannot hold this call at the moment");
  } else if (prop == "status" && value == "finished") {
    call->endedHere = true;
    if (!connected_) {
      End(call, EndStatusWords("", {call->incoming, call->established, true}), nowMs);
      return;
    }
    // 4.x's hangup takes the call's id as well.
    SendToCall(call, "hangup", settings_.baresipMajor >= 4 ? call->baresipId : "", Purpose::kHangup);
  } else if (prop == "dtmf") {
    std::string digit = w.size() > 4 ? w[4] : "";
    if (!call->established || call->status != "INPROGRESS" || !DtmfDigit(digit)) {
      Reply("ERROR 41 Action failed");
      return;
    }
    SendToCall(call, "sndcode", digit, Purpose::kDtmf);
    Reply("CALL " + w[2] + " DTMF " + digit);
  } else if (prop == "join_conference") {
    // baresip's control channel has no conference command.
    Reply("ERROR 41 Action failed");
  } else {
    Reply("ERROR 21 Unknown/disallowed call prop");
  }
}

}  // namespace bridge

namespace bridge {

// -------------------------------------------------------- the SIP state

void Bridge::SetSipState(const SipState& given) {
  // Details come from baresip's reasons, which could echo the account line.
  SipState state{given.word, Redact(given.detail, Secret())};
  base_ = state;
  Publish();
}

// What Tavelink is told: a missing sound device over everything else, as
// no call can be made without one.
void Bridge::Publish() {
  SipState shown = noSound_ ? SipState{"NOSOUND", ""} : base_;
  if (shown == sip_) return;
  sip_ = shown;
  sink_->Trace("STATE: " + sip_.Line());
  Reply(sip_.Line());
}

// Online: baresip reached with its contacts and, with an account of the
// bridge's own, that account registered.
void Bridge::UpdateOnline() {
  bool now = connected_ && contactsIn_ && sip_.online();
  if (now == online_) return;
  online_ = now;
  Reply(std::string("CONNSTATUS ") + (online_ ? "ONLINE" : "OFFLINE"));
  Reply(std::string("USERSTATUS ") + (online_ ? "ONLINE" : "OFFLINE"));
}

void Bridge::OnAttached() {
  Reply(std::string("CONNSTATUS ") + (online_ ? "ONLINE" : "OFFLINE"));
  Reply(std::string("USERSTATUS ") + (online_ ? "ONLINE" : "OFFLINE"));
  Reply(sip_.Line());
  // A client started (or started again) during a call learns its privacy
  // too; it asks for the calls themselves afterwards.
  for (const auto& c : calls_)
    if (!c.ended && c.encrypted) Reply(MediaLine(c));
}

void Bridge::HandleRegistration(const BaresipMessage& m) {
  std::string aor = AorText(settings_.account.address);
  bool ours = !aor.empty() && Lower(AorText(m.accountAor)) == Lower(aor);
  sink_->Trace("BARESIP< " + m.type + " " + Redact(m.accountAor.substr(0, 80), Secret()) + " " +
               Redact(m.param.substr(0, 80), Secret()));
  // Agents from baresip's own accounts file, and every agent while the
  // bridge has no account: registration is theirs, not the bridge's state.
  if (!ours) return;
  if (m.type == "UNREGISTERING") {
    // The bridge's own uadel while it puts the account in again.
    if (setup_.busy()) return;
    SetSipState({"REGFAILED", aor + " unregistered by baresip"});
  } else {
    SipState next;
    if (!StateForRegistration(m.type, m.param, aor, RegistrarHost(settings_.account), &next)) return;
    if (m.type == "REGISTER_OK") certRefusal_ = SipState();
    // A failure without a SIP answer after a refused certificate is that
    // refusal; a registrar's answer (a code) means TLS got through.
    bool answered = !m.param.empty() && std::isdigit(static_cast<unsigned char>(m.param[0]));
    if (m.type == "REGISTER_FAIL" && !answered && certRefusal_.word == "CERT") next = certRefusal_;
    // A refresh, or a retry after a failure, keeps what the user was told
    // until baresip's answer comes: no flicker at every attempt.
    static const char* const kStanding[] = {"REGISTERED", "REFUSED", "NOANSWER", "REGFAILED", "CERT"};
    if (next.word == "REGISTERING" &&
        std::any_of(std::begin(kStanding), std::end(kStanding), [&](const char* w) { return base_.word == w; }))
      return;
    SetSipState(next);
  }
  UpdateOnline();
}

// ----------------------------------------------------------- the account

void Bridge::BeginAccount(const std::string& previousAor) {
  std::vector<std::string> clear;
  if (!previousAor.empty()) clear.push_back(previousAor);
  std::string aor = AorUri(settings_.account.address);
  std::string line;
  certRefusal_ = SipState();
  if (!aor.empty()) {
    if (Lower(aor) != Lower(previousAor)) clear.push_back(aor);
    std::string why;
    if (!AccountLine(settings_.account, &line, &why)) {
      sink_->Trace("ACCOUNT: not added: " + why);
      SetSipState({"REGFAILED", AorText(settings_.account.address) + " " + why});
      line.clear();
    } else {
      SetSipState({"REGISTERING", AorText(settings_.account.address)});
    }
  } else if (!settings_.account.address.empty()) {
    sink_->Trace("ACCOUNT: not added: the address is not sip:user@host");
  }
  setup_.Begin(clear, line, aor);
  NextAccountStep();
}

void Bridge::NextAccountStep() {
  std::string verb, params;
  if (connected_ && setup_.Next(&verb, &params)) Send(verb, params, Purpose::kAccount);
}

void Bridge::OnSettings(Settings settings, std::uint64_t nowMs) {
  (void)nowMs;
  settings.maxFrameBytes = settings_.maxFrameBytes;  // the reader keeps its bound
  std::string previous = AorUri(settings_.account.address);
  bool accountChanged = settings.account != settings_.account;
  settings_ = std::move(settings);
  if (!accountChanged) return;
  sink_->Trace("ACCOUNT: changed");
  if (!connected_) return;
  if (AorText(settings_.account.address).empty()) {
    setup_.Begin({previous}, "");
    NextAccountStep();
    if (contactsIn_) SetSipState({"READY", ""});
  } else {
    BeginAccount(previous);
  }
  UpdateOnline();
}

// ------------------------------------------------- the baresip it started

void Bridge::OnBaresipOutput(const std::string& line) {
  SipState next;
  if (!StateForOutputLine(line, AorText(settings_.account.address), &next)) return;
  if (next.word == "NOSOUND") {
    noSound_ = true;
    Publish();
  } else if (next.word == "CERT") {
    // The refusal and the registration's failure come on two channels, in
    // either order: kept until a registration succeeds, so that the bare
    // failure after it cannot hide it. A registered account's own refusal
    // shows with the failure of its next refresh.
    certRefusal_ = next;
    if (base_.word != "REGISTERED") SetSipState(next);
  } else {
    base_ = next;
    Publish();
  }
  UpdateOnline();
}

void Bridge::OnBaresipStarted() {
  // A new baresip looks for its sound devices anew.
  noSound_ = false;
  Publish();
  UpdateOnline();
}

void Bridge::OnBaresipNotStarted(const std::string& fileName) {
  SetSipState({"NOSTART", fileName});
  UpdateOnline();
}

void Bridge::OnBaresipExited(const std::string& fileName, std::uint64_t ranMs) {
  // A port another program holds is the better reason for the same exit.
  if (ranMs < kStartedWithinMs && base_.word != "PORTBUSY") OnBaresipNotStarted(fileName);
}

}  // namespace bridge
