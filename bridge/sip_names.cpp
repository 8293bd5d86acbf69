#include "bridge/sip_names.h"

#include <cctype>
#include <cstdlib>

#include "bridge/ascii.h"

namespace bridge {
namespace {

constexpr std::size_t kHandleChars = 32;

std::string WithoutScheme(const std::string& uri) {
  if (StartsWithNoCase(uri, "sip:")) return uri.substr(4);
  if (StartsWithNoCase(uri, "sips:")) return uri.substr(5);
  return uri;
}

// The characters a handle or a dialled target may hold: what a SIP user and
// host part use, never a space, comma, quote or control byte.
bool SafeChar(unsigned char c) {
  return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '@' || c == ':' || c == '+' || c == '~' ||
         c == '!' || c == '*' || c == '\'' || c == '(' || c == ')' || c == '[' || c == ']' || c == '%' || c == '#';
}

// '#' (a service code's end, "*98#") may not stand in a URI: it goes as
// "%23", and a handle shows it as typed.
std::string EscapeHash(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '#' ? std::string("%23") : std::string(1, c);
  return out;
}

std::string UnescapeHash(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "%23") == 0) {
      out += '#';
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool AllSafe(const std::string& s) {
  for (unsigned char c : s)
    if (!SafeChar(c)) return false;
  return !s.empty();
}

// Drops escape sequences so that they cannot end up in a status or name: ESC followed by
// "[32mOnline" leaves "Online". The loop's own ++i steps over the final letter; a sequence without
// one swallows the rest of the line.
std::string StripColourCodes(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b') {
      // ESC [ ... letter
      std::size_t j = i + 1;
      if (j < s.size() && s[j] == '[') {
        ++j;
        while (j < s.size() && !std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
        i = j;
        continue;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace

std::string BareUri(const std::string& uri) {
  std::string s = uri;
  auto lt = s.find('<');
  if (lt != std::string::npos) {
    auto gt = s.find('>', lt);
    s = s.substr(lt + 1, gt == std::string::npos ? std::string::npos : gt - lt - 1);
  }
  // Runs after the brackets are off, so a ';' or '?' in a display name before '<' cuts nothing.
  auto cut = s.find_first_of(";?");
  if (cut != std::string::npos) s.erase(cut);
  return Trim(s, "\"");
}

std::string HandleForUri(const std::string& uri, const std::string& domain) {
  std::string address = UnescapeHash(WithoutScheme(BareUri(uri)));
  auto at = address.find('@');
  std::string handle = address;
  if (at != std::string::npos && !domain.empty() && Lower(address.substr(at + 1)) == Lower(domain))
    handle = address.substr(0, at);
  if (handle.size() > kHandleChars || !AllSafe(handle)) return "";
  return handle;
}

std::string UriForTarget(const std::string& target, const std::string& domain) {
  if (target.empty()) return "";
  if (StartsWithNoCase(target, "sip:") || StartsWithNoCase(target, "sips:")) {
    std::string rest = target.substr(target.find(':') + 1);
    return AllSafe(rest) && rest.find('@') != std::string::npos ? EscapeHash(target) : "";
  }
  if (!AllSafe(target)) return "";
  if (target.find('@') != std::string::npos) return "sip:" + EscapeHash(target);
  if (domain.empty() || !AllSafe(domain) || domain.find('#') != std::string::npos) return "";
  return "sip:" + EscapeHash(target) + "@" + domain;
}

std::vector<ListedContact> ParseContactListing(const std::string& data) {
  std::vector<ListedContact> out;
  std::size_t start = 0;
  // After the last line start is set past data.size(), which ends the loop; a final newline yields
  // one more, empty line, skipped for want of "<sip".
  while (start <= data.size()) {
    std::size_t nl = data.find('\n', start);
    std::string line = StripColourCodes(data.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    start = nl == std::string::npos ? data.size() + 1 : nl + 1;
    auto lt = line.find("<sip");
    auto gt = line.find('>', lt == std::string::npos ? 0 : lt);
    if (lt == std::string::npos || gt == std::string::npos) continue;
    // "> <status> <name> <uri>": the current-contact marker, then words.
    std::string head = line.substr(0, lt);
    std::size_t p = head.find_first_not_of(" >");
    if (p == std::string::npos) continue;
    head = head.substr(p);
    // In "Online Alice Smith " the first word is the presence and the rest the name; with one word
    // alone the name stays empty.
    std::size_t sp = head.find(' ');
    ListedContact c;
    c.presence = Trim(head.substr(0, sp), "\"");
    c.name = sp == std::string::npos ? "" : Trim(head.substr(sp + 1), "\"");
    // The address as listed, parameters and all: ";transport=tcp" decides
    // how it is dialled.
    c.uri = line.substr(lt + 1, gt - lt - 1);
    if (!BareUri(c.uri).empty()) out.push_back(c);
  }
  return out;
}

std::string OnlineStatusWord(const std::string& presence) {
  std::string p = Lower(presence);
  if (p == "online" || p == "open") return "ONLINE";
  if (p == "offline" || p == "closed") return "OFFLINE";
  if (p == "busy") return "DND";
  if (p == "away") return "AWAY";
  return "UNKNOWN";
}

std::vector<std::string> EndStatusWords(const std::string& reason, const CallEnd& call) {
  if (call.established) return {"FINISHED"};
  if (call.incoming) return {call.endedHere ? "REFUSED" : "MISSED"};
  if (call.endedHere) return {"CANCELLED"};
  // An outgoing call that was never answered: the far end's SIP answer.
  int code = std::atoi(reason.c_str());
  if (code == 486 || code == 600) return {"BUSY", "FINISHED"};
  // A 403 cannot be told from a proxy's refusal of the caller: a failed call.
  if (code == 603) return {"REFUSED"};
  return {"FAILED"};
}

CallFailure CallFailureFor(const std::string& reason, bool encryptionRequired) {
  CallFailure f;
  // "488 Not Acceptable Here": a status code of three digits, then its text.
  bool coded = reason.size() >= 3 && std::isdigit(static_cast<unsigned char>(reason[0])) &&
               std::isdigit(static_cast<unsigned char>(reason[1])) &&
               std::isdigit(static_cast<unsigned char>(reason[2])) &&
               (reason.size() == 3 || !std::isdigit(static_cast<unsigned char>(reason[3])));
  if (coded) f.code = std::atoi(reason.substr(0, 3).c_str());
  static const struct {
    int code;
    const char* word;
  } kCodes[] = {{486, "BUSY"},     {600, "BUSY"},        {404, "NOTFOUND"}, {604, "NOTFOUND"},
                {603, "DECLINED"}, {480, "UNAVAILABLE"}, {408, "TIMEOUT"},  {504, "TIMEOUT"}};
  if (f.code == 488 && encryptionRequired) {
    f.word = "NOENCRYPTION";
    return f;
  }
  for (const auto& c : kCodes)
    if (c.code == f.code) {
      f.word = c.word;
      return f;
    }
  // No SIP answer at all: the INVITE's transaction ran out ("Connection
  // timed out").
  f.word = !coded && Lower(reason).find("timed out") != std::string::npos ? "TIMEOUT" : "OTHER";
  return f;
}

}  // namespace bridge
