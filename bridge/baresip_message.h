// What baresip's ctrl_tcp module sends (a response to a command, or an
// event) and the commands the bridge sends it, as JSON inside netstrings.
#pragma once

#include <string>

namespace bridge {

struct BaresipMessage {
  enum class Kind { kResponse, kEvent } kind = Kind::kEvent;
  // A response.
  bool ok = false;
  std::string data, token;
  // An event. `peerName` is the peer's display name, which baresip 4.x sends
  // ("peerdisplayname") and 1.0 does not.
  std::string type, eventClass, direction, peerUri, peerName, id, param;
  std::string accountAor;  // the user agent's address ("accountaor")
};

// Reads one frame's JSON; false (with `error`) when it is not JSON, not an
// object, neither a response nor an event, or has a field of the wrong type.
bool ParseBaresipMessage(const std::string& json, BaresipMessage* out, std::string* error);

// One command frame: {"command":..., "params":..., "token":...} in a netstring.
std::string EncodeCommand(const std::string& command, const std::string& params, const std::string& token);

}  // namespace bridge
