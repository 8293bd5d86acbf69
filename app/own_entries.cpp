/*
 * Puts the program's own registry entries back when this copy is the installed one.
 * InstalledFolder decides that by comparing the running executable's folder with the recorded
 * install location; an empty answer stops both restores before they write anything.
 * RestoreTavelinkPath writes the folder, while RestoreAutoRun only acts on a recorded choice and
 * leaves the writing to ApplyAutoRun.
 */
#include "app/own_entries.h"

#include <cstdint>

#include "config/registry_key.h"
#include "config/settings.h"
#include "core/text.h"
#include "core/trace.h"
#include "platform/platform.h"
#include "settings/page_logic.h"

namespace tl {
namespace {

// Folder names as the file system compares them: case ignored (ASCII is
// enough for the setup's own spelling of the same path), no trailing slash.
std::u16string FolderKey(std::u16string path) {
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  // "C:/Apps/Tavelink/" and "c:\apps\tavelink" both become "c:\apps\tavelink". The key serves
  // comparison only; the stored spelling is what gets returned and written.
  for (char16_t& c : path) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c == u'/') c = u'\\';
  }
  return path;
}

// Opens nothing that does not exist: a portable copy must leave no keys.
bool ReadExisting(RegRoot root, const std::u16string& path, const std::u16string& name, std::u16string* text) {
  std::uintptr_t handle = 0;
  if (Sys.registry->OpenKeyForRead(root, path, &handle) != 0) return false;
  char16_t buffer[200] = {};
  // The size is in bytes: 398 of the 400, so the last character stays zero and a string stored
  // without its terminator still ends inside the buffer.
  std::uint32_t type = 0, size = sizeof buffer - sizeof buffer[0];
  const long rc = Sys.registry->QueryValue(handle, name, &type, buffer, &size);
  Sys.registry->CloseKey(handle);
  // A value of another type counts as absent, and *text keeps what it held.
  if (rc != 0 || type != REG_TYPE_SZ) return false;
  text->assign(buffer, TextLenMax(buffer, 200));
  return true;
}

}  // namespace

std::u16string InstalledFolder() {
  const std::u16string module = Sys.files->ModulePath();
  const auto slash = module.find_last_of(u"\\/");
  if (slash == std::u16string::npos || slash == 0) return {};
  std::u16string location;
  if (!ReadExisting(RegRoot::CurrentUser, cfg::kUninstallKey, cfg::kValueInstallLocation, &location)) return {};
  if (location.empty() || FolderKey(location) != FolderKey(module.substr(0, slash))) return {};
  // The setup's spelling, which is what it writes as "TavelinkPath".
  while (location.size() > 1 && location.back() == u'\\') location.pop_back();
  return location;
}

bool RestoreTavelinkPath(std::u16string* tavelinkPath) {
  if (!tavelinkPath->empty()) return false;
  const std::u16string own = InstalledFolder();
  // ProgramFolder is an array of this many characters including its terminator, so a folder of
  // exactly that length is already too long.
  if (own.empty() || own.size() >= cfg::kProgramFolderChars) return false;
  CRegistryKey key;
  // The caller's string changes only after the write succeeds, so it never holds a folder that the
  // registry lacks.
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) != 0 || key.WriteString(cfg::kValueTavelinkPath, own) != 0)
    return false;
  *tavelinkPath = own;
  Trace("FRAME: TavelinkPath was missing; restored %s\n", Utf16ToUtf8(own.c_str()).c_str());
  return true;
}

bool RestoreAutoRun() {
  if (InstalledFolder().empty()) return false;
  std::uint32_t choice = 0;
  {
    CRegistryKey key;
    if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) != 0 || key.ReadDword(cfg::kValueAutorunChoice, &choice) != 0 ||
        choice != 1)
      return false;
  }
  std::u16string run;
  // An existing Run string is kept whatever it names, even another folder.
  if (ReadExisting(RegRoot::CurrentUser, cfg::kRunKey, SheetText(IDS_RUN_VALUE), &run)) return false;
  ApplyAutoRun(1);
  Trace("FRAME: the Run value was missing; start with Windows restored\n");
  return true;
}

}  // namespace tl
