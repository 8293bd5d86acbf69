// The contact-loading passes driven reply by reply: the UI loop's loading
// step on one side, a scripted Skype on the other, and the real senders,
// transport and parser in between.
#include <algorithm>
#include <map>

#include "tests/native/skype/skype_fixture.h"
#include "ui/ui_loop.h"

namespace tl::test {
namespace {

struct Person {
  std::string fullname, displayname, onlinestatus, buddystatus = "3";
};

class LoadingTest : public SkypeTest {
 protected:
  std::map<std::string, Person> people;  // handle -> what Skype knows
  std::vector<std::string> order;        // "search friends" order
  std::vector<std::string> log;          // every command, in order
  std::vector<std::string> replies;      // queued, delivered between passes
  std::vector<std::string> dropped;      // commands whose reply goes missing
  std::map<std::string, std::string> spelled;  // handle -> as Skype writes it in answers

  // handle -> (shown name, status) of every contact in the list.
  using ByHandle = std::map<std::string, std::pair<std::string, int>>;
  static ByHandle LoadedByHandle() {
    ByHandle byHandle;
    for (int i = 0; i < Model.ContactCount; ++i)
      byHandle[Utf8(Model.ContactHandle[i])] = {Utf8(Model.ContactName[i]), Model.ContactStatus[i]};
    return byHandle;
  }

  LoadingTest() {
    Attach();
    platform.skype.onSend = [this](const std::string& c) { Answer(c); };
  }

  void Answer(const std::string& c) {
    log.push_back(c);
    for (const auto& d : dropped)
      if (c == d) return;
    if (c == "search friends") {
      std::string list;
      for (const auto& h : order) list += (list.empty() ? "" : ", ") + h;
      replies.push_back("USERS " + list);
      return;
    }
    const std::string prefix = "get user ";
    if (c.rfind(prefix, 0) != 0) return;
    std::string rest = c.substr(prefix.size());
    std::string handle = rest.substr(0, rest.find(' '));
    std::string property = rest.substr(rest.find(' ') + 1);
    const Person& p = people[handle];
    const std::string as = spelled.count(handle) ? spelled[handle] : handle;
    if (property == "fullname") replies.push_back("USER " + as + " FULLNAME " + p.fullname);
    if (property == "displayname") replies.push_back("USER " + as + " DISPLAYNAME " + p.displayname);
    if (property == "onlinestatus") replies.push_back("USER " + as + " ONLINESTATUS " + p.onlinestatus);
    if (property == "buddystatus") replies.push_back("USER " + as + " BUDDYSTATUS " + p.buddystatus);
  }

  // The UI loop's contact-loading step of one pass.
  void Pass() {
    StateGuard g(StateLock);
    ContactLoading();
  }

  // Delivers the queued replies through the receive path.
  void Deliver() {
    std::vector<std::string> now;
    now.swap(replies);
    for (const auto& r : now) Receive(r);
  }

  // Passes and replies until the list is ready (or a bound is hit).
  int RunUntilReady(int maxPasses = 200) {
    int passes = 0;
    while (!Model.ContactsReady && passes < maxPasses) {
      Pass();
      Deliver();
      ++passes;
    }
    return passes;
  }

