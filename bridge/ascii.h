// ASCII letter case and white space for the bridge's texts: the API's
// words, baresip's listings and the INI file. Letters beyond ASCII are left
// as they are, as the API compares handles.
#pragma once

#include <string>

namespace bridge {

std::string Lower(std::string s);
std::string Upper(std::string s);
bool StartsWithNoCase(const std::string& s, const std::string& head);
// Without leading and trailing spaces, tabs, carriage returns and the
// characters in `extra`.
std::string Trim(const std::string& s, const char* extra = "");

}  // namespace bridge
