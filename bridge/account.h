// The SIP account on baresip's side: the account line the bridge gives
// baresip's "uanew" at run time (the password inside, so that no file
// holds it), and the steps that make sure one address never has two user
// agents: every agent baresip has for it ("uafind") is deleted ("uadel")
// before the new one is added, on every connection to baresip.
#pragma once

#include <string>
#include <vector>

#include "bridge/settings.h"

namespace bridge {

// "alice@example.org" for "sip:alice@example.org" (the scheme, angle
// brackets and parameters dropped); empty when it is no sip:/sips: address
// with a user and a host.
std::string AorText(const std::string& address);
// The address as baresip names the agent: "sip:alice@example.org".
std::string AorUri(const std::string& address);
// Who answers the registration: the outbound proxy's host if there is one,
// else the address's domain.
std::string RegistrarHost(const AccountSettings& account);

// The line for "uanew" (baresip 1.0's account syntax):
//   "Name" <sip:alice@example.org;transport=tcp>;auth_pass=...;regint=300...
// False, with `why` (no secret in it), when the account cannot be carried:
// a bad address, or a value holding a character baresip's parameters end
// at (space, tab, line break, ';') or a quote.
bool AccountLine(const AccountSettings& account, std::string* line, std::string* why);

// Whether the account allows calls only with their media encrypted
// (SDES-SRTP required, or DTLS-SRTP).
bool EncryptionRequired(const AccountSettings& account);

// The commands that put the account into one baresip, one at a time.
class AccountSetup {
 public:
  // Clear every agent of each address in `clear` ("sip:user@host"), then
  // add `line` (empty: add none) and, once added, find `aor` again: "dial"
  // leaves from baresip's current agent, which uafind sets and uanew does
  // not when another agent (of baresip's own accounts file) is current.
  void Begin(const std::vector<std::string>& clear, const std::string& line, const std::string& aor = "");
  void Stop() { steps_.clear(), waiting_ = false; }
  // The next command to send; false while one is answered or when all are done.
  bool Next(std::string* verb, std::string* params);
  // The answer to the command last given by Next.
  void Answer(bool ok);
  bool busy() const { return waiting_ || !steps_.empty(); }
  // The uanew of the last Begin was refused.
  bool refused() const { return refused_; }

 private:
  struct Step {
    std::string verb, params;
    bool select = false;  // a uafind that only makes the agent baresip's current one
  };
  std::vector<Step> steps_;  // the steps still to come, next first
  Step current_;
  bool waiting_ = false, refused_ = false;
  int rounds_ = 0;  // uadel rounds for one address, bounded
};

}  // namespace bridge
