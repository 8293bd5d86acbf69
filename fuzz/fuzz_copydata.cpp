// Raw WM_COPYDATA records: any bytes, with cbData larger, equal or smaller than
// the text, with or without a zero byte, invalid UTF-8, over 10,000 bytes.
// The first byte chooses how cbData relates to the bytes given.
#include <vector>

#include "app/shared_state.h"
#include "fuzz/fuzz_common.h"
#include "skype/skype_state.h"
#include "skype/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tl::fuzz::Platform();
  if (size == 0) return 0;
  tl::Api.SkypeWindow = 0x1234;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  std::uint32_t cb = static_cast<std::uint32_t>(bytes.size());
  switch (data[0] % 3) {
    case 0: break;                          // exactly the bytes given
    case 1: if (cb) cb = cb / 2; break;     // cbData smaller than the text
    case 2: bytes.push_back(0); cb = static_cast<std::uint32_t>(bytes.size()); break;  // terminated
  }
  {
    tl::StateGuard guard(tl::StateLock);
    tl::HandleCopyData(0x1234, bytes.empty() ? nullptr : bytes.data(), cb);
  }
  tl::fuzz::CheckModelInvariants();
  return 0;
}
