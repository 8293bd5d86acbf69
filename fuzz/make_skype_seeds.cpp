// Writes seed inputs for fuzz_skype_lines from the Skype simulator's own
// engine: each seed is the sequence of lines the simulator sends for one
// scripted conversation (the commands Tavelink sends and the control events a
// test gives), so the fuzzer starts from exactly the forms the Wine tests see.
//
//   make_skype_seeds CONTACTS_FILE OUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/skype_sim/sim_engine.h"

namespace {

// One move of a scripted conversation. main sends the text either to OnControl or to OnCommand,
// and both can add lines to the seed.
struct Step {
  bool control;      // a control-channel request, else a command from the client
  std::string text;  // "$ID" is replaced by the id of the newest call
};

// The name becomes the seed's file name in the output folder, so it must be unique: a second
// script with the same name would overwrite the first one's file.
struct Script {
  const char* name;
  std::vector<Step> steps;
};

// Builds the table afresh on each call. Order within a script matters, because "$ID" stands for
// whichever call is newest when its step runs.
std::vector<Script> Scripts() {
  const std::vector<Step> attach = {{false, "protocol 5"}, {false, "get connstatus"},
                                    {false, "get userstatus"}, {false, "get skypeversion"}};
  // One search plus four properties for each of seven handles gives 29 commands. The empty handle
  // yields "get user  fullname" with two spaces, a malformed request.
  std::vector<Step> contacts = {{false, "search friends"}};
  for (const char* h : {"alice.w", "li.wei", "tanaka.h", "grace.p", "oscar.old", "nobody.here", ""})
    for (const char* prop : {"fullname", "displayname", "onlinestatus", "buddystatus"})
      contacts.push_back({false, std::string("get user ") + h + " " + prop});
  // Concatenates the parts in order; for sim_contacts that is 4 attach steps followed by 29
  // contact steps, 33 in all.
  auto join = [](std::vector<std::vector<Step>> parts) {
    std::vector<Step> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Most scripts reach their calls through "$ID". sim_conference has to name two calls in one
  // command, which "$ID" cannot do, so it spells out 1001 and 1002 and depends on the engine
  // numbering its first two calls that way.
  return {
      {"sim_attach", attach},
      {"sim_contacts", join({attach, contacts})},
      {"sim_active_calls",
       {{true, "INCOMING li.wei"}, {false, "set call $ID status inprogress"}, {true, "INCOMING +4930123456"},
        {false, "search activecalls"}, {false, "get call $ID type"}, {false, "get call $ID partner_handle"},
        {false, "get call $ID partner_dispname"}, {false, "get call $ID duration"}, {false, "get call $ID status"},
        {true, "HANGUP $ID"}, {false, "search activecalls"}}},
      {"sim_incoming_answered",
       {{true, "INCOMING li.wei"}, {false, "get call $ID partner_handle"}, {false, "get call $ID partner_dispname"},
        {false, "set call $ID status inprogress"}, {false, "set call $ID DTMF 5"}, {false, "set mute on"},
        {false, "get mute"}, {false, "set call $ID status onhold"}, {false, "set call $ID status inprogress"},
        {true, "HOLD"}, {true, "RESUME"}, {true, "HANGUP"}}},
      {"sim_incoming_missed", {{true, "INCOMING tanaka.h"}, {true, "HANGUP"}, {true, "INCOMING grace.p"},
                               {false, "set call $ID status finished"}}},
      {"sim_outgoing", {{false, "call alice.w"}, {true, "ANSWER"}, {false, "set call $ID status finished"},
                        {false, "call +4930123456"}, {true, "REFUSE"}, {false, "call 112"}, {false, "call 12ab"},
                        {false, "call"}, {false, "call a b"}}},
      {"sim_conference", {{false, "call alice.w"}, {true, "ANSWER"}, {true, "INCOMING li.wei"},
                          {false, "set call 1002 status inprogress"}, {false, "set call 1001 JOIN_CONFERENCE 1002"},
                          {true, "HANGUP 1001"}, {true, "HANGUP 1002"}}},
      {"sim_errors", {{false, "set call 999 status inprogress"}, {false, "set call 999 status onhold"},
                      {false, "get call 999 status"}, {false, "bogus"}, {false, "get nothing"},
                      {true, "ERROR_NEXT 9 something failed"}, {false, "ping"}}},
      {"sim_status", {{true, "USERSTATUS AWAY"}, {true, "CONNSTATUS OFFLINE"}, {true, "CONNSTATUS LOGGEDOUT"},
                      {true, "CONNSTATUS ONLINE"}, {true, "USERSTATUS ONLINE"}, {true, "CONTACT li.wei DND"},
                      {true, "BUDDY newbie 2"}, {true, "BUDDY newbie 3"}, {true, "BUDDY alice.w 1"}}},
      {"sim_devices", {{false, "set audio_in USB Audio Handset"}, {false, "set audio_out"},
                       {false, "set ringer USB Audio Handset"}, {false, "set ringtone 1 C:\\Tavelink\\Ring\\ringtone.wav"},
                       {false, "set userstatus DND"}, {false, "focus"}, {false, "open contacts"}, {false, "MINIMIZE"},
                       {false, "BTN_PRESSED L"}, {false, "BTN_RELEASED L"}, {false, "BTN_PRESSED DOWN"},
                       {false, "BTN_RELEASED DOWN"}, {false, "message li.wei hello"}}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_skype_seeds CONTACTS_FILE OUT_FOLDER\n");
    return 2;
  }
  std::vector<sim::Contact> book;
  std::string error;
  // The contact book is read before the folder is created, so a bad book ends the run with nothing
  // written.
  if (!sim::LoadContactBook(argv[1], &book, &error)) {
    std::fprintf(stderr, "contact book: %s\n", error.c_str());
    return 1;
  }
  // Creates missing parents as well and accepts a folder that already exists; this overload throws
  // on failure.
  std::filesystem::create_directories(argv[2]);
  int written = 0;
  for (const auto& script : Scripts()) {
    // Each script gets its own engine, contacts and lastId, so no call or status carries over from
    // one seed to the next.
    sim::Engine engine{sim::Options{}};
    engine.SetContacts(book);
    std::string out, lastId;
    for (const auto& step : script.steps) {
      std::string text = step.text;
      // Works on a copy of the step and replaces only the first "$ID". Before any call is known
      // lastId is empty, so "HANGUP $ID" would become "HANGUP ".
      if (auto at = text.find("$ID"); at != std::string::npos) text.replace(at, 3, lastId);
      std::vector<sim::Action> actions;
      if (step.control) {
        std::string answer = engine.OnControl(text, &actions);
        // rfind at position 0 is a prefix test. The id is taken as all that follows the answer's
        // first three characters, so "OK 1001" gives "1001"; a shorter answer leaves lastId as it
        // was.
        if (text.rfind("INCOMING", 0) == 0 && answer.size() > 3) lastId = answer.substr(3);
      } else {
        engine.OnCommand(text, &actions);
      }
      for (const auto& a : actions) {
        // Only line actions go into the seed, one per newline, which is the separator
        // fuzz_skype_lines splits its input at.
        if (a.kind != sim::Action::kLine) continue;
        out += a.text + "\n";
        // The id of a call placed by "call H" comes back in its first status line.
        if (a.text.rfind("CALL ", 0) == 0) {
          // For "CALL 1001 STATUS RINGING" rest is "1001 STATUS RINGING" and id is "1001"; with no
          // further space the whole rest is the id.
          std::string rest = a.text.substr(5);
          std::string id = rest.substr(0, rest.find(' '));
          // The lower-case prefix matches only a command that places a call. "set call ..." also
          // brings back CALL lines, but those must not change which call is newest.
          if (!step.control && text.rfind("call ", 0) == 0) lastId = id;
        }
      }
    }
    // Binary mode keeps each "\n" a single byte on Windows too. The temporary stream closes at the
    // end of the statement.
    std::ofstream(std::filesystem::path(argv[2]) / script.name, std::ios::binary) << out;
    ++written;
  }
  std::printf("wrote %d seeds\n", written);
  return 0;
}
