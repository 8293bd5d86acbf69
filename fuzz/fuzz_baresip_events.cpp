// baresip's messages as a connected bridge receives them: the input is one
// stream of netstring-framed JSON (responses, events, anything) handed to
// the bridge in one go. The bridge may drop the stream; it must never crash,
// and every line it sends Tavelink must be one line of at most a bounded
// length, with no call left live once baresip is gone.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/bridge.h"

namespace {

struct Sink : bridge::BridgeSink {
  void ToClient(const std::string& line) override {
    if (line.find('\n') != std::string::npos || line.find('\0') != std::string::npos || line.size() > 2048)
      std::abort();
  }
  void ToBaresip(const std::string&) override {}
  void ShowContacts() override {}
  void ContactsChanged() override {}
  void Trace(const std::string& line) override {
    if (line.size() > 4096) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Sink sink;
  bridge::Settings settings;
  settings.domain = "example.org";
  settings.maxFrameBytes = 16 * 1024;
  bridge::Bridge b(settings, &sink);
  b.OnConnected(0);
  b.OnCommand("call alice", 1);
  bool ok = b.OnBytes(reinterpret_cast<const char*>(data), size, 2);
  b.OnCommand("search activecalls", 3);
  b.OnCommand("set call 1 status finished", 4);
  if (!ok) b.OnDisconnected("broken", 5);
  b.OnDisconnected("end", 6);
  for (const auto& c : b.calls())
    if (!c.ended) std::abort();
  return 0;
}
