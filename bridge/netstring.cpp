/*
 * Wraps payloads as length-prefixed frames and takes them out of a byte stream again. Fed bytes
 * collect in one buffer, and a successful Next removes one frame from its front, so several frames
 * fed together take several calls. A malformed frame empties the buffer and leaves an error text
 * that later calls return before looking at new bytes.
 */
#include "bridge/netstring.h"

namespace bridge {

std::string Netstring(const std::string& payload) {
  return std::to_string(payload.size()) + ":" + payload + ",";
}

NetstringReader::Result NetstringReader::Next(std::string* payload, std::string* error) {
  if (!broken_.empty()) {
    *error = broken_;
    return Result::kError;
  }
  // The length's digits: never more than the bound needs, so that the
  // length cannot overflow.
  const std::size_t maxDigits = std::to_string(max_).size();
  std::size_t length = 0, i = 0;
  for (; i < buffer_.size() && buffer_[i] != ':'; ++i) {
    char c = buffer_[i];
    // A bound of 65536 allows five digits; a sixth stops here before it is added.
    if (c < '0' || c > '9' || i >= maxDigits) {
      broken_ = c < '0' || c > '9' ? "netstring: a length holds a byte that is not a digit"
                                   : "netstring: a length longer than the bound";
      break;
    }
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  if (broken_.empty() && i < buffer_.size()) {
    if (i == 0) broken_ = "netstring: an empty length";
    else if (length > max_) broken_ = "netstring: a length of " + std::to_string(length) + " bytes is over the bound";
  }
  if (!broken_.empty()) {
    buffer_.clear();
    *error = broken_;
    return Result::kError;
  }
  if (i >= buffer_.size()) return Result::kNeedMore;  // the length is not complete yet
  // Index of the closing comma: in "5:hello," i is 1 and end is 7, so eight bytes must have
  // arrived.
  std::size_t end = i + 1 + length;
  if (buffer_.size() <= end) return Result::kNeedMore;
  if (buffer_[end] != ',') {
    broken_ = "netstring: a frame does not end with ','";
    buffer_.clear();
    *error = broken_;
    return Result::kError;
  }
  payload->assign(buffer_, i + 1, length);
  buffer_.erase(0, end + 1);
  return Result::kFrame;
}

}  // namespace bridge
