// The parts of the Windows shell that hold logic: when the INI is read
// again, and the log file's bound and redaction.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bridge/file_watch.h"
#include "bridge/log_file.h"

namespace bridge {
namespace {

TEST(FileWatch, ReadAgainOnceAChangeHasSettled) {
  FileStamp start{100, 10, true}, written{200, 20, true}, more{300, 30, true};
  FileWatch w(start);
  struct Step {
    std::uint64_t atMs;
    FileStamp stamp;
    bool read;
  } steps[] = {
      {0, start, false},      // as read at the start
      {1000, written, false},  // changed: not yet, it may still be written
      {1100, more, false},     // still being written
      {1300, more, false},     // 200 ms stable
      {1400, more, true},      // 300 ms stable: read it
      {1500, more, false},     // and only once
      {2500, start, false},    // changed back
      {2800, start, true},
      {3800, FileStamp{}, false},  // removed
      {4100, FileStamp{}, true},   // read again: the defaults
  };
  for (const auto& s : steps) EXPECT_EQ(w.Look(s.stamp, s.atMs), s.read) << s.atMs;
}

TEST(FileWatch, LooksEachSecondAndMoreOftenWhileSettling) {
  FileWatch w(FileStamp{1, 1, true});
  w.Look(FileStamp{1, 1, true}, 0);
  EXPECT_FALSE(w.Due(999));
  EXPECT_TRUE(w.Due(1000));
  w.Look(FileStamp{2, 1, true}, 1000);
  EXPECT_FALSE(w.Due(1099));
  EXPECT_TRUE(w.Due(1100));
}

// The log on files in the build tree: its bound and what stays out of it.
class LogFileTest : public ::testing::Test {
 protected:
  LogFileTest() : path_(std::string(TAVELINK_BINARY_DIR) + "/bridge_log_test_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log") {
    std::remove(path_.c_str());
    std::remove((path_ + ".1").c_str());
  }
  ~LogFileTest() override {
    std::remove(path_.c_str());
    std::remove((path_ + ".1").c_str());
  }
  static std::string Read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static long Size(const std::string& p) { return static_cast<long>(Read(p).size()); }
  std::string path_;
};

TEST_F(LogFileTest, RotatesAtItsBound) {
  constexpr std::uint64_t kLimit = 1000;
  StdioLogFiles files(path_);
  RotatingLog log(&files, kLimit);
  std::string last;
  for (int i = 0; i < 200; ++i) {
    last = "line " + std::to_string(i) + " " + std::string(40, 'x');
    log.Write("12:00:00.000", last);
    ASSERT_LE(Size(path_), static_cast<long>(kLimit)) << i;
    ASSERT_LE(Size(path_ + ".1"), static_cast<long>(kLimit)) << i;
  }
  std::string current = Read(path_), old = Read(path_ + ".1");
  EXPECT_NE(current.find(last + "\r\n"), std::string::npos) << "the newest line is in the current file";
  EXPECT_FALSE(old.empty()) << "the file before is kept as .1";
  EXPECT_GT(Size(path_) + Size(path_ + ".1"), static_cast<long>(kLimit)) << "two files' worth is kept";
  EXPECT_EQ(old.find("line 0 "), std::string::npos) << "older files are gone";
  EXPECT_EQ(current.rfind("12:00:00.000 line ", 0), 0u);
}

TEST_F(LogFileTest, LinesAreCutAndRedacted) {
  StdioLogFiles files(path_);
  RotatingLog log(&files);
  log.SetSecret("hunter2");
  log.Write("", "Creating UA for <sip:a@b>;auth_pass=hunter2;regint=60 ...");
  log.Write("", "echo hunter2");
  log.Write("", "<sip:c@d>;auth_pass=unknown-to-the-bridge");
  log.Write("", std::string(10000, 'y') + "\nnext");
  std::string text = Read(path_);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("unknown-to-the-bridge"), std::string::npos);
  EXPECT_NE(text.find("auth_pass=***;regint=60"), std::string::npos);
  EXPECT_NE(text.find("echo ***\r\n"), std::string::npos);
  EXPECT_NE(text.find(std::string(RotatingLog::kMaxLine, 'y') + "\r\n"), std::string::npos) << "cut, one line";
  EXPECT_EQ(text.find("next"), std::string::npos);
}

}  // namespace
}  // namespace bridge
