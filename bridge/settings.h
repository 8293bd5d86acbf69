// The bridge's settings: one INI file beside the executable
// (TavelinkSipBridge.ini). There is no password here: the SIP account and
// its secret live in baresip's own accounts file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bridge {

struct Settings {
  // Where baresip's ctrl_tcp listens. ctrl_tcp has no authentication, so
  // the default is the loopback address only.
  std::string address = "127.0.0.1";
  int port = 4444;
  // A baresip to start and watch (empty: connect to one already running),
  // and its configuration folder (baresip -f).
  std::string startPath, startConfig;
  // The account's domain: handset digits and bare names are dialled on it,
  // and contacts on it are shown by their user part.
  std::string domain;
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
