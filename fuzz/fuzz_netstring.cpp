// baresip's ctrl_tcp stream as bytes: the netstring reader, fed the input in
// pieces whose sizes the input's first byte chooses, never holds more than
// one bounded frame, and every frame it gives lies inside what was fed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/netstring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::size_t kBound = 4096;
  const std::size_t piece = 1 + data[0] % 64;
  bridge::NetstringReader reader(kBound);
  std::size_t fed = 0, taken = 0;
  for (std::size_t at = 1; at < size; at += piece) {
    std::size_t n = std::min(piece, size - at);
    reader.Feed(reinterpret_cast<const char*>(data + at), n);
    fed += n;
    std::string payload, error;
    while (true) {
      auto r = reader.Next(&payload, &error);
      if (r == bridge::NetstringReader::Result::kFrame) {
        if (payload.size() > kBound) std::abort();
        taken += payload.size() + 3;  // at least one digit, ':' and ','
        if (taken > fed) std::abort();
        continue;
      }
      if (r == bridge::NetstringReader::Result::kError && error.empty()) std::abort();
      break;
    }
  }
  return 0;
}
