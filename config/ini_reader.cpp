/*
 * Reads single values from an INI file, through the reader installed in Sys.ini or with the
 * portable IniReader. Both IniReader methods rely on Lookup, which reads, decodes and scans the
 * file anew on each call, so a changed file shows at the next read. Lookup hands back raw trimmed
 * text; number parsing, quote removal and defaults are left to the methods. Sys.ini must be set
 * before the free functions read, and Sys.files before IniReader does.
 */
#include "config/ini_reader.h"

#include <vector>

#include "core/text.h"

namespace tl {

std::u16string IniPath(const char16_t* programFolder) {
  std::u16string path(programFolder, TextLenMax(programFolder, cfg::kProgramFolderChars));
  path += u"\\";
  path += cfg::kIniFileName;
  return path;
}

int IniReadInt(const char16_t* programFolder, const char16_t* section, const char16_t* key, int defaultValue) {
  return Sys.ini->ReadInt(section, key, defaultValue, IniPath(programFolder));
}

std::u16string IniReadString(const char16_t* programFolder, const char16_t* section, const char16_t* key,
                             const char16_t* defaultValue, std::size_t capacity) {
  if (capacity == 0) return std::u16string();
  std::vector<char16_t> buffer(capacity, 0);
  std::size_t n = Sys.ini->ReadString(section, key, defaultValue, buffer.data(), capacity, IniPath(programFolder));
  // One slot belongs to the terminator, so a reported count of capacity or more is cut to capacity
  // - 1.
  return std::u16string(buffer.data(), n < capacity ? n : capacity - 1);
}

// ------------------------------------------------------------ IniReader
namespace {

// No installation file is anywhere near this size; a larger one is read up to
// here and the rest ignored.
constexpr std::size_t kMaxIniBytes = 1 << 20;

// Lines are split at LF only, so CR counts as blank to take it off CR LF endings; U+FEFF counts so
// that a stray byte-order mark does not hide a header.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == 0xFEFF; }

std::u16string Trim(const std::u16string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool EqualsI(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && TextCompareI(a.c_str(), b.c_str()) == 0;
}

// The file as UTF-16: a UTF-16LE byte-order mark, a UTF-8 one, or UTF-8
// without a mark (bytes that are not UTF-8 become U+FFFD, never a crash).
std::u16string Decode(const std::vector<unsigned char>& bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    std::u16string out;
    // Low byte first: 41 00 gives 'A'. An odd last byte has no partner and is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
  }
  std::size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  return Utf8ToUtf16(reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip);
}

// Finds `key` in `section`; true and the raw (trimmed) value when present.
bool Lookup(const std::u16string& path, const std::u16string& section, const std::u16string& key,
            std::u16string* value) {
  std::vector<unsigned char> bytes;
  // A file that cannot be read counts as a missing key, so the callers fall back to their
  // defaults.
  if (!Sys.files->ReadFile(path, &bytes, kMaxIniBytes)) return false;
  std::u16string text = Decode(bytes);
  std::u16string wantSection = Trim(section), wantKey = Trim(key);
  bool inSection = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      std::size_t close = line.find(u']');
      std::u16string name = Trim(line.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
      // Set anew at each header, so a section that appears twice is searched in both places.
      inSection = EqualsI(name, wantSection);
      continue;
    }
    if (!inSection) continue;
    // Without '=', eq is npos and the whole line is the name; a match then counts as present with
    // an empty value.
    std::size_t eq = line.find(u'=');
    std::u16string name = Trim(line.substr(0, eq));
    if (!EqualsI(name, wantKey)) continue;
    *value = eq == std::u16string::npos ? std::u16string() : Trim(line.substr(eq + 1));
    return true;
  }
  return false;
}

// Takes an optional sign, then digits up to the first other character: "-12ms" gives -12, "0x1F"
// gives 31 and "abc" gives 0.
int ParseProfileInt(const std::u16string& s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  // Unsigned, because overflow is defined for it but not for int: "4294967295" comes out as -1.
  std::uint32_t v = 0;
  if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    for (i += 2; i < s.size(); ++i) {
      char16_t c = s[i];
      unsigned d;
      if (c >= u'0' && c <= u'9') d = c - u'0';
      else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
      else break;
      v = v * 16 + d;
    }
  } else {
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) v = v * 10 + (s[i] - u'0');
  }
  // Overflow wraps as the system reader's 32-bit arithmetic does.
  if (negative) v = 0u - v;
  return static_cast<int>(v);
}

}  // namespace

int IniReader::ReadInt(const std::u16string& section, const std::u16string& key, int defaultValue,
                       const std::u16string& path) {
  std::u16string value;
  // A key that is present but empty gives the default here, whereas ReadString returns the empty
  // text.
  if (!Lookup(path, section, key, &value) || value.empty()) return defaultValue;
  return ParseProfileInt(value);
}

std::size_t IniReader::ReadString(const std::u16string& section, const std::u16string& key,
                                  const std::u16string& defaultValue, char16_t* out, std::size_t capacity,
                                  const std::u16string& path) {
  if (capacity == 0 || !out) return 0;
  std::u16string value;
  // Lookup has already trimmed the value, so blanks inside the quotes survive their removal. The
  // default serves only when the key is absent, and its own quotes are kept.
  if (Lookup(path, section, key, &value)) {
    // One pair of matching quotes around the whole value is dropped.
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
  } else {
    value = Trim(defaultValue);
  }
  return TextCopy(out, capacity, value);
}

}  // namespace tl
