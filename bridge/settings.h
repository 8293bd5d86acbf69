// The bridge's settings: one INI file beside the executable
// (TavelinkSipBridge.ini). The SIP account's password is there only in the
// form the user's own Windows logon protects (PasswordDpapi); a plain
// Password key is refused.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bridge {

// The SIP account ([Account]); an empty address is peer to peer.
struct AccountSettings {
  std::string address;        // "sip:alice@example.org"
  std::string passwordDpapi;  // base64 of the protected password
  std::string authUser, outboundProxy, stun, displayName;
  std::string transport = "udp";        // udp | tcp | tls
  std::string mediaEncryption = "off";  // off | offered | required | dtls
  int registerSeconds = 300;
  // The password in clear, never read from a file: the shell fills it from
  // passwordDpapi, and it goes to baresip only over ctrl_tcp.
  std::string password;
  bool operator==(const AccountSettings& o) const {
    return address == o.address && passwordDpapi == o.passwordDpapi && authUser == o.authUser &&
           outboundProxy == o.outboundProxy && stun == o.stun && displayName == o.displayName &&
           transport == o.transport && mediaEncryption == o.mediaEncryption &&
           registerSeconds == o.registerSeconds && password == o.password;
  }
  bool operator!=(const AccountSettings& o) const { return !(*this == o); }
};

struct Settings {
  // Where baresip's ctrl_tcp listens. ctrl_tcp has no authentication, so
  // the default is the loopback address only.
  std::string address = "127.0.0.1";
  int port = 4444;
  // A baresip to start and watch (empty: connect to one already running),
  // and its configuration folder (baresip -f).
  std::string startPath, startConfig;
  // The account's domain: handset digits and bare names are dialled on it,
  // and contacts on it are shown by their user part. Empty in the file: the
  // account address's domain.
  std::string domain;
  AccountSettings account;
  // baresip's major version: 1 ("mute" toggles) or 4 ("mute yes|no").
  int baresipMajor = 1;
  int presencePollMs = 2000;
  int maxFrameBytes = 64 * 1024;
  // Windows sound-device names (as the handset's settings name them) to
  // baresip's "ausrc"/"auplay" arguments ("module,device").
  std::map<std::string, std::string> audioIn, audioOut;
  // Lines that were not understood, for the trace.
  std::vector<std::string> problems;
};

// Reads the INI text (UTF-8); unknown keys and bad values are listed in
// `problems` and leave the default.
Settings ParseSettings(const std::string& text);

}  // namespace bridge
