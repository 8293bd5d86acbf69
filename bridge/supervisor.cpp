#include "bridge/supervisor.h"

namespace bridge {

std::string BaresipCommandLine(const std::string& path, const std::string& configFolder) {
  if (path.empty() || path.find('"') != std::string::npos || configFolder.find('"') != std::string::npos) return "";
  // A folder ending in a backslash would escape the closing quote.
  std::string folder = configFolder;
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  std::string line = "\"" + path + "\"";
  if (!folder.empty()) line += " -f \"" + folder + "\"";
  return line;
}

}  // namespace bridge
