/*
 * Turns the text of an INI file into a Settings value in one pass over its lines. Each key is
 * matched within the section last opened, and a number or listed word that fails its check leaves
 * the field as it was. Such lines are collected in the problems list instead of stopping the
 * parse, so the caller gets a usable result even from a damaged file. The domain is worked out
 * after the last line, because it may depend on the account address.
 */
#include "bridge/settings.h"

#include <cctype>

#include "bridge/ascii.h"

namespace bridge {
namespace {

bool Number(const std::string& text, int low, int high, int* out) {
  // Nine digits at most keep the sum below 1000000000, so it cannot overflow an int; signs and
  // inner blanks fail the digit test below.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // *out is written only past this check, so a refused number leaves the caller's default.
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

Settings ParseSettings(const std::string& text) {
  Settings s;
  std::string section;
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string line = Trim(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    start = nl == std::string::npos ? text.size() : nl + 1;
    ++number;
    // A UTF-8 byte order mark would otherwise hide a section header or comment sign on the first
    // line.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line = Trim(line.substr(3));
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    // Only the first '=' splits, so the padding of a base64 value stays in it.
    auto eq = line.find('=');
    if (eq == std::string::npos) {
      s.problems.push_back("line " + std::to_string(number) + ": no '='");
      continue;
    }
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    std::string k = Lower(key);
    bool ok = true;
    if (section == "baresip") {
      if (k == "address") s.address = value;
      else if (k == "port") ok = Number(value, 1, 65535, &s.port);
      else if (k == "start") s.startPath = value;
      else if (k == "config") s.startConfig = value;
      else if (k == "version") {
        int major = 0;
        // "4.1.0" gives 4; without a dot the whole value is parsed.
        ok = Number(value.substr(0, value.find('.')), 1, 99, &major);
        if (ok) s.baresipMajor = major;
      } else if (k == "maxframebytes") ok = Number(value, 1024, 16 * 1024 * 1024, &s.maxFrameBytes);
      else ok = false;
    } else if (section == "account") {
      AccountSettings& a = s.account;
      if (k == "domain") s.domain = value;
      else if (k == "address") a.address = value;
      else if (k == "passworddpapi") a.passwordDpapi = value;
      else if (k == "authuser") a.authUser = value;
      else if (k == "outboundproxy") a.outboundProxy = value;
      else if (k == "stun") a.stun = value;
      else if (k == "displayname") a.displayName = value;
      else if (k == "transport") {
        std::string t = Lower(value);
        ok = t == "udp" || t == "tcp" || t == "tls" || t.empty();
        if (ok) a.transport = t.empty() ? "udp" : t;
      } else if (k == "mediaencryption") {
        std::string m = Lower(value);
        ok = m == "off" || m == "offered" || m == "required" || m == "dtls" || m.empty();
        if (ok) a.mediaEncryption = m.empty() ? "off" : m;
      } else if (k == "registerseconds") {
        ok = Number(value, 1, 7 * 24 * 3600, &a.registerSeconds);
      } else if (k == "password") {
        // Never taken, and its value never traced.
        s.problems.push_back("line " + std::to_string(number) +
                             ": [account] Password refused: a password is kept only protected (PasswordDpapi)");
        // Skips the general report below, which would list this line twice.
        continue;
      } else {
        ok = false;
      }
    } else if (section == "bridge") {
      if (k == "presencepollms") ok = Number(value, 200, 600000, &s.presencePollMs);
      else ok = false;
    } else if (section == "audioin") {
      // The key keeps its case here, as it is a device name; a repeated one replaces the earlier
      // value.
      s.audioIn[key] = value;
    } else if (section == "audioout") {
      s.audioOut[key] = value;
    } else {
      ok = false;
    }
    if (!ok) s.problems.push_back("line " + std::to_string(number) + ": [" + section + "] " + key + " not taken");
  }
  if (s.domain.empty()) {
    std::string address = s.account.address;
    auto at = address.find('@');
    if (at != std::string::npos) s.domain = address.substr(at + 1, address.find_first_of(";:>?", at + 1) - at - 1);
  }
  return s;
}

}  // namespace bridge
