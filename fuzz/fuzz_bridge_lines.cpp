// The lines Tavelink sends the bridge: each input line is one command to a
// bridge that holds two contacts and has a call of each direction. Every
// answer is one line; the contacts window's selection stays in the list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/baresip_message.h"
#include "bridge/bridge.h"

namespace {

struct Sink : bridge::BridgeSink {
  bridge::Bridge* b = nullptr;
  void ToClient(const std::string& line) override {
    if (line.find('\n') != std::string::npos) std::abort();
  }
  void ToBaresip(const std::string&) override {}
  void ShowContacts() override {}
  void ContactsChanged() override {
    if (b && (b->selected() < -1 || b->selected() >= static_cast<int>(b->contacts().size()))) std::abort();
  }
  void Trace(const std::string&) override {}
};

std::string Frame(const std::string& json) { return std::to_string(json.size()) + ":" + json + ","; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Sink sink;
  bridge::Settings settings;
  settings.domain = "example.org";
  bridge::Bridge b(settings, &sink);
  sink.b = &b;
  b.OnConnected(0);
  std::string boot =
      Frame(R"({"response":true,"ok":true,"data":"\n>  Online Alice <sip:alice@example.org>\n   Offline Bob <sip:bob@10.0.0.2:5070>\n","token":"b1"})") +
      Frame(R"({"event":true,"class":"call","type":"CALL_INCOMING","direction":"incoming","peeruri":"sip:bob@10.0.0.2:5070","id":"in1"})");
  b.OnBytes(boot.data(), boot.size(), 1);
  b.OnCommand("call alice", 2);
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  std::uint64_t now = 10;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? text.size() + 1 : nl + 1;
    b.OnCommand(line, now += 100);
    if (!line.empty()) b.OnTyped(line[0], now);
  }
  return 0;
}
