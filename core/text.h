// Fixed-buffer UTF-16 text, the way the whole program holds its texts.
//
// Every text the program keeps lives in a char16_t array of fixed size with a
// terminating zero, as Windows' wide strings do. The helpers below never write
// past the buffer they are given: a source longer than the room left is cut.
// char16_t is used instead of wchar_t so that the same code means the same
// thing on Windows (where wchar_t is 16 bits) and natively (32 bits).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tl {

// Number of units before the first zero.
std::size_t TextLen(const char16_t* s);
// Bounded length: at most `max` units are looked at.
std::size_t TextLenMax(const char16_t* s, std::size_t max);

// Empties `dst` (all `capacity` units zero), as the program's "empty the
// buffer" steps do.
void TextClear(char16_t* dst, std::size_t capacity);
template <std::size_t N> inline void TextClear(char16_t (&dst)[N]) { TextClear(dst, N); }

// Copies at most `maxChars` units of `src` (and never more than capacity - 1)
// and terminates. Returns the number of units copied.
std::size_t TextCopy(char16_t* dst, std::size_t capacity, const char16_t* src,
                     std::size_t maxChars = SIZE_MAX);
template <std::size_t N>
inline std::size_t TextCopy(char16_t (&dst)[N], const char16_t* src, std::size_t maxChars = SIZE_MAX) {
  return TextCopy(dst, N, src, maxChars);
}
std::size_t TextCopy(char16_t* dst, std::size_t capacity, const std::u16string& src);
template <std::size_t N>
inline std::size_t TextCopy(char16_t (&dst)[N], const std::u16string& src) {
  return TextCopy(dst, N, src);
}

// Appends with the same bounds; returns the new length.
std::size_t TextAppend(char16_t* dst, std::size_t capacity, const char16_t* src);
template <std::size_t N> inline std::size_t TextAppend(char16_t (&dst)[N], const char16_t* src) {
  return TextAppend(dst, N, src);
}

// Exact comparisons (case-sensitive).
bool TextEquals(const char16_t* a, const char16_t* b);
// Compares at most `n` units (like wcsncmp == 0).
bool TextEqualsN(const char16_t* a, const char16_t* b, std::size_t n);
// `s` begins with `prefix`, compared over the prefix's length only.
bool TextStartsWith(const char16_t* s, const char16_t* prefix);
// Ordinal case-insensitive ordering: ASCII and Latin-1 letters fold to lower
// case, every other unit compares by its value. Not the order the user sees
// names in (that is the platform's, CompareNames in platform/platform.h).
int TextCompareI(const char16_t* a, const char16_t* b);
bool TextEqualsI(const char16_t* a, const char16_t* b);

// Position of the first `c` in `s`, or nullptr.
const char16_t* TextFind(const char16_t* s, char16_t c);

// UTF-8 <-> UTF-16 as MultiByteToWideChar / WideCharToMultiByte with code page
// 65001 do it: invalid UTF-8 sequences become U+FFFD, unpaired surrogates
// become U+FFFD on the way out.
std::u16string Utf8ToUtf16(const char* s, std::size_t length);
std::u16string Utf8ToUtf16(const std::string& s);
std::string Utf16ToUtf8(const char16_t* s, std::size_t length);
std::string Utf16ToUtf8(const char16_t* s);
std::string Utf16ToUtf8(const std::u16string& s);

// ASCII/UTF-8 literal to UTF-16 (for composing texts from printf output).
std::u16string Widen(const char* s);

// printf-style formatting into a UTF-16 buffer. The format and every %s
// argument are UTF-8 (narrow); use Utf16ToUtf8 for wide arguments. The result
// is cut to the buffer. Returns the length written.
std::size_t Format(char16_t* dst, std::size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
template <std::size_t N, typename... Args>
inline std::size_t Format(char16_t (&dst)[N], const char* format, Args... args) {
  return Format(dst, N, format, args...);
}

// vprintf-style into a std::string (UTF-8).
std::string FormatStringV(const char* format, va_list args);

}  // namespace tl
