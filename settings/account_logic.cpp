#include "settings/account_logic.h"

#include <cctype>
#include <cstring>

#include "app/shared_state.h"
#include "app/tray_tip.h"
#include "config/ini_reader.h"
#include "config/settings.h"
#include "core/text.h"
#include "platform/platform.h"
#include "skype/sip_state.h"

namespace tl {
namespace {

std::u16string LastComponent(const std::u16string& path) {
  std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool IsBridgeImage(const std::u16string& name) {
  const std::u16string last = LastComponent(name);
  return !last.empty() && TextEqualsI(last.c_str(), kBridgeImage);
}

bool IsRelative(const std::u16string& path) {
  if (path.size() >= 2 && path[1] == u':') return false;
  return path.empty() || (path[0] != u'\\' && path[0] != u'/');
}

std::u16string ReadPeer(const char16_t* key) {
  return IniReadString(App.ProgramFolder, cfg::kSectionPeer, key, u"", cfg::kPeerChars);
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

// The section a "[name]" line opens (lower case), or "" for any other line.
bool SectionLine(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  std::size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Lower(Trim(t.substr(1, close - 1)));
  return true;
}

// A "key=value" line's key (lower case) and value; false for comments.
bool KeyLine(const std::string& line, std::string* key, std::string* value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#') return false;
  std::size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = Lower(Trim(t.substr(0, eq)));
  *value = Trim(t.substr(eq + 1));
  return true;
}

const char* TransportWord(Transport t) {
  switch (t) {
    case Transport::Tcp: return "tcp";
    case Transport::Tls: return "tls";
    default: return "udp";
  }
}

const char* EncryptionWord(MediaEncryption m) {
  switch (m) {
    case MediaEncryption::Offered: return "offered";
    case MediaEncryption::Required: return "required";
    case MediaEncryption::RequiredDtls: return "dtls";
    default: return "off";
  }
}

// The keys the page writes, in the order it writes them.
const char* const kOwnedKeys[] = {"address", "passworddpapi", "authuser", "outboundproxy", "transport",
                                  "stun",    "displayname",   "mediaencryption", "password"};

bool Owned(const std::string& key) {
  for (const char* k : kOwnedKeys)
    if (key == k) return true;
  return false;
}

bool HasBlankOrControl(const std::string& s) {
  for (unsigned char c : s)
    if (c <= ' ' || c == 0x7F) return true;
  return false;
}

// A host name, IPv4 address or [IPv6] address, with an optional :port.
bool ValidHostPort(const std::string& s) {
  if (s.empty()) return false;
  std::string host = s, port;
  if (s[0] == '[') {
    std::size_t close = s.find(']');
    if (close == std::string::npos || close == 1) return false;
    host = s.substr(1, close - 1);
    for (char c : host)
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    std::string rest = s.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
  } else {
    std::size_t colon = s.find(':');
    if (colon != std::string::npos) {
      host = s.substr(0, colon);
      port = s.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (host.empty() || host.front() == '.' || host.front() == '-' || host.back() == '.') return false;
    for (char c : host)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
  }
  if (port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  if (!port.empty() && std::stoi(port) > 65535) return false;
  return true;
}

// "sip:" or "sips:" and a host, for the proxy (an optional ";transport=..."
// and other parameters are baresip's).
bool ValidProxy(const std::string& s) {
  std::string rest = s;
  if (Lower(rest.substr(0, 4)) == "sip:")
    rest = rest.substr(4);
  else if (Lower(rest.substr(0, 5)) == "sips:")
    rest = rest.substr(5);
  else
    return false;
  std::size_t params = rest.find(';');
  if (params != std::string::npos) {
    if (HasBlankOrControl(rest.substr(params))) return false;
    rest = rest.substr(0, params);
  }
  return ValidHostPort(rest);
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

bool PeerIsBridge(const std::u16string& processName, const std::u16string& path) {
  return IsBridgeImage(processName) || IsBridgeImage(path);
}

bool PeerIsBridge() { return PeerIsBridge(ReadPeer(cfg::kKeyPeerProcessName), ReadPeer(cfg::kKeyPeerPath)); }

std::u16string BridgeIniPath() {
  if (!PeerIsBridge()) return std::u16string();
  std::u16string path = ReadPeer(cfg::kKeyPeerPath);
  std::u16string folder(App.ProgramFolder, TextLenMax(App.ProgramFolder, cfg::kProgramFolderChars));
  if (path.empty()) return folder + u"\\bridge\\" + kBridgeIniName;  // the installer's place
  if (IsRelative(path)) path = folder + u"\\" + path;
  std::size_t slash = path.find_last_of(u"\\/");
  return (slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1)) + kBridgeIniName;
}

AccountSettings ReadAccountSection(const std::string& iniText) {
  AccountSettings a;
  std::string section, key, value;
  bool seen[sizeof(kOwnedKeys) / sizeof(kOwnedKeys[0])] = {};
  for (const std::string& line : SplitLines(iniText)) {
    if (SectionLine(line, &section)) continue;
    if (section != "account" || !KeyLine(line, &key, &value)) continue;
    // The first occurrence wins, as the private-profile reader's does.
    std::size_t k = 0;
    while (k < sizeof(kOwnedKeys) / sizeof(kOwnedKeys[0]) && key != kOwnedKeys[k]) ++k;
    if (k == sizeof(kOwnedKeys) / sizeof(kOwnedKeys[0]) || seen[k]) continue;
    seen[k] = true;
    if (key == "address") a.address = value;
    else if (key == "passworddpapi") a.passwordDpapi = value;
    else if (key == "authuser") a.authUser = value;
    else if (key == "outboundproxy") a.outboundProxy = value;
    else if (key == "stun") a.stun = value;
    else if (key == "displayname") a.displayName = value;
    else if (key == "transport") {
      const std::string v = Lower(value);
      a.transport = v == "tcp" ? Transport::Tcp : v == "tls" ? Transport::Tls : Transport::Udp;
    } else if (key == "mediaencryption") {
      const std::string v = Lower(value);
      a.mediaEncryption = v == "offered" ? MediaEncryption::Offered
                          : v == "required" ? MediaEncryption::Required
                          : v == "dtls"     ? MediaEncryption::RequiredDtls
                                            : MediaEncryption::Off;
    }
  }
  return a;
}

std::string WriteAccountSection(const std::string& iniText, const AccountSettings& a) {
  const std::string eol = iniText.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string keys = "Address=" + a.address + eol + "PasswordDpapi=" + a.passwordDpapi + eol +
                           "AuthUser=" + a.authUser + eol + "OutboundProxy=" + a.outboundProxy + eol +
                           "Transport=" + TransportWord(a.transport) + eol + "Stun=" + a.stun + eol +
                           "DisplayName=" + a.displayName + eol +
                           "MediaEncryption=" + EncryptionWord(a.mediaEncryption) + eol;
  std::string out, section, key, value;
  bool inAccount = false, written = false;
  for (const std::string& line : SplitLines(iniText)) {
    if (SectionLine(line, &section)) {
      inAccount = section == "account" && !written;
      out += line + eol;
      if (inAccount) {
        out += keys;
        written = true;
      }
      continue;
    }
    if (inAccount && KeyLine(line, &key, &value) && Owned(key)) continue;
    out += line + eol;
  }
  if (!written) {
    if (!out.empty() && out.substr(out.size() - 2 * eol.size()) != eol + eol) out += eol;
    out += "[Account]" + eol + keys;
  }
  return out;
}

std::string AddressAor(const std::string& address) {
  if (Lower(address.substr(0, 4)) != "sip:") return std::string();
  std::string aor = address.substr(4);
  std::size_t params = aor.find(';');
  if (params != std::string::npos) aor = aor.substr(0, params);
  return aor;
}

AccountError CheckAccount(const AccountSettings& a, bool passwordTyped) {
  if (!a.address.empty()) {
    const std::string aor = AddressAor(a.address);
    const std::size_t at = aor.find('@');
    if (aor.empty() || HasBlankOrControl(a.address) || at == std::string::npos || at == 0 ||
        aor.find('@', at + 1) != std::string::npos || !ValidHostPort(aor.substr(at + 1)) ||
        a.address.find(';') != std::string::npos)
      return AccountError::Address;
  }
  if (HasBlankOrControl(a.authUser)) return AccountError::AuthUser;
  if (!a.outboundProxy.empty() && !ValidProxy(a.outboundProxy)) return AccountError::OutboundProxy;
  if (!a.stun.empty()) {
    std::string stun = a.stun;
    if (Lower(stun.substr(0, 5)) == "stun:") stun = stun.substr(5);
    if (!ValidHostPort(stun)) return AccountError::Stun;
  }
  for (unsigned char c : a.displayName)
    if (c < ' ' || c == '"' || c == 0x7F) return AccountError::DisplayName;
  if (!a.address.empty() && !passwordTyped && a.passwordDpapi.empty()) return AccountError::NoPassword;
  return AccountError::None;
}

std::string Base64Encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<std::uint32_t>(bytes[i]) << 16) |
                            (i + 1 < bytes.size() ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return out;
}

bool Base64Decode(const std::string& text, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  if (text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t n = 0;
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + j];
      std::uint32_t v = 0;
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        ++pad;
      } else {
        if (pad) return false;  // a character after the padding
        const char* at = c ? std::strchr(kBase64, c) : nullptr;
        if (!at) return false;
        v = static_cast<std::uint32_t>(at - kBase64);
      }
      n = (n << 6) | v;
    }
    bytes->push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) bytes->push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) bytes->push_back(static_cast<std::uint8_t>(n));
  }
  return true;
}

std::u16string AccountStateText(bool seen, int word, const char16_t* detail, int language) {
  if (!seen || static_cast<SipWord>(word) == SipWord::None)
    return Sys.strings->Load(static_cast<unsigned>(language) * 100 + IDS_ACCOUNT_NO_STATE);
  return SipSentence(static_cast<SipWord>(word), detail, language);
}

std::u16string AccountErrorText(AccountError e, int language) {
  if (e == AccountError::None) return std::u16string();
  return Sys.strings->Load(static_cast<unsigned>(language) * 100 + IDS_ACCOUNT_ERROR_BASE +
                           static_cast<unsigned>(e));
}

}  // namespace tl
