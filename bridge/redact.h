// Keeping the SIP password out of every trace and log line: baresip echoes
// the account line it is given ("Creating UA for <...>;auth_pass=..."), and
// the bridge's own traces name the commands it sends.
#pragma once

#include <string>

namespace bridge {

// `line` with the value of every "auth_pass=" parameter, and every
// occurrence of `secret` (when not empty), replaced by "***".
std::string Redact(const std::string& line, const std::string& secret);

}  // namespace bridge
