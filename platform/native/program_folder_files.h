// A native file system for tools that run the core against the real data
// files: Windows paths under the program folder C:\Tavelink map to a folder on
// disk (the build's data-out folder, say), so icons, the logo and the key table
// are read exactly as the product reads them beside Tavelink.exe.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tl {

class ProgramFolderFiles : public IFileSystem {
 public:
  // The program folder the core is given (App.ProgramFolder).
  static constexpr const char16_t* kProgramFolder = u"C:\\Tavelink";

  explicit ProgramFolderFiles(std::string root) : root_(std::move(root)) {}
  bool ReadFile(const std::u16string& path, std::vector<unsigned char>* out, std::size_t maxBytes) override;
  std::u16string CurrentDirectory() override { return kProgramFolder; }
  std::u16string ModulePath() override { return std::u16string(kProgramFolder) + u"\\Tavelink.exe"; }

 private:
  std::string root_;
};

}  // namespace tl
