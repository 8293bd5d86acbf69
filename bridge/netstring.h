// Netstring framing of baresip's ctrl_tcp stream: "<length>:<payload>,".
//
// The stream comes from another program, so the reader holds at most one
// frame of a bounded length: a longer length, a non-digit where the length
// belongs or a missing ',' makes the stream unusable, and the caller drops
// the connection.
#pragma once

#include <cstddef>
#include <string>

namespace bridge {

// Encodes one payload as a netstring.
std::string Netstring(const std::string& payload);

class NetstringReader {
 public:
  enum class Result { kFrame, kNeedMore, kError };

  explicit NetstringReader(std::size_t maxPayload) : max_(maxPayload) {}

  void Feed(const char* data, std::size_t size) { buffer_.append(data, size); }

  // The next whole frame's payload, kNeedMore until one is complete, or
  // kError (with `error`) once the stream is broken; after an error the
  // reader stays broken until Reset.
  Result Next(std::string* payload, std::string* error);

  void Reset() {
    buffer_.clear();
    broken_.clear();
  }

 private:
  std::size_t max_;
  std::string buffer_;
  std::string broken_;
};

}  // namespace bridge
