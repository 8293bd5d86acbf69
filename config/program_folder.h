// Where the program finds its files (ProgramFolder).
#pragma once

#include <string>

namespace tl {

struct ProgramFolderChoice {
  std::u16string folder;
  // True when the current directory was passed over for the executable's
  // own folder (worth a trace line: the user started a portable copy from
  // somewhere else).
  bool fromExecutable = false;
};

// "TavelinkPath" when it is set (an installed copy). Otherwise the current
// directory, as always -- except when that directory has no TavelinkCFG.ini
// and the executable's own folder has one: a portable copy started from a
// command prompt in another folder would otherwise look for its INI, key
// table, logo and ring tone there and quietly find none.
ProgramFolderChoice ChooseProgramFolder(const std::u16string& tavelinkPath);

}  // namespace tl
