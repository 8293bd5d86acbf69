/*
 * Returns at the first candidate folder that qualifies, so the one-byte INI probes through
 * Sys.files run only when no path was given.
 */
#include "config/program_folder.h"

#include <vector>

#include "config/settings.h"
#include "platform/platform.h"

namespace tl {
namespace {

bool HasIni(const std::u16string& folder) {
  std::vector<unsigned char> bytes;
  return Sys.files->ReadFile(folder + u"\\" + cfg::kIniFileName, &bytes, 1);
}

}  // namespace

ProgramFolderChoice ChooseProgramFolder(const std::u16string& tavelinkPath) {
  if (!tavelinkPath.empty()) return {tavelinkPath, false};
  std::u16string current = Sys.files->CurrentDirectory();
  if (HasIni(current)) return {current, false};
  const std::u16string module = Sys.files->ModulePath();
  const auto slash = module.find_last_of(u"\\/");
  // "\app.exe" has its slash at 0, which would leave an empty folder name, so the current
  // directory stands.
  if (slash == std::u16string::npos || slash == 0) return {current, false};
  std::u16string own = module.substr(0, slash);
  if (own != current && HasIni(own)) return {own, true};
  return {current, false};
}

}  // namespace tl