  void Add(const std::string& handle, Person p) {
    people[handle] = p;
    order.push_back(handle);
  }
};

TEST_F(LoadingTest, FourPassesInOrder) {
  Add("zoe", {"Zoe Full", "Zed", "ONLINE"});
  Add("adam", {"Adam Full", "", "AWAY"});
  Add("mia", {"", "", "OFFLINE"});
  Parse(u"USERSTATUS ONLINE");  // logged in: reload requested
  ASSERT_EQ(Model.ContactsReload, 1);
  RunUntilReady();

  ASSERT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(Model.ContactLoadTimer, 0);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "search friends",
                     "get user zoe fullname", "get user zoe displayname",
                     "get user adam fullname", "get user adam displayname",
                     "get user mia fullname", "get user mia displayname",
                     "get user zoe onlinestatus", "get user adam onlinestatus", "get user mia onlinestatus",
                     "get user adam buddystatus", "get user zoe buddystatus", "get user mia buddystatus",
                 }));
  // Display name, else full name, else handle; reachable first, by name.
  std::vector<std::pair<std::string, int>> list;
  for (int i = 0; i < Model.ContactCount; ++i) list.push_back({Utf8(Model.ContactName[i]), Model.ContactStatus[i]});
  EXPECT_EQ(list, (std::vector<std::pair<std::string, int>>{{"Adam Full", 3}, {"Zed", 1}, {"mia", 0}}));
  EXPECT_EQ(Model.OnlineCount, 2);
  EXPECT_EQ(Utf8(Model.LoadingBanner), "CHECKING ONLINE");
  EXPECT_TRUE(platform.trace.Contains("User zoe  is <ONLINE>\n"));
}

TEST_F(LoadingTest, BannerKeepsItsTailAfterNamePass) {
  Add("a", {"A", "", "ONLINE"});
  Parse(u"USERSTATUS ONLINE");
  Pass();     // search friends
  Deliver();  // USERS
  Pass();     // name step
  Deliver();
  EXPECT_EQ(std::u16string(Model.LoadingBanner, 19), u"LOADING NAMELIST   ");
}

TEST_F(LoadingTest, NameStepRepeatsUntilFullNameArrives) {
  Add("ann", {"Ann", "", "ONLINE"});
  Parse(u"USERSTATUS ONLINE");
  dropped = {"get user ann fullname"};
  Pass();
  Deliver();
  Pass();
  Deliver();
  Pass();
  Deliver();
  // The full-name reply never came, so each pass asked again.
  EXPECT_EQ(std::count(log.begin(), log.end(), "get user ann fullname"), 2);
  dropped.clear();
  RunUntilReady();
  EXPECT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(Utf8(Model.ContactName[0]), "Ann");
}

TEST_F(LoadingTest, PendingContactOfVersionOneGoesLast) {
  Parse(u"SKYPEVERSION 1.4.0");
  Add("pat", {"Al", "", "OFFLINE", "2"});
  Add("bea", {"Bea", "", "OFFLINE"});
  Add("cy", {"Cy", "", "ONLINE"});
  Parse(u"USERSTATUS ONLINE");
  RunUntilReady();
  ASSERT_EQ(Model.ContactsReady, 1);
  // The buddy-status pass marks pat pending where the status sort left it...
  EXPECT_EQ(Utf8(Model.ContactHandle[0]), "cy");
  EXPECT_EQ(Utf8(Model.ContactHandle[1]), "pat");
  EXPECT_EQ(Model.ContactStatus[1], 9);
  // ...and the next sort of a version 1 client puts it behind everyone.
  SortContacts();
  EXPECT_EQ(Utf8(Model.ContactHandle[2]), "pat");
  EXPECT_EQ(Utf8(Model.ContactHandle[1]), "bea");
}

TEST_F(LoadingTest, ErrorStopsLoadingUntilWatchdogReloads) {
  Add("a", {"A", "", "ONLINE"});
  Add("b", {"B", "", "ONLINE"});
  Parse(u"USERSTATUS ONLINE");
  Pass();
  Deliver();
  ASSERT_EQ(Model.NameStepDue, 1);
  Parse(u"ERROR 7 user not found");
  std::size_t before = log.size();
  Pass();
  Deliver();
  EXPECT_EQ(log.size(), before);  // nothing is due any more
  EXPECT_EQ(Model.ContactsReady, 0);
  // The watchdog's reload starts again from the list.
  Model.ContactsReload = 1;
  RunUntilReady();
  EXPECT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(Model.ContactCount, 2);
}

TEST_F(LoadingTest, EmptyFriendsListIsReadyAtOnce) {
  Parse(u"USERSTATUS ONLINE");
  int passes = RunUntilReady();
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(Utf8(Model.ContactName[0]), "Empty Phonebook");
  EXPECT_EQ(log, std::vector<std::string>{"search friends"});
}

