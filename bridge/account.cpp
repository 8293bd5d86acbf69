/*
 * Reduces SIP addresses and hosts to bare text, builds baresip's account line from the settings,
 * and runs the commands that install it. AorText does the address check that AorUri, RegistrarHost
 * and AccountLine all rest on. AccountSetup is a queue with one command in flight: Begin fills it,
 * Next hands out a step, and Answer must follow before Next gives another. An answer can put new
 * steps at the front of the queue or empty it.
 */
#include "bridge/account.h"

#include "bridge/ascii.h"
#include "bridge/sip_names.h"

namespace bridge {
namespace {

// A single agent per address needs as many uadel rounds as there are
// agents; a baresip that keeps answering "found" is not followed further.
constexpr int kMaxDeleteRounds = 8;

// A value baresip's parameter reader takes whole: it ends a value at white
// space or ';', and a quote would end the display name or outbound URI.
bool Carried(const std::string& v) {
  // The bytes are read as unsigned so that UTF-8 letters pass; as signed char they would be
  // negative and count as white space. An empty value passes too.
  for (unsigned char c : v)
    if (c <= 0x20 || c == ';' || c == '"' || c == 0x7f) return false;
  return true;
}

// Empty means that no SIP scheme was found: AorText takes that as a bad address, HostPart as a
// plain host.
std::string WithoutScheme(const std::string& uri) {
  if (StartsWithNoCase(uri, "sips:")) return uri.substr(5);
  if (StartsWithNoCase(uri, "sip:")) return uri.substr(4);
  return "";
}

// "host", "host:port", "sip:host[:port]" -> "host[:port]".
std::string HostPart(const std::string& text) {
  std::string t = Trim(text);
  std::string rest = WithoutScheme(t);
  if (!rest.empty()) t = rest;
  auto at = t.find('@');
  if (at != std::string::npos) t = t.substr(at + 1);
  return t.substr(0, t.find_first_of(";?>"));
}

}  // namespace

std::string AorText(const std::string& address) {
  std::string bare = BareUri(Trim(address));
  std::string rest = WithoutScheme(bare);
  auto at = rest.find('@');
  // Both sides of the '@' must hold something: "sip:@example.org" and "sip:alice@" give an empty
  // result.
  if (at == std::string::npos || at == 0 || at + 1 == rest.size()) return "";
  if (!Carried(rest) || rest.find_first_of("<>") != std::string::npos) return "";
  return rest;
}

std::string AorUri(const std::string& address) {
  std::string aor = AorText(address);
  if (aor.empty()) return "";
  // AorText drops the scheme, so it is looked up again in the address; "SIPS:" comes out in lower
  // case.
  return (StartsWithNoCase(BareUri(Trim(address)), "sips:") ? "sips:" : "sip:") + aor;
}

std::string RegistrarHost(const AccountSettings& account) {
  if (!Trim(account.outboundProxy).empty()) return HostPart(account.outboundProxy);
  std::string aor = AorText(account.address);
  auto at = aor.find('@');
  return at == std::string::npos ? "" : aor.substr(at + 1);
}

bool AccountLine(const AccountSettings& a, std::string* line, std::string* why) {
  std::string uri = AorUri(a.address);
  if (uri.empty()) {
    *why = "the address is not sip:user@host";
    return false;
  }
  struct Value {
    const char* what;
    const std::string& text;
  };
  // Checked in this order, and `why` names only the first setting that fails, never its value.
  const Value values[] = {{"password", a.password},
                          {"authentication user", a.authUser},
                          {"outbound proxy", a.outboundProxy},
                          {"STUN server", a.stun}};
  for (const auto& v : values)
    if (!Carried(v.text)) {
      *why = std::string("the ") + v.what + " holds a space, ';' or '\"'";
      return false;
    }
  // The display name is cleaned instead of refused, since it goes between quotes: Al "Bo" becomes
  // Al Bo.
  std::string name;
  for (char c : a.displayName)
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) name += c;
  name = Trim(name);
  std::string out;
  if (!name.empty()) out += "\"" + name + "\" ";
  out += "<" + uri;
  // Inside the angle brackets this belongs to the URI; the parameters added after them belong to
  // the account.
  if (a.transport == "tcp" || a.transport == "tls") out += ";transport=" + a.transport;
  out += ">";
  if (!a.authUser.empty()) out += ";auth_user=" + a.authUser;
  if (!a.password.empty()) out += ";auth_pass=" + a.password;
  if (!a.outboundProxy.empty()) {
    // The proxy is rebuilt from its host and port alone, with the account's transport. The quotes
    // keep the ';' before transport from ending the outbound value.
    std::string proxy = "sip:" + HostPart(a.outboundProxy);
    if (a.transport == "tcp" || a.transport == "tls") proxy += ";transport=" + a.transport;
    out += ";outbound=\"" + proxy + "\"";
  }
  if (!a.stun.empty()) {
    std::string stun = StartsWithNoCase(a.stun, "stun:") || StartsWithNoCase(a.stun, "stuns:") ? a.stun : "stun:" + a.stun;
    out += ";stunserver=" + stun + ";medianat=stun";
  }
  if (a.mediaEncryption == "offered") out += ";mediaenc=srtp";
  else if (a.mediaEncryption == "required") out += ";mediaenc=srtp-mand";
  else if (a.mediaEncryption == "dtls") out += ";mediaenc=dtls_srtp";
  out += ";regint=" + std::to_string(a.registerSeconds);
  *line = out;
  return true;
}

bool EncryptionRequired(const AccountSettings& a) {
  return a.mediaEncryption == "required" || a.mediaEncryption == "dtls";
}

void AccountSetup::Begin(const std::vector<std::string>& clear, const std::string& line, const std::string& aor) {
  // Whatever was left of an earlier run is dropped. The deletions are queued ahead of uanew, so
  // the new agent is not among those deleted.
  steps_.clear();
  waiting_ = false;
  refused_ = false;
  rounds_ = 0;
  for (const auto& aor : clear)
    if (!aor.empty()) steps_.push_back({"uafind", aor});
  if (!line.empty()) steps_.push_back({"uanew", line});
  if (!line.empty() && !aor.empty()) steps_.push_back({"uafind", aor, true});
}

bool AccountSetup::Next(std::string* verb, std::string* params) {
  if (waiting_ || steps_.empty()) return false;
  // Kept after it leaves the queue, because Answer decides by its verb and parameters.
  current_ = steps_.front();
  steps_.erase(steps_.begin());
  waiting_ = true;
  *verb = current_.verb;
  *params = current_.params;
  return true;
}

void AccountSetup::Answer(bool ok) {
  if (!waiting_) return;
  waiting_ = false;
  // The closing uafind finds the agent just added; going on from here would delete it.
  if (current_.select) return;
  if (current_.verb == "uafind") {
    // Found: delete it, then look again, for a second agent of the same
    // address (one from baresip's own accounts file, say).
    if (ok && rounds_ < kMaxDeleteRounds) {
      ++rounds_;
      // The pair goes in front of the other steps, so one address is finished before the next.
      // With two agents the order is uafind, uadel, uafind, uadel, uafind, and the last one finds
      // nothing.
      steps_.insert(steps_.begin(), {{"uadel", current_.params}, {"uafind", current_.params}});
    } else {
      // Nothing found, or the limit reached: the next address starts with a full count of rounds.
      rounds_ = 0;
    }
  } else if (current_.verb == "uanew") {
    refused_ = !ok;
    // Not added: there is nothing to make current.
    if (!ok) steps_.clear();
  }
}

}  // namespace bridge
