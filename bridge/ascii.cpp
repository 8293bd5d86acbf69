/*
 * Changes letter case, compares beginnings and trims white space byte by byte, working on copies
 * so that the caller's string stays as it was.
 */
#include "bridge/ascii.h"

#include <cctype>

namespace bridge {

std::string Lower(std::string s) {
  // std::tolower is undefined for a negative char, so each byte goes through unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWithNoCase(const std::string& s, const std::string& head) {
  return s.size() >= head.size() && Lower(s.substr(0, head.size())) == Lower(head);
}

std::string Trim(const std::string& s, const char* extra) {
  std::string set = std::string(" \t\r") + extra;
  std::size_t b = s.find_first_not_of(set);
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(set);
  return s.substr(b, e - b + 1);
}

}  // namespace bridge
