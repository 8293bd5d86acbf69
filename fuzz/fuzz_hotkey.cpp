// Shortcut texts from the registry (any UTF-16 units), parsed by LoadHotKey.
#include "fuzz/fuzz_common.h"
#include "ui/hotkeys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& platform = tl::fuzz::Platform();
  // The bytes go in untouched, so the text may have an odd length or no terminating zero.
  std::vector<unsigned char> bytes(data, data + size);
  platform.registry.PutDword(tl::test::kProgramKey, u"HotKey1Status", 1);
  platform.registry.PutRaw(tl::test::kProgramKey, u"HotKey1", tl::REG_TYPE_SZ, bytes);
  tl::LoadHotKey(1);
  std::u16string name;
  // Pairs are little-endian, so 0x41 0x00 gives 'A'; an odd last byte is dropped.
  for (std::size_t i = 0; i + 1 < size && name.size() < 64; i += 2)
    name.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  tl::VirtualKeyFromName(name.c_str());
  return 0;
}
