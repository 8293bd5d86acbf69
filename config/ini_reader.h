// TavelinkCFG.ini: what the installation fixes. Read only, through
// Sys.ini (Windows' private-profile reader in the product, IniReader
// natively).
#pragma once

#include <string>

#include "config/settings.h"
#include "platform/platform.h"

namespace tl {

// "%s\TavelinkCFG.ini" from the program folder (ProgramFolder, which the
// callers pass in: the file lies wherever the frame found the program).
std::u16string IniPath(const char16_t* programFolder);
int IniReadInt(const char16_t* programFolder, const char16_t* section, const char16_t* key, int defaultValue);
std::u16string IniReadString(const char16_t* programFolder, const char16_t* section, const char16_t* key,
                             const char16_t* defaultValue, std::size_t capacity = cfg::kSoundDeviceChars + 1);

// A portable reader with the private-profile semantics, over the file system
// interface: sections and keys compared without regard to case, the first
// occurrence wins, surrounding blanks trimmed, one pair of matching quotes
// stripped from strings, integers parsed as GetPrivateProfileIntW does
// (optional sign, decimal digits, or 0x hex; garbage gives 0 after the digits
// read so far).
class IniReader : public IIniReader {
 public:
  int ReadInt(const std::u16string& section, const std::u16string& key, int defaultValue,
              const std::u16string& path) override;
  std::size_t ReadString(const std::u16string& section, const std::u16string& key,
                         const std::u16string& defaultValue, char16_t* out, std::size_t capacity,
                         const std::u16string& path) override;
};

}  // namespace tl
