#include "bridge/log_file.h"

#include "bridge/redact.h"

namespace bridge {

void RotatingLog::Write(const std::string& stamp, const std::string& line) {
  // Redacted before it is cut, so a cut cannot leave half a password.
  std::string text = Redact(line, secret_);
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  if (text.size() > kMaxLine) text.resize(kMaxLine);
  text = (stamp.empty() ? "" : stamp + " ") + text + "\r\n";
  if (files_->Size() + text.size() > limit_) files_->Rotate();
  files_->Append(text);
}

StdioLogFiles::~StdioLogFiles() {
  if (file_) std::fclose(file_);
}

bool StdioLogFiles::Open() {
  if (!file_) file_ = std::fopen(path_.c_str(), "ab");
  return file_ != nullptr;
}

std::uint64_t StdioLogFiles::Size() {
  if (!Open()) return 0;
  std::fseek(file_, 0, SEEK_END);
  long n = std::ftell(file_);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

bool StdioLogFiles::Append(const std::string& bytes) {
  if (!Open()) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  std::fflush(file_);
  return ok;
}

void StdioLogFiles::Rotate() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  std::string old = path_ + ".1";
  std::remove(old.c_str());
  std::rename(path_.c_str(), old.c_str());
}

}  // namespace bridge
