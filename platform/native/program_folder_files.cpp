/*
 * Serves paths under kProgramFolder from the directory root_, turning the remainder into a UTF-8
 * path with forward slashes.
 */
#include "platform/native/program_folder_files.h"

#include <cstdio>

#include "core/text.h"

namespace tl {

bool ProgramFolderFiles::ReadFile(const std::u16string& path, std::vector<unsigned char>* out,
                                  std::size_t maxBytes) {
  const std::u16string prefix = std::u16string(kProgramFolder) + u"\\";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  std::string relative = Utf16ToUtf8(path.substr(prefix.size()));
  for (char& c : relative)
    if (c == '\\') c = '/';
  std::FILE* f = std::fopen((root_ + "/" + relative).c_str(), "rb");
  if (!f) return false;
  // A refused path or failed open leaves *out untouched; a file longer than maxBytes is cut there
  // and still returns true.
  out->clear();
  int c;
  while (out->size() < maxBytes && (c = std::fgetc(f)) != EOF) out->push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return true;
}

}  // namespace tl
