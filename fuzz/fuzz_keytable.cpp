// KeyTable files: any text.
#include "app/shared_state.h"
#include "fuzz/fuzz_common.h"
#include "ui/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& platform = tl::fuzz::Platform();
  tl::TextCopy(tl::App.ProgramFolder, u"C:\\T");
  // Stored before the load, under the folder just set in ProgramFolder; an empty input gives an
  // empty file.
  platform.files.Put(u"C:\\T\\KeyTable", std::vector<unsigned char>(data, data + size));
  tl::LoadKeyTable();
  return 0;
}
