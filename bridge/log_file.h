// The bridge's log file: its trace lines and the output of the baresip it
// started, bounded (at the limit the file moves to "<name>.1", replacing
// the one before, and a new one begins), with the SIP password redacted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace bridge {

// The file itself, behind a narrow interface: the Windows shell keeps it
// under %LOCALAPPDATA% with wide paths, the tests in a temporary folder.
class LogFiles {
 public:
  virtual ~LogFiles() = default;
  virtual std::uint64_t Size() = 0;                   // of the current file
  virtual bool Append(const std::string& bytes) = 0;
  virtual void Rotate() = 0;                          // current -> ".1", a new current
};

class RotatingLog {
 public:
  static constexpr std::uint64_t kDefaultLimit = 1024 * 1024;
  static constexpr std::size_t kMaxLine = 4096;

  explicit RotatingLog(LogFiles* files, std::uint64_t limitBytes = kDefaultLimit)
      : files_(files), limit_(limitBytes) {}
  // The password to take out of every line (besides any auth_pass= value).
  void SetSecret(const std::string& secret) { secret_ = secret; }
  // One line, after `stamp` (the time, as the caller writes it).
  void Write(const std::string& stamp, const std::string& line);

 private:
  LogFiles* files_;
  std::uint64_t limit_;
  std::string secret_;
};

// LogFiles on the C library's files (narrow paths).
class StdioLogFiles : public LogFiles {
 public:
  explicit StdioLogFiles(std::string path) : path_(std::move(path)) {}
  ~StdioLogFiles() override;
  std::uint64_t Size() override;
  bool Append(const std::string& bytes) override;
  void Rotate() override;

 private:
  bool Open();
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace bridge
