/*
 * Measures, copies, compares and converts UTF-16 text. Appending and formatting both end in the
 * one TextCopy loop that keeps room for the terminator, so cutting happens in a single place.
 * Formatting runs in UTF-8 first: vsnprintf builds a narrow string, Utf8ToUtf16 decodes it, and
 * the copy cuts the result to the buffer. Limits count 16-bit units, not characters.
 */
#include "core/text.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace tl {

std::size_t TextLen(const char16_t* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

std::size_t TextLenMax(const char16_t* s, std::size_t max) {
  std::size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

void TextClear(char16_t* dst, std::size_t capacity) {
  for (std::size_t i = 0; i < capacity; ++i) dst[i] = 0;
}

std::size_t TextCopy(char16_t* dst, std::size_t capacity, const char16_t* src, std::size_t maxChars) {
  // Without this test the terminator below would be written into a buffer that has no units.
  if (capacity == 0) return 0;
  std::size_t n = 0;
  // One unit stays free for the zero: with capacity 4 and "abcdef", n stops at 3. maxChars is
  // tested before src[n], so an unterminated source is not read beyond that count.
  while (n + 1 < capacity && n < maxChars && src[n]) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = 0;
  return n;
}

std::size_t TextCopy(char16_t* dst, std::size_t capacity, const std::u16string& src) {
  return TextCopy(dst, capacity, src.c_str(), src.size());
}

std::size_t TextAppend(char16_t* dst, std::size_t capacity, const char16_t* src) {
  std::size_t n = TextLenMax(dst, capacity);
  if (n >= capacity) return n;  // not terminated: leave it alone
  // At least one unit is left here. A buffer of 8 holding "abc" passes on 5: four for text and one
  // for the terminator.
  return n + TextCopy(dst + n, capacity - n, src);
}

bool TextEquals(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a, so equal units here mean both
  // strings ended together.
  return *a == *b;
}

bool TextEqualsN(const char16_t* a, const char16_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
    // Both strings ended at this unit; going on would read past their terminators.
    if (!a[i]) return true;
  }
  return true;
}

bool TextStartsWith(const char16_t* s, const char16_t* prefix) {
  while (*prefix) {
    if (*s != *prefix) return false;
    ++s, ++prefix;
  }
  return true;
}

static char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Latin-1 upper-case letters (except the multiplication sign).
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

int TextCompareI(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    char16_t x = FoldCase(*a), y = FoldCase(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

bool TextEqualsI(const char16_t* a, const char16_t* b) { return TextCompareI(a, b) == 0; }

const char16_t* TextFind(const char16_t* s, char16_t c) {
  for (; *s; ++s)
    if (*s == c) return s;
  return nullptr;
}

std::u16string Utf8ToUtf16(const char* s, std::size_t length) {
  std::u16string out;
  // Every input byte yields at most one unit (four bytes give two), so this room is enough.
  out.reserve(length);
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  std::size_t i = 0;
  while (i < length) {
    unsigned c = p[i];
    unsigned cp;
    std::size_t need;
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F, need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F, need = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07, need = 3;
    } else {
      // A stray continuation byte, 0xC0, 0xC1 or a byte above 0xF4 cannot begin a sequence; it
      // alone is replaced.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    std::size_t j = 1;
    bool ok = true;
    for (; j <= need; ++j) {
      if (i + j >= length || (p[i + j] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
      cp = (cp << 6) | (p[i + j] & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    if (ok && ((need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000) || cp > 0x10FFFF ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // The byte that broke the sequence is not skipped but decoded afresh, so a letter after a
      // truncated sequence survives.
      i += j;  // skip the lead byte and the continuation bytes seen so far
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += need + 1;
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& s) { return Utf8ToUtf16(s.data(), s.size()); }

std::string Utf16ToUtf8(const char16_t* s, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    unsigned cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* s) { return Utf16ToUtf8(s, TextLen(s)); }
std::string Utf16ToUtf8(const std::u16string& s) { return Utf16ToUtf8(s.data(), s.size()); }

std::u16string Widen(const char* s) { return Utf8ToUtf16(s, std::strlen(s)); }

std::string FormatStringV(const char* format, va_list args) {
  char small[512];
  va_list copy;
  // vsnprintf uses up the list it is given, so the first pass works on a copy and args stays fresh
  // for the second.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the terminator: 511 bytes still fit, while 512 need the vector of 513.
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return std::string(big.data(), static_cast<std::size_t>(n));
}

std::size_t Format(char16_t* dst, std::size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatStringV(format, args);
  va_end(args);
  std::u16string w = Utf8ToUtf16(s);
  return TextCopy(dst, capacity, w);
}

}  // namespace tl
