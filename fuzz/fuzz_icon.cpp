// Icon files of the logo folder: any bytes (short, long, empty) for any kind.
#include "app/shared_state.h"
#include "fuzz/fuzz_common.h"
#include "handset/canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& platform = tl::fuzz::Platform();
  if (size < 3) return 0;
  int kind = data[0] % 30, page = data[1] % 8, column = data[2];
  tl::TextCopy(tl::App.ProgramFolder, u"C:\\T");
  platform.files.Put(u"C:\\T\\logo\\" + std::u16string(tl::IconFileName(kind)),
                     std::vector<unsigned char>(data + 3, data + size));
  tl::DrawIcon(kind, page, column);
  return 0;
}
