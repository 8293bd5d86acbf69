// Keeping baresip within reach: the pause before the next connection
// attempt (or the next start of a baresip the bridge runs itself), growing
// while baresip stays away, and the command line that starts it.
#pragma once

#include <cstdint>
#include <string>

namespace bridge {

class Backoff {
 public:
  Backoff(std::uint32_t firstMs, std::uint32_t maxMs) : first_(firstMs), max_(maxMs), next_(firstMs) {}
  // The pause before the next attempt; each failure doubles it up to the cap.
  std::uint32_t Next() {
    std::uint32_t now = next_;
    next_ = next_ >= max_ / 2 ? max_ : next_ * 2;
    return now;
  }
  void Reset() { next_ = first_; }

 private:
  std::uint32_t first_, max_, next_;
};

// The command line of a baresip the bridge starts: its path quoted, and
// "-f <config folder>" when one is set. Quotes in either are refused
// (empty result): they could not be passed whole.
std::string BaresipCommandLine(const std::string& path, const std::string& configFolder);

}  // namespace bridge
