/*
 * Cuts a client's counted bytes down to a string with a bounded zero search, so no terminator is
 * needed.
 */
#include "peer/api_front.h"

#include <cstring>

namespace peer {

std::string RecordText(const char* bytes, std::size_t size) {
  if (bytes == nullptr) return "";
  if (size > kMaxCommandBytes) size = kMaxCommandBytes;
  const void* zero = std::memchr(bytes, 0, size);
  return std::string(bytes, zero ? static_cast<const char*>(zero) - bytes : size);
}

}  // namespace peer
