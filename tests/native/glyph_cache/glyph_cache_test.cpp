// The glyph cache in front of a rasteriser: the same 32 bytes as the
// rasteriser for every input, repeats answered from memory, inputs told apart
// by every character and by their count, failed drawings not kept, and a
// bounded table that stays right when it overflows.
#include "platform/glyph_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace tl {
namespace {

using Rows = std::array<unsigned char, 32>;

// A pure stand-in for the font: the picture is a function of the characters
// and their count; `failing` calls answer blank paper, as a failed GDI draw.
class FakeFont : public IGlyphRasteriser {
 public:
  int calls = 0;
  int failing = 0;
  std::size_t inkChars = 4;  // how many leading characters leave ink
  void Render(const char16_t* text, std::size_t count, unsigned char rows[32]) override {
    ++calls;
    std::memset(rows, 0xFF, 32);
    if (failing > 0) {
      --failing;
      return;
    }
    if (!text) return;
    std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count && i < inkChars; ++i) {
      if (text[i] == u' ') continue;  // a space draws no ink
      h = (h ^ text[i]) * 16777619u;
      for (int b = 0; b < 32; ++b) rows[b] ^= static_cast<unsigned char>((h >> (b % 24)) + i * 31 + b);
    }
  }
  static Rows Expected(const std::u16string& s, std::size_t count) {
    FakeFont f;
    Rows r;
    f.Render(s.c_str(), count, r.data());
    return r;
  }
};

Rows Draw(IGlyphRasteriser& g, const std::u16string& s, std::size_t count) {
  Rows r;
  r.fill(0xAA);
  g.Render(s.c_str(), count, r.data());
  return r;
}

TEST(GlyphCache, AnswersRepeatsFromMemoryWithTheRasterisersBytes) {
  FakeFont font;
  GlyphCache cache(&font);
  const std::vector<std::u16string> texts = {u"AB  ", u"  17", u"\u738B\u4E94  ", u"0123", u"    "};
  for (int round = 0; round < 3; ++round) {
    for (const auto& t : texts) EXPECT_EQ(Draw(cache, t, 4), FakeFont::Expected(t, 4)) << round;
  }
  EXPECT_EQ(font.calls, static_cast<int>(texts.size()));
  EXPECT_EQ(cache.misses(), texts.size());
  EXPECT_EQ(cache.hits(), 2 * texts.size());
}

TEST(GlyphCache, TellsInputsApartByEveryCharacterAndByCount) {
  FakeFont font;
  GlyphCache cache(&font);
  // Inputs that differ only in one position, or only in how many characters
  // are taken from the same text.
  struct Case {
    std::u16string text;
    std::size_t count;
  } cases[] = {{u"abcd", 4}, {u"abce", 4}, {u"xbcd", 4}, {u"abcd", 3}, {u"abcd", 2},
               {u"abcd", 1}, {u"abcd", 0}, {u"\u0161bcd", 4}, {u"a\u0100cd", 4}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases)
      EXPECT_EQ(Draw(cache, c.text, c.count), FakeFont::Expected(c.text, c.count)) << round << " " << c.count;
  }
  EXPECT_EQ(font.calls, static_cast<int>(std::size(cases)));
}

TEST(GlyphCache, DoesNotKeepAFailedDrawing) {
  FakeFont font;
  GlyphCache cache(&font);
  font.failing = 1;
  Rows blank;
  blank.fill(0xFF);
  EXPECT_EQ(Draw(cache, u"A   ", 4), blank);                      // what the font answered
  EXPECT_EQ(Draw(cache, u"A   ", 4), FakeFont::Expected(u"A   ", 4));  // asked again, and now kept
  EXPECT_EQ(Draw(cache, u"A   ", 4), FakeFont::Expected(u"A   ", 4));
  EXPECT_EQ(font.calls, 2);
  // Blank paper is the right answer when only spaces reach the cell (the
  // third and fourth characters fall outside it).
  font.inkChars = 2;
  EXPECT_EQ(Draw(cache, u"  17", 4), blank);
  EXPECT_EQ(Draw(cache, u"  17", 4), blank);
  EXPECT_EQ(font.calls, 3);
}

TEST(GlyphCache, PassesThroughWhatItCannotKeyAndWorksWithoutAFont) {
  FakeFont font;
  GlyphCache cache(&font);
  EXPECT_EQ(Draw(cache, u"abcdef", 6), FakeFont::Expected(u"abcdef", 6));
  EXPECT_EQ(Draw(cache, u"abcdef", 6), FakeFont::Expected(u"abcdef", 6));
  EXPECT_EQ(font.calls, 2);
  Rows r;
  r.fill(0);
  cache.Render(nullptr, 0, r.data());
  EXPECT_EQ(font.calls, 3);

  GlyphCache none(nullptr);
  Rows blank;
  blank.fill(0xFF);
  EXPECT_EQ(Draw(none, u"abcd", 4), blank);
}

TEST(GlyphCache, StaysRightWhenTheTableOverflows) {
  FakeFont font;
  GlyphCache cache(&font);
  std::mt19937 random(7);
  std::vector<std::u16string> texts;
  for (std::size_t i = 0; i < 3 * GlyphCache::capacity(); ++i) {
    std::u16string t(4, u' ');
    for (auto& c : t) c = static_cast<char16_t>(0x21 + random() % 0x3000);
    texts.push_back(t);
  }
  std::uint64_t draws = 0;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < texts.size(); i += 1 + round) {
      ASSERT_EQ(Draw(cache, texts[i], 4), FakeFont::Expected(texts[i], 4)) << i;
      ++draws;
    }
  }
  // A small working set inside the big one is answered from memory.
  for (int round = 0; round < 4; ++round)
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(Draw(cache, texts[i], 4), FakeFont::Expected(texts[i], 4));
      ++draws;
    }
  EXPECT_EQ(cache.hits() + cache.misses(), draws);
  EXPECT_EQ(static_cast<std::uint64_t>(font.calls), cache.misses());
  EXPECT_GE(cache.hits(), 150u);

  cache.Clear();
  EXPECT_EQ(Draw(cache, texts[0], 4), FakeFont::Expected(texts[0], 4));
  EXPECT_EQ(cache.misses(), 1u);
}

}  // namespace
}  // namespace tl
