// The account on baresip's side: its uanew line from the settings, the
// steps that keep one agent per address, the INI keys and the redaction of
// the password from every text the bridge writes.
#include <gtest/gtest.h>

#include "bridge/account.h"
#include "bridge/redact.h"
#include "bridge/settings.h"
#include "bridge/sip_names.h"

namespace bridge {
namespace {

// The tests follow an account from INI text to the commands baresip receives: ParseSettings fills
// the settings, AccountLine turns them into a uanew line, and AccountSetup hands out commands one
// by one, each waiting for its answer. Redact covers the text that may be logged on the way. Most
// tests are tables run by one loop. Alice() returns a fresh value at each call, so a case can
// change its copy without touching the others. Her password holds '$', ',', '<' and '>' because
// the line has to carry these unescaped.
AccountSettings Alice() {
  AccountSettings a;
  a.address = "sip:alice@example.org";
  a.password = "pa$s,w<o>rd";
  return a;
}

TEST(Account, LineFromTheSettings) {
  struct Case {
    const char* what;
    AccountSettings account;
    const char* line;
  };
  // Quotes inside the display name are dropped, as the name is itself quoted in the line. The
  // proxy has no scheme here, so it gains "sip:" as well as the transport.
  AccountSettings full = Alice();
  full.displayName = "Alice \"Al\" Liddell";
  full.authUser = "a1";
  full.outboundProxy = "proxy.example.org:5070";
  full.transport = "tcp";
  full.stun = "stun.example.org";
  full.mediaEncryption = "required";
  full.registerSeconds = 60;
  // This proxy brings its own "sip:", which must not be doubled; the transport is still appended.
  // "offered" gives srtp, where "required" above gives srtp-mand.
  AccountSettings tls = Alice();
  tls.transport = "tls";
  tls.outboundProxy = "sip:edge.example.org";
  tls.mediaEncryption = "offered";
  AccountSettings nopass = Alice();
  nopass.password.clear();
  // Blanks, angle brackets and the address's own transport parameter all go, while the sips scheme
  // stays.
  nopass.address = "  <sips:bob@example.net;transport=tls>  ";
  const Case cases[] = {
      {"plain", Alice(), "<sip:alice@example.org>;auth_pass=pa$s,w<o>rd;regint=300"},
      {"everything", full,
       "\"Alice Al Liddell\" <sip:alice@example.org;transport=tcp>;auth_user=a1;auth_pass=pa$s,w<o>rd;"
       "outbound=\"sip:proxy.example.org:5070;transport=tcp\";stunserver=stun:stun.example.org;medianat=stun;"
       "mediaenc=srtp-mand;regint=60"},
      {"tls", tls,
       "<sip:alice@example.org;transport=tls>;auth_pass=pa$s,w<o>rd;outbound=\"sip:edge.example.org;transport=tls\";"
       "mediaenc=srtp;regint=300"},
      {"no password, sips", nopass, "<sips:bob@example.net>;regint=300"},
  };
  for (const auto& c : cases) {
    std::string line, why;
    ASSERT_TRUE(AccountLine(c.account, &line, &why)) << c.what << ": " << why;
    EXPECT_EQ(line, c.line) << c.what;
  }
}

TEST(Account, ValuesBaresipCannotCarryAreRefusedWithoutTheSecret) {
  struct Case {
    const char* what;
    // A pointer to member lets one loop spoil a single string field of an otherwise valid account.
    std::string AccountSettings::*field;
    const char* value;
  } cases[] = {
      {"address", &AccountSettings::address, "alice@example.org"},
      {"address", &AccountSettings::address, "sip:@example.org"},
      {"address", &AccountSettings::address, "sip:alice@"},
      {"address", &AccountSettings::address, "sip:al ice@example.org"},
      {"password", &AccountSettings::password, "top;secret"},
      {"password", &AccountSettings::password, "top secret"},
      {"password", &AccountSettings::password, "top\"secret"},
      {"authentication user", &AccountSettings::authUser, "a;b"},
      {"outbound proxy", &AccountSettings::outboundProxy, "proxy\"x"},
      {"STUN server", &AccountSettings::stun, "stun x"},
  };
  for (const auto& c : cases) {
    AccountSettings a = Alice();
    a.*c.field = c.value;
    // The marker text shows that a refusal leaves the caller's line as it was, with no half-built
    // account in it.
    std::string line = "untouched", why;
    EXPECT_FALSE(AccountLine(a, &line, &why)) << c.value;
    EXPECT_EQ(line, "untouched");
    // The reason has to name the setting at fault, for instance "STUN server", so the user knows
    // which one to correct.
    EXPECT_NE(why.find(c.what == std::string("address") ? "address" : c.what), std::string::npos) << why;
    // The three password cases all contain "secret", so a reason that quoted the refused value
    // would be caught here.
    EXPECT_EQ(why.find("secret"), std::string::npos) << why;
  }
}

TEST(Account, NamesOfTheAddressAndRegistrar) {
  EXPECT_EQ(AorText("sip:alice@example.org"), "alice@example.org");
  // The scheme is matched in any case and dropped with the brackets and parameters, but the port
  // is kept as part of the name.
  EXPECT_EQ(AorText("<SIP:alice@example.org:5070;transport=tcp>"), "alice@example.org:5070");
  EXPECT_EQ(AorText(""), "");
  EXPECT_EQ(AorUri("sips:bob@example.net"), "sips:bob@example.net");
  AccountSettings a = Alice();
  EXPECT_EQ(RegistrarHost(a), "example.org");
  // Once a proxy is set it is the host named, in place of the address's own; its port stays and
  // ";lr" goes.
  a.outboundProxy = "sip:proxy.example.org:5070;lr";
  EXPECT_EQ(RegistrarHost(a), "proxy.example.org:5070");
}

TEST(Account, SetupClearsEveryAgentOfTheAddressThenAddsIt) {
  AccountSetup s;
  s.Begin({"sip:old@example.org", "sip:alice@example.org"}, "<sip:alice@example.org>;regint=300",
          "sip:alice@example.org");
  // The answers baresip gives: the old address has one agent, the new one
  // two (one from its own accounts file, one from before a reconnect); the
  // last find, once added, only makes the new agent current.
  const bool answers[] = {true, true, false, true, true, true, true, false, true, true};
  // Matched by index with the answers: a found agent is deleted and looked for again, and only a
  // failed find moves on. The third answer (false) ends the old address, the eighth ends the new
  // one, and then uanew may go out.
  const char* const expected[] = {"uafind sip:old@example.org",   "uadel sip:old@example.org",
                                  "uafind sip:old@example.org",   "uafind sip:alice@example.org",
                                  "uadel sip:alice@example.org",  "uafind sip:alice@example.org",
                                  "uadel sip:alice@example.org",  "uafind sip:alice@example.org",
                                  "uanew <sip:alice@example.org>;regint=300", "uafind sip:alice@example.org"};
  std::vector<std::string> sent;
  std::string verb, params;
  for (bool ok : answers) {
    ASSERT_TRUE(s.Next(&verb, &params));
    // The refused call must also leave verb and params alone, since the next line records them.
    EXPECT_FALSE(s.Next(&verb, &params)) << "one command at a time";
    sent.push_back(verb + " " + params);
    s.Answer(ok);
  }
  EXPECT_EQ(sent, std::vector<std::string>(std::begin(expected), std::end(expected)));
  EXPECT_FALSE(s.busy());
  EXPECT_FALSE(s.refused());
  EXPECT_FALSE(s.Next(&verb, &params));
}

TEST(Account, SetupGivesUpOnABaresipThatAlwaysFindsTheAgent) {
  AccountSetup s;
  s.Begin({"sip:alice@example.org"}, "line", "sip:alice@example.org");
  std::string verb, params;
  int commands = 0;
  // The limit of 100 belongs to the test: a setup that never gave up would fail the count below
  // instead of hanging.
  while (s.Next(&verb, &params) && commands < 100) {
    ++commands;
    // Each find and delete succeeds, so the agent never seems to go away; only uanew is refused.
    s.Answer(verb != "uanew" ? true : false);
  }
  // The last Next returned false without changing verb, so it still holds the final command sent.
  // No uafind follows a refused uanew.
  EXPECT_EQ(verb, "uanew") << "refused: nothing to make current";
  EXPECT_LT(commands, 20);
  EXPECT_TRUE(s.refused());
}

TEST(Account, IniKeys) {
  Settings s = ParseSettings(
      "[Account]\nAddress=sip:alice@example.org\nPasswordDpapi=AQID\nAuthUser=a1\nOutboundProxy=proxy\n"
      "Transport=TLS\nStun=stun.example.org\nDisplayName=Alice L\nMediaEncryption=Offered\nRegisterSeconds=30\n"
      "Password=hunter2\n");
  EXPECT_EQ(s.account.address, "sip:alice@example.org");
  EXPECT_EQ(s.account.passwordDpapi, "AQID");
  EXPECT_EQ(s.account.authUser, "a1");
  EXPECT_EQ(s.account.outboundProxy, "proxy");
  // Transport and MediaEncryption are lower-cased on reading, so later comparisons need only one
  // spelling.
  EXPECT_EQ(s.account.transport, "tls");
  EXPECT_EQ(s.account.stun, "stun.example.org");
  EXPECT_EQ(s.account.displayName, "Alice L");
  EXPECT_EQ(s.account.mediaEncryption, "offered");
  EXPECT_EQ(s.account.registerSeconds, 30);
  EXPECT_EQ(s.account.password, "") << "never read from the file";
  EXPECT_EQ(s.domain, "example.org") << "no Domain: the address's";
  // The one problem is the plain Password key. ASSERT stops the test here if the list is empty,
  // before its first element is read.
  ASSERT_EQ(s.problems.size(), 1u);
  EXPECT_EQ(s.problems[0].find("hunter2"), std::string::npos);

  // Three values are unusable, 0 seconds among them; each is reported once and leaves its default
  // in place.
  Settings bad = ParseSettings("[Account]\nTransport=sctp\nMediaEncryption=maybe\nRegisterSeconds=0\nDomain=d.org\n"
                               "Address=sip:alice@example.org:5070\n");
  EXPECT_EQ(bad.account.transport, "udp");
  EXPECT_EQ(bad.account.mediaEncryption, "off");
  EXPECT_EQ(bad.account.registerSeconds, 300);
  EXPECT_EQ(bad.problems.size(), 3u);
  EXPECT_EQ(bad.domain, "d.org") << "a Domain of its own wins";
  // The domain taken from an address leaves out the port, unlike AorText and RegistrarHost.
  EXPECT_EQ(ParseSettings("[Account]\nAddress=sip:alice@example.org:5070\n").domain, "example.org");
}

// Each MediaEncryption word of the INI, as the page writes it or a hand
// does: what the bridge keeps, the mediaenc baresip is given, whether a 488
// is told as NOENCRYPTION and whether an answered call must turn secure.
TEST(Account, MediaEncryptionWordToAccountLineAndRequiredness) {
  const struct {
    const char* word;
    const char* kept;
    const char* mediaenc;  // "" when the line carries none
    bool required;
  } kCases[] = {
      {"off", "off", "", false},
      {"", "off", "", false},
      {"Offered", "offered", ";mediaenc=srtp;", false},
      {"required", "required", ";mediaenc=srtp-mand;", true},
      {"dtls", "dtls", ";mediaenc=dtls_srtp;", true},
      {"DTLS", "dtls", ";mediaenc=dtls_srtp;", true},
      {"dtls_srtp", "off", "", false},  // not a word of the INI: refused, the default kept
      {"zrtp", "off", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word);
    Settings s = ParseSettings(std::string("[Account]\nAddress=sip:alice@example.org\nMediaEncryption=") + c.word +
                               "\n");
    EXPECT_EQ(s.account.mediaEncryption, c.kept);
    // A word kept as "off" counts as known only if it was empty or "off" itself; "zrtp" falls back
    // to "off" and so must report one problem.
    const bool known = std::string(c.kept) != "off" || std::string(c.word).empty() || std::string(c.word) == "off";
    EXPECT_EQ(s.problems.size(), known ? 0u : 1u);
    std::string line, why;
    ASSERT_TRUE(AccountLine(s.account, &line, &why)) << why;
    if (*c.mediaenc) {
      // The semicolons in the expected text matter: ";mediaenc=srtp;" cannot match inside
      // ";mediaenc=srtp-mand;".
      EXPECT_NE(line.find(c.mediaenc), std::string::npos) << line;
      // Searching again from one character past the first match proves the parameter appears just
      // once.
      EXPECT_EQ(line.find("mediaenc=", line.find("mediaenc=") + 1), std::string::npos) << line;
    } else {
      EXPECT_EQ(line.find("mediaenc"), std::string::npos) << line;
    }
    EXPECT_EQ(EncryptionRequired(s.account), c.required);
    // The same 488 answer reads differently by account: it points to missing encryption only where
    // encryption is required.
    EXPECT_EQ(CallFailureFor("488 Not Acceptable Here", EncryptionRequired(s.account)).word,
              c.required ? "NOENCRYPTION" : "OTHER");
  }
}

// An auth_pass value runs up to a semicolon or the backslash of an escaped quote, so commas and
// angle brackets are hidden with it and the JSON around it stays whole. Text already redacted must
// come out unchanged, even when the secret is itself "*".
TEST(Redact, PasswordsLeaveNoTrace) {
  struct Case {
    const char* line;
    const char* secret;
    const char* redacted;
  } cases[] = {
      // baresip 1.0.0's answer to uanew, as recorded.
      {"Creating UA for <sip:alice@127.0.0.1:15999>;auth_pass=S3cr3t;regint=60 ...", "S3cr3t",
       "Creating UA for <sip:alice@127.0.0.1:15999>;auth_pass=***;regint=60 ..."},
      // Any auth_pass value, even one the bridge does not know (a line of
      // baresip's own accounts file).
      {"<sip:bob@x>;AUTH_PASS = other;regint=60", "", "<sip:bob@x>;AUTH_PASS = ***;regint=60"},
      {"{\"params\":\"<sip:a@b>;auth_pass=x\\\"y\"}", "", "{\"params\":\"<sip:a@b>;auth_pass=***\\\"y\"}"},
      {"auth_pass=", "", "auth_pass=***"},
      {"x;auth_pass=a,b>c<d;regint=1", "", "x;auth_pass=***;regint=1"},
      // The password anywhere else, as often as it comes.
      {"echo pw1 and pw1", "pw1", "echo *** and ***"},
      {"nothing here", "absent", "nothing here"},
      {"auth_pass=***", "*", "auth_pass=***"},
  };
  for (const auto& c : cases) EXPECT_EQ(Redact(c.line, c.secret), c.redacted) << c.line;
}

}  // namespace
}  // namespace bridge
