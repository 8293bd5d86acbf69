// The names of the SIP side in the API's terms: SIP URIs as handles that
// survive the API's word and comma syntax, handset digits as URIs on the
// account's domain, baresip's contact listing, presence words and the
// reason a call ended.
#pragma once

#include <string>
#include <vector>

namespace bridge {

// "sip:alice@example.org;transport=udp" -> "sip:alice@example.org": the
// address without angle brackets, parameters or headers.
std::string BareUri(const std::string& uri);

// The handle a URI is shown as: the user part alone when the host is the
// account's domain, else user@host[:port] without the scheme. Empty when
// that text is longer than a call's handle field (32 characters) or holds a
// character the API's lines cannot carry (space, comma, control bytes).
std::string HandleForUri(const std::string& uri, const std::string& domain);

// The URI to dial for what the handset sends with CALL: digits (with an
// optional leading '+') and plain names go to the account's domain, a
// user@host text is dialled as it is, a full sip:/sips: URI as well. Empty
// when it cannot be dialled (no domain for a bare name, an empty target, a
// character no URI may hold here).
std::string UriForTarget(const std::string& target, const std::string& domain);

struct ListedContact {
  // uri: as listed, with its parameters; presence: baresip's word ("Online", "Offline", ...).
  std::string name, uri, presence;
};

// baresip's answer to "contacts": one line per contact, status word, name
// and <uri>, with terminal colour codes.
std::vector<ListedContact> ParseContactListing(const std::string& data);

// A baresip presence word as Skype's ONLINESTATUS word.
std::string OnlineStatusWord(const std::string& presence);

// How a call ended, in Skype's words, from the CALL_CLOSED reason and what
// the bridge knows of the call.
struct CallEnd {
  bool incoming = false;
  bool established = false;
  bool endedHere = false;  // the handset asked to end it
};
// One or two STATUS words (BUSY is followed by FINISHED: the handset takes
// only REFUSED, MISSED, FINISHED, CANCELLED and FAILED as an end).
std::vector<std::string> EndStatusWords(const std::string& reason, const CallEnd& call);

// Why an outgoing call that was never answered ended at the far side, in
// one of the bridge's own words: NOENCRYPTION (488 while the account
// requires media encryption), BUSY (486, 600), NOTFOUND (404, 604),
// DECLINED (603), UNAVAILABLE (480), TIMEOUT (408, 504, or no answer at
// all), OTHER; with the SIP status code when the reason starts with one
// (0 when not).
struct CallFailure {
  std::string word;
  int code = 0;
  bool operator==(const CallFailure& o) const { return word == o.word && code == o.code; }
};
CallFailure CallFailureFor(const std::string& reason, bool encryptionRequired);

}  // namespace bridge
