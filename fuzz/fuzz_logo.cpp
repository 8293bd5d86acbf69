// Standby logo files: any bytes as the BMP behind LogoPath.
#include "fuzz/fuzz_common.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& platform = tl::fuzz::Platform();
  platform.files.Put(u"C:\\logo.bmp", std::vector<unsigned char>(data, data + size));
  tl::TextCopy(tl::Display.LogoPath, u"C:\\logo.bmp");
  tl::UploadLogo();
  return 0;
}
