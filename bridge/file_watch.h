// When the bridge reads its INI file again: its time or size changed, and
// stayed so for a moment (an editor or the account page may write it in
// more than one go). Looked at each second, and more often while a change
// settles.
#pragma once

#include <cstdint>

namespace bridge {

struct FileStamp {
  std::uint64_t time = 0, size = 0;
  bool exists = false;
  bool operator==(const FileStamp& o) const { return time == o.time && size == o.size && exists == o.exists; }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

class FileWatch {
 public:
  static constexpr std::uint64_t kEveryMs = 1000, kSettleMs = 300, kSettlingEveryMs = 100;

  // The stamp of the file as it was read at the start.
  explicit FileWatch(const FileStamp& read) : taken_(read), seen_(read) {}
  // Whether to look at the file now.
  bool Due(std::uint64_t nowMs) const { return nowMs >= nextMs_; }
  // The stamp looked at `nowMs`; true when the file is to be read again.
  bool Look(const FileStamp& stamp, std::uint64_t nowMs) {
    if (stamp != seen_) {
      seen_ = stamp;
      seenAtMs_ = nowMs;
    }
    bool settling = seen_ != taken_;
    nextMs_ = nowMs + (settling ? kSettlingEveryMs : kEveryMs);
    if (!settling || nowMs - seenAtMs_ < kSettleMs) return false;
    taken_ = seen_;
    return true;
  }

 private:
  FileStamp taken_, seen_;
  std::uint64_t seenAtMs_ = 0, nextMs_ = 0;
};

}  // namespace bridge
