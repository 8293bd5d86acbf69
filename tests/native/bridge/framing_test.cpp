// The ctrl_tcp stream's framing and JSON: netstrings with a bound, and
// baresip's responses and events as 1.0 and 4.x send them.
#include <gtest/gtest.h>

#include <cstring>

#include "bridge/baresip_message.h"
#include "bridge/netstring.h"

namespace bridge {
namespace {

using R = NetstringReader::Result;

// Drains the reader by calling Next until it answers something other than kFrame. That final
// answer goes out through last, so a caller can tell kNeedMore, a frame still incomplete, from
// kError.
std::vector<std::string> Frames(NetstringReader& r, R* last) {
  std::vector<std::string> out;
  std::string p, e;
  while ((*last = r.Next(&p, &e)) == R::kFrame) out.push_back(p);
  return out;
}

// The stream is "5:hello,0:,5:a,b:c,", 19 bytes, so the pieces run from one byte up to the whole
// stream and cuts fall inside lengths, payloads and before the closing commas. The payload "a,b:c"
// holds both separators, so a reader that searched for them instead of counting bytes would split
// it wrongly.
TEST(Netstring, FramesComeWholeWhateverTheSplit) {
  std::string stream = Netstring("hello") + Netstring("") + Netstring("a,b:c");
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    NetstringReader r(100);
    std::vector<std::string> got;
    R last = R::kNeedMore;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      // The last piece is trimmed to what is left: with pieces of 8 the feeds are 8, 8 and 3
      // bytes.
      r.Feed(stream.data() + at, std::min(piece, stream.size() - at));
      auto f = Frames(r, &last);
      got.insert(got.end(), f.begin(), f.end());
      ASSERT_NE(last, R::kError) << "piece " << piece;
    }
    EXPECT_EQ(got, (std::vector<std::string>{"hello", "", "a,b:c"})) << "piece " << piece;
  }
}

TEST(Netstring, BrokenStreamsAreErrorsAndStayBroken) {
  struct Case {
    const char* bytes;
    const char* why;
  } cases[] = {
      {"101:", "over the bound"},            // 101 > 100
      {"1000", "longer than the bound"},     // more digits than the bound has
      {"x:", "not a digit"},
      {":abc,", "empty length"},
      {"3:abcd", "does not end with ','"},
  };
  // A broken reader stays broken, so each row gets a new one with the bound of 100.
  for (const auto& c : cases) {
    NetstringReader r(100);
    r.Feed(c.bytes, std::strlen(c.bytes));
    std::string p, e;
    // "1000" has no colon yet and is still refused at once, because four digits already exceed the
    // three of 100. Waiting for the colon would let an endless run of digits pile up.
    EXPECT_EQ(r.Next(&p, &e), R::kError) << c.bytes;
    EXPECT_NE(e.find(c.why), std::string::npos) << c.bytes << ": " << e;
    // "1:a," is a complete valid frame, so an error here can come only from the state kept after
    // the first failure.
    r.Feed("1:a,", 4);
    EXPECT_EQ(r.Next(&p, &e), R::kError) << "a broken stream takes nothing more";
    // Reset has to drop the unread bytes as well as the error, or the old "x:" would stand before
    // the new frame and break it again.
    r.Reset();
    r.Feed("1:a,", 4);
    EXPECT_EQ(r.Next(&p, &e), R::kFrame);
    EXPECT_EQ(p, "a");
  }
}

// The bound is inclusive and counts the payload alone: the 8 bytes of "5:12345," pass a bound of
// 5.
TEST(Netstring, AFrameAtTheBoundIsTaken) {
  NetstringReader r(5);
  std::string s = Netstring("12345");
  r.Feed(s.data(), s.size());
  std::string p, e;
  EXPECT_EQ(r.Next(&p, &e), R::kFrame);
  EXPECT_EQ(p, "12345");
}

TEST(BaresipMessage, RecordedLinesOfBothVersions) {
  // One message object takes all three lines, so the parser must overwrite kind, which goes from
  // kEvent to kResponse.
  BaresipMessage m;
  std::string error;
  // baresip 1.0.0 on this machine.
  ASSERT_TRUE(ParseBaresipMessage(
      R"({"event":true,"type":"CALL_INCOMING","class":"call","accountaor":"sip:b@127.0.0.1:5074","direction":"incoming","peeruri":"sip:a@127.0.0.1:5071","id":"7732a988b3ca33e3","param":"sip:a@127.0.0.1:5071"})",
      &m, &error));
  EXPECT_EQ(m.kind, BaresipMessage::Kind::kEvent);
  EXPECT_EQ(m.type, "CALL_INCOMING");
  EXPECT_EQ(m.id, "7732a988b3ca33e3");
  EXPECT_EQ(m.peerUri, "sip:a@127.0.0.1:5071");
  // The 1.0.0 line has no "peerdisplayname"; the missing field reads as empty and does not fail
  // the parse.
  EXPECT_EQ(m.peerName, "");
  // baresip 4.x: the peer's display name comes along.
  ASSERT_TRUE(ParseBaresipMessage(
      R"({"event":true,"class":"call","type":"CALL_INCOMING","accountaor":"sip:me@example.org","direction":"incoming","peeruri":"sip:alice@example.org","peerdisplayname":"Alice Smith","id":"x1","param":"sip:alice@example.org"})",
      &m, &error));
  EXPECT_EQ(m.peerName, "Alice Smith");
  ASSERT_TRUE(ParseBaresipMessage(R"({"response":true,"ok":false,"data":"command not found (dial)\n","token":"b7"})",
                                  &m, &error));
  EXPECT_EQ(m.kind, BaresipMessage::Kind::kResponse);
  // A command that baresip rejected is still a well-formed message: the parse returns true and the
  // failure shows only in ok.
  EXPECT_FALSE(m.ok);
  EXPECT_EQ(m.token, "b7");
}

TEST(BaresipMessage, MalformedFramesAreRefused) {
  const char* bad[] = {
      "{\"event\":true,\"type\":",           // not JSON
      "[1,2]",                               // not an object
      "{\"hello\":1}",                       // neither response nor event
      "{\"event\":true,\"type\":5}",         // a type that is not text
      "{\"event\":true}",                    // an event without a type
      "{\"response\":true,\"data\":\"x\"}",  // a response without "ok"
      "{\"response\":true,\"ok\":true,\"token\":[]}",
  };
  for (const char* b : bad) {
    BaresipMessage m;
    // Declared inside the loop so that an error text left by an earlier row cannot satisfy the
    // check.
    std::string error;
    EXPECT_FALSE(ParseBaresipMessage(b, &m, &error)) << b;
    EXPECT_FALSE(error.empty()) << b;
  }
}

TEST(BaresipMessage, CommandsAreNetstringJson) {
  // The 62 counts the JSON from brace to brace, without the length prefix, the colon or the
  // closing comma.
  EXPECT_EQ(EncodeCommand("dial", "sip:bob@example.org", "b1"),
            R"(62:{"command":"dial","params":"sip:bob@example.org","token":"b1"},)");
  // Text that needs escaping stays one well-formed frame.
  std::string f = EncodeCommand("ausrc", "alsa,\"q\"\n", "b2");
  NetstringReader r(1000);
  r.Feed(f.data(), f.size());
  std::string p, e;
  ASSERT_EQ(r.Next(&p, &e), NetstringReader::Result::kFrame);
  // The raw string looks for the backslashes themselves: the quotes and the newline must travel as
  // JSON escapes.
  EXPECT_NE(p.find(R"(alsa,\"q\"\n)"), std::string::npos);
}

}  // namespace
}  // namespace bridge
