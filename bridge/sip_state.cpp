#include "bridge/sip_state.h"

#include <cctype>
#include <cstring>

#include "bridge/ascii.h"

namespace bridge {
namespace {

bool Has(const std::string& lower, const char* part) { return lower.find(part) != std::string::npos; }

// A text for a detail: one line, no control bytes, spaces kept.
std::string OneLine(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
  return Trim(out);
}

// The SIP status code a reason starts with ("403 Forbidden" -> 403), or 0.
int LeadingCode(const std::string& reason) {
  if (reason.size() < 3) return 0;
  for (int i = 0; i < 3; ++i)
    if (!std::isdigit(static_cast<unsigned char>(reason[static_cast<std::size_t>(i)]))) return 0;
  if (reason.size() > 3 && reason[3] != ' ') return 0;
  int code = std::stoi(reason.substr(0, 3));
  return code >= 100 && code <= 699 ? code : 0;
}

// The last "host:port" port of a line ("... (af=2, 127.0.0.1:5060)",
// "... on TCP 127.0.0.1:4444 (...)"), or empty.
std::string LastPort(const std::string& line) {
  std::string found;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ':') continue;
    std::size_t j = i + 1;
    while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
    bool ends = j == line.size() || line[j] == ')' || line[j] == ' ' || line[j] == ',';
    if (j > i + 1 && j - i - 1 <= 5 && ends) found = line.substr(i + 1, j - i - 1);
  }
  return found;
}

}  // namespace

std::string SipState::Line() const {
  std::string line("SIPSTATE ");
  line += word;
  if (!detail.empty()) {
    line += ' ';
    line += OneLine(detail);
  }
  if (line.size() > kMaxSipStateLine) line.resize(kMaxSipStateLine);
  return line;
}

bool StateForRegistration(const std::string& type, const std::string& reason, const std::string& aor,
                          const std::string& host, SipState* out) {
  if (type == "REGISTERING") {
    *out = {"REGISTERING", aor};
    return true;
  }
  if (type == "REGISTER_OK") {
    *out = {"REGISTERED", aor};
    return true;
  }
  if (type != "REGISTER_FAIL") return false;
  std::string text = OneLine(reason);
  std::string lower = Lower(text);
  int code = LeadingCode(text);
  if (code == 401 || code == 403 || code == 407) {
    // baresip answers a challenge itself; a challenge that still fails
    // means the name or password is wrong.
    *out = {"REFUSED", aor + " " + std::to_string(code)};
  } else if (code == 0 && !text.empty() &&
             (Has(lower, "certificate") || Has(lower, "verify") || Has(lower, "ssl") || Has(lower, "tls"))) {
    *out = {"CERT", aor + " " + text};
  } else if (code == 408 || code == 504 || (code == 0 && !text.empty())) {
    // No SIP answer at all: a time-out, an unreachable or unknown host. The
    // Windows build names most of these only "unknown error".
    *out = {"NOANSWER", host};
  } else {
    *out = {"REGFAILED", aor + " " + (text.empty() ? std::string("unknown reason") : text)};
  }
  return true;
}

bool StateForOutputLine(const std::string& line, const std::string& aor, SipState* out) {
  std::string lower = Lower(line);
  // The shipped baresip says why it refused a server's certificate; the
  // registration fails after it with a bare "unknown error".
  static const char kRefused[] = "tls: certificate refused:";
  std::size_t at = lower.find(kRefused);
  if (at != std::string::npos) {
    std::string reason = OneLine(line.substr(at + sizeof kRefused - 1));
    if (aor.empty()) return false;  // a hand-written account's, not the bridge's
    *out = {"CERT", aor + " " + (reason.empty() ? std::string("unknown reason") : reason)};
    return true;
  }
  // A listener that cannot bind its port: Linux builds say "Address already
  // in use", the Windows build only "bind: unknown error (af=2, host:port)".
  bool taken = Has(lower, "address already in use") || Has(lower, "eaddrinuse") || Has(lower, "10048") ||
               (Has(lower, "bind") && (Has(lower, "error") || Has(lower, "fail"))) ||
               Has(lower, "failed to listen");
  if (taken) {
    // Several lines tell of one taken port; the one that names it counts.
    std::string port = LastPort(line);
    if (port.empty()) return false;
    *out = {"PORTBUSY", port};
    return true;
  }
  // The Windows sound module counts the devices as it loads.
  auto count = [&](const char* what) {
    std::size_t at = lower.find(what);
    if (at == std::string::npos) return -1;
    at += std::strlen(what);
    std::size_t end = at;
    while (end < lower.size() && std::isdigit(static_cast<unsigned char>(lower[end]))) ++end;
    return end > at && end - at < 6 ? std::stoi(lower.substr(at, end - at)) : -1;
  };
  if (Has(lower, "winwave") && (count("output devices: ") == 0 || count("input devices: ") == 0)) {
    *out = {"NOSOUND", ""};
    return true;
  }
  bool opening = Has(lower, "could not open") || Has(lower, "cannot open") || Has(lower, "failed to open") ||
                 Has(lower, "waveinopen") || Has(lower, "waveoutopen") || Has(lower, "start_player failed") ||
                 Has(lower, "start_source failed");
  bool sound = Has(lower, "auplay") || Has(lower, "ausrc") || Has(lower, "audio") || Has(lower, "wave") ||
               Has(lower, "alsa") || Has(lower, "sound");
  if (opening && sound) {
    *out = {"NOSOUND", ""};
    return true;
  }
  return false;
}

}  // namespace bridge
