// What the bridge tells Tavelink about its SIP side in a line of its own,
// "SIPSTATE <WORD> [<detail>]": whether baresip is reached, whether the
// account is registered, and what stands in the way when it is not.
//
// The words: STARTING, READY (peer to peer, no account), REGISTERING <aor>,
// REGISTERED <aor>, REFUSED <aor> <code>, NOANSWER <host>,
// REGFAILED <aor> <text>, NOBARESIP <port>, NOSTART <file name>,
// PORTBUSY <port>, NOSOUND, CERT <aor> <reason>. Only READY and REGISTERED
// are online (CONNSTATUS ONLINE); every other word is offline.
#pragma once

#include <string>

namespace bridge {

struct SipState {
  std::string word = "STARTING";
  std::string detail;

  // "SIPSTATE WORD detail", one line of at most kMaxLine bytes: a long
  // reason from baresip is cut, never the word.
  std::string Line() const;
  bool online() const { return word == "READY" || word == "REGISTERED"; }
  // A fault of baresip's start (port taken, no program, no sound device):
  // it stands until baresip is reached again or a call shows it gone.
  bool startFault() const { return word == "NOSTART" || word == "PORTBUSY" || word == "NOSOUND"; }
  bool operator==(const SipState& o) const { return word == o.word && detail == o.detail; }
  bool operator!=(const SipState& o) const { return !(*this == o); }
};

constexpr std::size_t kMaxSipStateLine = 200;

// The state one of baresip's registration events gives the account `aor`
// (as "user@domain"), whose registrar or outbound proxy is `host`. `type`
// is the event's type, `reason` its "param" (REGISTER_FAIL: "403 Forbidden",
// or an error text such as "Connection timed out"; every error without a
// SIP status is the registrar not answering, unless it names a
// certificate). False when `type` is not a registration event that changes
// the state.
bool StateForRegistration(const std::string& type, const std::string& reason, const std::string& aor,
                          const std::string& host, SipState* out);

// The state a line of baresip's own output shows: a port another program
// holds (its ctrl_tcp or its SIP listener), no sound device to open, or,
// with an account `aor` of the bridge's own, the registrar's TLS
// certificate refused ("tls: certificate refused: <reason>", CERT <aor>
// <reason>). False for every other line.
bool StateForOutputLine(const std::string& line, const std::string& aor, SipState* out);

}  // namespace bridge