TEST_F(LoadingTest, ChineseAndJapaneseNamesLoad) {
  Add("wei", {"\xE5\xBC\xA0\xE4\xBC\x9F", "", "ONLINE"});
  Add("yamada", {"", "\xE5\xB1\xB1\xE7\x94\xB0\xE3\x81\x95\xE3\x82\x93", "ONLINE"});
  Parse(u"USERSTATUS ONLINE");
  RunUntilReady();
  ASSERT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(std::u16string(Model.ContactName[0]), u"山田さん");
  EXPECT_EQ(std::u16string(Model.ContactName[1]), u"张伟");
}

TEST_F(LoadingTest, FiveHundredContactsLoadWithinTheTable) {
  for (int i = 0; i < 520; ++i) {
    std::string h = "user" + std::to_string(1000 + i);
    Add(h, {"", "Name " + std::to_string(1000 + i), i % 3 ? "ONLINE" : "OFFLINE"});
  }
  Parse(u"USERSTATUS ONLINE");
  RunUntilReady(3000);
  ASSERT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(Model.ContactCount, kMaxContacts);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) {
              return s.find(" buddystatus") != std::string::npos;
            }),
            500);
}

// A slow Skype: the UI loop repeats a step on every pass until its reply
// arrives, so each question goes out twice and each answer comes twice. The
// second answers, about a contact the pass has already left, must not land
// on the contact now under the cursor.
TEST_F(LoadingTest, RepeatedAnswersOfASlowSkypeStayWithTheirContact) {
  Add("amy", {"Amy Full", "", "ONLINE"});
  Add("ben", {"Ben Full", "Benny", "AWAY"});
  Add("cal", {"Cal Full", "", "OFFLINE"});
  Add("dee", {"Dee Full", "Dee D", "DND"});
  Parse(u"USERSTATUS ONLINE");
  for (int passes = 0; !Model.ContactsReady && passes < 200; ++passes) {
    Pass();
    Pass();
    Deliver();
  }
  ASSERT_EQ(Model.ContactsReady, 1);
  EXPECT_EQ(LoadedByHandle(), (ByHandle{
                          {"amy", {"Amy Full", STATUS_ONLINE}},
                          {"ben", {"Benny", STATUS_AWAY}},
                          {"cal", {"Cal Full", STATUS_OFFLINE}},
                          {"dee", {"Dee D", STATUS_DND}}}));
  EXPECT_EQ(Model.ContactCount, 4);
}

// Skype names are case-insensitive, and Skype may answer about a contact in
// another letter case than its list gave. Each answer still counts for the
// contact that was asked: every question goes out once and the list loads.
TEST_F(LoadingTest, AnswersInAnotherLetterCaseCountForTheAskedContact) {
  Add("amy.k", {"Amy Full", "", "ONLINE"});
  Add("Ben_B", {"Ben Full", "Benny", "AWAY"});
  Add("cal", {"Cal Full", "", "OFFLINE"});
  spelled = {{"amy.k", "Amy.K"}, {"Ben_B", "ben_b"}, {"cal", "CAL"}};
  Parse(u"USERSTATUS ONLINE");
  RunUntilReady();
  ASSERT_EQ(Model.ContactsReady, 1) << log.size() << " commands, the last " << log.back();
  for (const auto& asked : {"fullname", "displayname", "onlinestatus", "buddystatus"})
    for (const auto& h : order)
      EXPECT_EQ(std::count(log.begin(), log.end(), "get user " + h + " " + asked), 1) << h << " " << asked;
  EXPECT_EQ(LoadedByHandle(), (ByHandle{
                          {"amy.k", {"Amy Full", STATUS_ONLINE}},
                          {"Ben_B", {"Benny", STATUS_AWAY}},
                          {"cal", {"Cal Full", STATUS_OFFLINE}}}));
  // A change Skype reports later, in its own spelling, lands on the contact.
  Receive("USER BEN_B ONLINESTATUS DND");
  for (int i = 0; i < Model.ContactCount; ++i) {
    if (Utf8(Model.ContactHandle[i]) == "Ben_B") {
      EXPECT_EQ(Model.ContactStatus[i], STATUS_DND);
    }
  }
}

