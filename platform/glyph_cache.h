// A memo in front of a character rasteriser.
//
// A rasteriser's picture depends only on the characters it is given (one
// process-wide font, one bitmap, fixed colours), yet the screens hand it the
// same few characters over and over: every redraw rasterises each cell of the
// clock, the labels and the padding afresh. GlyphCache remembers the 32 bytes
// produced for each input of up to four characters and answers a repeat from
// memory, so the pictures stay exactly those of the rasteriser behind it.
//
// The table is fixed in size (2-way set associative, 1024 sets): a long run
// with many names keeps its memory bounded and simply rasterises the less
// recent inputs again. A result that is all paper although one of the two
// characters that fall into the cell is not a space is passed on but not
// kept: that is how a rasteriser whose drawing failed answers, and a later
// attempt may succeed.
//
// Not thread-safe; like the rasteriser itself it is used by the UI loop only,
// with StateLock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace tl {

class GlyphCache : public IGlyphRasteriser {
 public:
  // `inner` is not owned and must outlive the cache.
  explicit GlyphCache(IGlyphRasteriser* inner) : inner_(inner) {}

  void Render(const char16_t* text, std::size_t count, unsigned char rows[32]) override {
    if (!inner_) {
      std::memset(rows, 0xFF, 32);
      return;
    }
    // Inputs the memo cannot key are the rasteriser's business alone.
    if (!text || count > kMaxChars) {
      inner_->Render(text, count, rows);
      return;
    }
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < count; ++i) key |= static_cast<std::uint64_t>(text[i]) << (16 * i);
    const std::uint8_t tag = static_cast<std::uint8_t>(count + 1);  // 0 = empty slot
    const std::size_t setIndex = Hash(key, tag);
    Slot* set = &slots_[setIndex * kWays];
    for (int w = 0; w < kWays; ++w) {
      if (set[w].tag == tag && set[w].key == key) {
        std::memcpy(rows, set[w].rows, 32);
        recent_[setIndex] = static_cast<std::uint8_t>(w);
        ++hits_;
        return;
      }
    }
    ++misses_;
    inner_->Render(text, count, rows);
    if (FailedLook(text, count, rows)) return;
    // Replace the way not used last.
    int victim = set[0].tag == 0 ? 0 : set[1].tag == 0 ? 1 : 1 - recent_[setIndex];
    set[victim].key = key;
    set[victim].tag = tag;
    std::memcpy(set[victim].rows, rows, 32);
    recent_[setIndex] = static_cast<std::uint8_t>(victim);
  }

  // Forgets everything kept (for a font change, or a measurement from cold).
  void Clear() {
    for (Slot& s : slots_) s.tag = 0;
    hits_ = misses_ = 0;
  }

  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }
  static constexpr std::size_t capacity() { return kSets * kWays; }

 private:
  static constexpr std::size_t kMaxChars = 4;
  static constexpr std::size_t kSets = 1024;  // a power of two
  static constexpr int kWays = 2;
  static_assert(kSets == 1024, "Hash keeps the top 10 bits");

  struct Slot {
    std::uint64_t key = 0;
    std::uint8_t tag = 0;  // character count + 1; 0 while unused
    unsigned char rows[32] = {};
  };

  static std::size_t Hash(std::uint64_t key, std::uint8_t tag) {
    std::uint64_t h = (key ^ (static_cast<std::uint64_t>(tag) << 61)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 54) & (kSets - 1);  // top 10 bits
  }

  static bool FailedLook(const char16_t* text, std::size_t count, const unsigned char rows[32]) {
    for (int i = 0; i < 32; ++i)
      if (rows[i] != 0xFF) return false;
    // Only the first two characters can reach the 16-pixel cell.
    for (std::size_t i = 0; i < count && i < 2; ++i)
      if (text[i] != u' ') return true;
    return false;
  }

  IGlyphRasteriser* inner_;
  Slot slots_[kSets * kWays];
  std::uint8_t recent_[kSets] = {};  // the way used last in each set
  std::uint64_t hits_ = 0, misses_ = 0;
};

}  // namespace tl
