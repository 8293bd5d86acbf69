// An installed copy puts back, at start, the entries an old all-users
// uninstaller deletes by name: 1.4.1's, left beside the per-user install,
// deletes "TavelinkPath" and the Run value "Tavelink" and resets "Autorun"
// to 0 -- the same names this install uses, which cannot change.
#pragma once

#include <string>

namespace tl {

// The program's folder, as the setup spelt it, when this copy is the
// per-user install (the setup's Add/Remove entry names the executable's
// folder as "InstallLocation"); empty for a portable copy, which never
// writes these entries.
std::u16string InstalledFolder();

// Before ProgramFolder is chosen, with the "TavelinkPath" just read: an
// installed copy whose "TavelinkPath" is missing writes its own folder
// there and into *tavelinkPath. True when it did.
bool RestoreTavelinkPath(std::u16string* tavelinkPath);

// After ProgramFolder is set: an installed copy whose user chose to start
// with Windows ("AutorunChoice" 1) and whose Run value is gone applies that
// choice again, as the phone page does (the Run value, "Autorun" 1). A
// choice that is off or was never recorded is left alone. True when it did.
bool RestoreAutoRun();

}  // namespace tl