// A contact whose status the pass has already taken changes it while the
// pass asks about the others: the change is that contact's, and the pass
// goes on as before.
TEST_F(LoadingTest, StatusChangeDuringTheStatusPassIsKept) {
  Add("amy", {"Amy", "", "ONLINE"});
  Add("ben", {"Ben", "", "ONLINE"});
  Add("cal", {"Cal", "", "ONLINE"});
  Parse(u"USERSTATUS ONLINE");
  int passes = 0;
  while (!(Model.StatusStepDue && Model.ContactCursor == 1) && passes++ < 100) {
    Pass();
    Deliver();
  }
  ASSERT_EQ(Model.ContactCursor, 1);
  ASSERT_EQ(Model.ContactsReady, 0);
  // Between two steps and while an answer is awaited, about the contact
  // before the cursor and about one after it.
  people["amy"].onlinestatus = "OFFLINE";
  Receive("USER amy ONLINESTATUS OFFLINE");
  Pass();  // asks about ben
  people["cal"].onlinestatus = "AWAY";
  Receive("USER Cal ONLINESTATUS AWAY");
  people["amy"].onlinestatus = "DND";
  Receive("USER amy ONLINESTATUS DND");
  RunUntilReady();
  ASSERT_EQ(Model.ContactsReady, 1);
  std::map<std::string, int> status;
  for (int i = 0; i < Model.ContactCount; ++i) status[Utf8(Model.ContactHandle[i])] = Model.ContactStatus[i];
  EXPECT_EQ(status, (std::map<std::string, int>{{"amy", STATUS_DND}, {"ben", STATUS_ONLINE}, {"cal", STATUS_AWAY}}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "get user ben onlinestatus"), 1);
  EXPECT_EQ(Model.OnlineCount, 3);
}

// Several paced queries due at once: one pass sends only the first of them,
// in a fixed order, the loading watchdog before all of them.
TEST_F(LoadingTest, OnePassSendsTheFirstPacedQueryThatIsDue) {
  struct Case {
    const char* due;  // P status pass done, N name step, C new call, M missed call, S status step, W watchdog
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"WPNCMS", {}},
      {"PNCMS", {"get user amy buddystatus", "get user ben buddystatus"}},
      {"NCMS", {"get user ben fullname", "get user ben displayname"}},
      {"CMS", {"get call 21 partner_handle", "get call 21 partner_dispname"}},
      {"CM", {"get call 21 partner_handle", "get call 21 partner_dispname"}},
      {"MS", {"get call 35 partner_handle", "get call 35 partner_dispname"}},
      {"S", {"get user ben onlinestatus"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const std::string due = c.due;
    LoadContacts({u"amy", u"ben"});
    Model.ContactCursor = 1;
    Model.UserStatus = STATUS_ONLINE;
    TextCopy(Model.NewCallId, u"21");
    TextCopy(Model.MissedCallId, u"35");
    Model.NewCallAsked = {};  // neither call asked about yet
    Model.MissedCallAsked = {};
    const bool watchdog = due.find('W') != std::string::npos;
    Model.ContactsReady = watchdog ? 0 : 1;
    Model.ContactLoadTimer = watchdog ? 0 : 5;
    Model.StatusPassDone = due.find('P') != std::string::npos;
    Model.NameStepDue = due.find('N') != std::string::npos;
    Model.NewCallInfoDue = due.find('C') != std::string::npos;
    Model.MissedInfoDue = due.find('M') != std::string::npos;
    Model.StatusStepDue = due.find('S') != std::string::npos;
    log.clear();
    Pass();
    EXPECT_EQ(log, c.sent) << "due " << due;
    EXPECT_EQ(Model.ContactsReload, watchdog ? 1 : 0) << "due " << due;
    Model.ContactsReload = 0;
    replies.clear();
  }
}

}  // namespace
}  // namespace tl::test
