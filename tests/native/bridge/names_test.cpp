// SIP names in the API's terms, the contact listing, presence and end reasons.
#include <gtest/gtest.h>

#include "bridge/settings.h"
#include "bridge/sip_names.h"
#include "bridge/supervisor.h"

namespace bridge {
namespace {

TEST(SipNames, HandlesForUris) {
  struct Case {
    const char* uri;
    const char* domain;
    const char* handle;
  } cases[] = {
      {"sip:alice@example.org", "example.org", "alice"},
      {"<sip:alice@EXAMPLE.org;transport=udp>", "example.org", "alice"},
      {"sip:b@127.0.0.1:5074;transport=udp", "", "b@127.0.0.1:5074"},
      {"sip:b@127.0.0.1:5074", "example.org", "b@127.0.0.1:5074"},
      {"sips:carol@other.net", "example.org", "carol@other.net"},
      {"sip:a,b@example.org", "", ""},                               // a comma would split the USERS list
      {"sip:a b@example.org", "", ""},                               // a space would split the line
      {"sip:averyveryverylongusername@some.host.example.org", "", ""},  // past the 32-character field
      {"sip:*98%23@example.org", "example.org", "*98#"},                // a service code shows as dialled
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed URI tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(HandleForUri(c.uri, c.domain), c.handle) << c.uri;
}

// The reverse of HandleForUri: *98# becomes *98%23 here and reads *98# again there. Only a target
// without a host needs the domain; one with a host stands by itself, and a sip: already present is
// not doubled. An empty result means there is nothing to dial, as for a lone "sip:" or a target
// with a quote in it.
TEST(SipNames, TargetsToDial) {
  struct Case {
    const char* target;
    const char* domain;
    const char* uri;
  } cases[] = {
      {"12345", "example.org", "sip:12345@example.org"},
      {"+4930123", "example.org", "sip:+4930123@example.org"},
      {"bob", "example.org", "sip:bob@example.org"},
      {"b@127.0.0.1:5074", "", "sip:b@127.0.0.1:5074"},
      {"sip:b@127.0.0.1:5074", "", "sip:b@127.0.0.1:5074"},
      {"12345", "", ""},  // no domain for digits
      {"bob", "", ""},
      {"", "example.org", ""},
      {"a\"b", "example.org", ""},
      {"sip:", "example.org", ""},
      {"*98#", "example.org", "sip:*98%23@example.org"},  // '#' may not stand in a URI
      {"#31#0301234", "example.org", "sip:%2331%230301234@example.org"},
      {"*98#", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UriForTarget(c.target, c.domain), c.uri) << c.target;
}

// The heading and the blank lines yield no entry, and neither the colour codes nor the '>' before
// the first contact may end up in its presence word.
TEST(SipNames, ContactListingOfBaresip) {
  // baresip 1.0.0's answer to "contacts", colour codes and all.
  auto list = ParseContactListing(
      "\n--- Contacts (3) ---\n>     \x1b[31mOffline\x1b[;m Bee <sip:b@127.0.0.1:5074>\n"
      "      \x1b[32mOnline\x1b[;m  \"Ann Lee\" <sip:ann@example.org;transport=tcp>\n"
      "      Unknown <sip:x@example.org>\n\n");
  // ASSERT, since the indexing below would run past the end of a shorter list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].presence, "Offline");
  EXPECT_EQ(list[0].name, "Bee");
  EXPECT_EQ(list[0].uri, "sip:b@127.0.0.1:5074");
  EXPECT_EQ(list[1].presence, "Online");
  // The listing has this name in quotes; they are not part of it.
  EXPECT_EQ(list[1].name, "Ann Lee");
  EXPECT_EQ(list[1].uri, "sip:ann@example.org;transport=tcp") << "dialled as listed";
  // Nothing stands between the presence word and the '<', so the name is empty and the contact is
  // still listed.
  EXPECT_EQ(list[2].name, "");
  EXPECT_EQ(OnlineStatusWord("Online"), "ONLINE");
  EXPECT_EQ(OnlineStatusWord("Offline"), "OFFLINE");
  EXPECT_EQ(OnlineStatusWord("Busy"), "DND");
  EXPECT_EQ(OnlineStatusWord("Unknown"), "UNKNOWN");
}

TEST(SipNames, EndReasons) {
  using W = std::vector<std::string>;
  struct Case {
    const char* reason;
    // Judging by the rows, the flags are in order: incoming, answered, ended on this side. An
    // answered call is FINISHED whatever the reason; the reason's text decides only when an
    // outgoing call was neither answered nor ended here.
    CallEnd call;
    // Compared as a sequence: for 486, BUSY has to come before FINISHED.
    W words;
  } cases[] = {
      {"Connection reset by peer", {false, true, false}, W{"FINISHED"}},
      {"Connection reset by user", {true, true, true}, W{"FINISHED"}},
      {"Connection reset by peer", {true, false, false}, W{"MISSED"}},  // the caller gave up
      {"", {true, false, true}, W{"REFUSED"}},                          // turned away here
      {"", {false, false, true}, W{"CANCELLED"}},                       // given up here
      {"486 Busy Here", {false, false, false}, W{"BUSY", "FINISHED"}},
      {"603 Decline", {false, false, false}, W{"REFUSED"}},
      {"404 Not Found", {false, false, false}, W{"FAILED"}},
      {"480 Temporarily Unavailable", {false, false, false}, W{"FAILED"}},
      {"Connection timed out", {false, false, false}, W{"FAILED"}},
      // The callee's own 403 cannot be told from a proxy's: never REFUSED.
      {"403 Forbidden", {false, false, false}, W{"FAILED"}},
      {"408 Request Timeout", {false, false, false}, W{"FAILED"}},
  };
  for (const auto& c : cases) EXPECT_EQ(EndStatusWords(c.reason, c.call), c.words) << c.reason;
}

// The media encryption flag changes the word for 488 alone. A code counts only as exactly three
// digits at the start, so "4880 Not a code" and "48" both give 0. "Connection timed out" has no
// code either, yet its text still makes it TIMEOUT.
TEST(SipNames, WhyACallFailed) {
  struct Case {
    const char* reason;  // CALL_CLOSED's param
    bool required;       // the account requires media encryption
    const char* word;
    int code;
  } cases[] = {
      {"488 Not Acceptable Here", true, "NOENCRYPTION", 488},
      {"488 Not Acceptable Here", false, "OTHER", 488},  // not for want of SRTP of ours
      {"486 Busy Here", false, "BUSY", 486},
      {"600 Busy Everywhere", true, "BUSY", 600},
      {"404 Not Found", false, "NOTFOUND", 404},
      {"604 Does Not Exist Anywhere", false, "NOTFOUND", 604},
      {"603 Decline", false, "DECLINED", 603},
      {"480 Temporarily Unavailable", true, "UNAVAILABLE", 480},
      {"480 Not Registered", false, "UNAVAILABLE", 480},
      {"408 Request Timeout", false, "TIMEOUT", 408},
      {"504 Server Time-out", false, "TIMEOUT", 504},
      {"Connection timed out", false, "TIMEOUT", 0},
      {"403 Forbidden", false, "OTHER", 403},
      {"500 Internal Server Error", false, "OTHER", 500},
      {"Connection refused", false, "OTHER", 0},
      {"4880 Not a code", false, "OTHER", 0},
      {"48", false, "OTHER", 0},
      {"", true, "OTHER", 0},
  };
  for (const auto& c : cases) {
    CallFailure f = CallFailureFor(c.reason, c.required);
    // The suffix tells the two 488 rows apart, as their reasons are the same.
    EXPECT_EQ(f.word, c.word) << c.reason << (c.required ? " (required)" : "");
    EXPECT_EQ(f.code, c.code) << c.reason;
  }
}

// The text starts with a UTF-8 byte order mark, which must not spoil the reading of what follows.
TEST(Settings, ReadFromTheIni) {
  Settings s = ParseSettings(
      "\xEF\xBB\xBF; comment\n[Baresip]\nAddress=127.0.0.1\nPort=5555\nVersion=4.1.0\nStart=C:\\baresip\\baresip.exe\n"
      "[Account]\nDomain=example.org\nPassword=secret\n[AudioIn]\nUSB Audio Device=alsa,plughw:1\n"
      "[Bridge]\nPresencePollMs=50\n");
  EXPECT_EQ(s.port, 5555);
  // Only the first number of 4.1.0 is kept.
  EXPECT_EQ(s.baresipMajor, 4);
  EXPECT_EQ(s.startPath, "C:\\baresip\\baresip.exe");
  EXPECT_EQ(s.domain, "example.org");
  EXPECT_EQ(s.audioIn.at("USB Audio Device"), "alsa,plughw:1");
  EXPECT_EQ(s.presencePollMs, 2000) << "below the floor: the default stays";
  // ASSERT, because problems[0] is read next.
  ASSERT_EQ(s.problems.size(), 2u);
  // A password is not taken, and its value never reaches a trace line.
  EXPECT_NE(s.problems[0].find("Password refused"), std::string::npos);
  for (const auto& p : s.problems) EXPECT_EQ(p.find("secret"), std::string::npos);
  // Empty text is valid input and leaves the defaults in place.
  Settings d = ParseSettings("");
  EXPECT_EQ(d.address, "127.0.0.1");
}

// Each wait doubles, so 200 reaches the cap of 3200 on the fifth call; two more calls show that it
// stays there.
TEST(Supervisor, BackoffGrowsToItsCapAndResets) {
  Backoff b(200, 3200);
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 7; ++i) seen.push_back(b.Next());
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{200, 400, 800, 1600, 3200, 3200, 3200}));
  b.Reset();
  EXPECT_EQ(b.Next(), 200u);
}

TEST(Supervisor, CommandLineOfTheBaresipToStart) {
  // The directory loses its trailing backslash: before the closing quote, Windows argument parsing
  // would take it as escaping that quote.
  EXPECT_EQ(BaresipCommandLine("C:\\b\\baresip.exe", "C:\\b\\conf\\"), "\"C:\\b\\baresip.exe\" -f \"C:\\b\\conf\"");
  EXPECT_EQ(BaresipCommandLine("C:\\b\\baresip.exe", ""), "\"C:\\b\\baresip.exe\"");
  // A quote inside the path would end the quoted argument early, so no command line is built.
  EXPECT_EQ(BaresipCommandLine("C:\\b\"x.exe", ""), "");
  EXPECT_EQ(BaresipCommandLine("", "C:\\conf"), "");
}

}  // namespace
}  // namespace bridge
