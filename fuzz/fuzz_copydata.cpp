// Raw WM_COPYDATA records through the receive path the product uses: any
// bytes, with cbData larger, equal or smaller than the text, with or without a
// zero byte, invalid UTF-8, over 10,000 bytes; handled at once (StateLock
// free) or through the deferral queue (StateLock taken elsewhere), including
// floods past the queue's bounds, strangers' records, and records that a
// synchronous Skype sends while the queue is being parsed.
//
// First byte: bits chosen as (b % 3) how cbData relates to each record's
// bytes, ((b / 3) % 4) the path:
//   0  one record, handled at once (HandleCopyData);
//   1  the rest split at 0xFE into records, each deferred, then the queue
//      parsed (a record beginning with 0xFD comes from a stranger window);
//   2  as 1 but the queue is left as it is: it carries over to the next
//      inputs (parsed once it is full), as records pile up while a UI pass or
//      a key handler holds the lock;
//   3  a flood: the second byte times 8 copies of the rest, deferred, then
//      parsed;
// and (b / 12) % 2: while the queue is parsed, every command the parser
// sends is answered by one more deferred record (a synchronous Skype).
#include <vector>

#include "app/shared_state.h"
#include "fuzz/fuzz_common.h"
#include "skype/skype_state.h"
#include "skype/transport.h"

namespace {

constexpr tl::WindowHandle kSkype = 0x1234, kStranger = 0x4321;

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// The queue's own invariants: within its bounds, its byte count exact, every
// record no longer than the receive path can use.
void CheckQueue() {
  const auto& q = tl::Deferral;
  Require(q.records.size() <= tl::kDeferredRecords);
  Require(q.bytes <= tl::kDeferredBytes);
  std::size_t sum = 0;
  for (const auto& r : q.records) {
    Require(r.bytes.size() <= tl::kReceiveBytes);
    Require(r.sender == kSkype);
    sum += r.bytes.size();
  }
  Require(sum == q.bytes);
}

struct Record {
  std::vector<std::uint8_t> bytes;
  std::uint32_t cb;
  tl::WindowHandle sender;
};

Record MakeRecord(const std::uint8_t* data, std::size_t size, int mode) {
  Record r;
  r.sender = kSkype;
  if (size && data[0] == 0xFD) r.sender = kStranger, ++data, --size;
  r.bytes.assign(data, data + size);
  r.cb = static_cast<std::uint32_t>(r.bytes.size());
  switch (mode) {
    case 0: break;                                  // exactly the bytes given
    case 1: if (r.cb) r.cb = r.cb / 2; break;       // cbData smaller than the text
    case 2: r.bytes.push_back(0); r.cb = static_cast<std::uint32_t>(r.bytes.size()); break;  // terminated
  }
  return r;
}

void Drain() {
  tl::StateGuard guard(tl::StateLock);
  if (tl::BeginDeferral()) tl::DrainDeferred();
  Require(tl::Deferral.records.empty() && tl::Deferral.bytes == 0 && !tl::Deferral.active);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& platform = tl::fuzz::Platform();
  if (size == 0) return 0;
  tl::Api.SkypeWindow = kSkype;
  const int mode = data[0] % 3;
  const int path = (data[0] / 3) % 4;
  const bool syncPeer = (data[0] / 12) % 2;
  platform.skype.onSend = nullptr;
  if (syncPeer) {
    platform.skype.onSend = [](const std::string&) {
      static const char reply[] = "USERSTATUS ONLINE";
      if (tl::Deferral.active) tl::DeferCopyData(kSkype, reply, sizeof reply);
    };
  }

  if (path == 0) {
    Record r = MakeRecord(data + 1, size - 1, mode);
    tl::StateGuard guard(tl::StateLock);
    tl::HandleCopyData(r.sender, r.bytes.empty() ? nullptr : r.bytes.data(), r.cb);
  } else if (path == 1 || path == 2) {
    const std::uint8_t* p = data + 1;
    const std::uint8_t* end = data + size;
    while (p <= end) {
      const std::uint8_t* q = p;
      while (q < end && *q != 0xFE) ++q;
      Record r = MakeRecord(p, static_cast<std::size_t>(q - p), mode);
      std::intptr_t result = tl::DeferCopyData(r.sender, r.bytes.empty() ? nullptr : r.bytes.data(), r.cb);
      Require(result == 0 || result == 1);
      Require(r.sender == kSkype || result == 0);
      CheckQueue();
      p = q + 1;
    }
    if (path == 1 || tl::Deferral.records.size() >= tl::kDeferredRecords) Drain();
  } else {
    const std::size_t copies = size > 1 ? static_cast<std::size_t>(data[1]) * 8 : 1;
    Record r = MakeRecord(size > 2 ? data + 2 : data, size > 2 ? size - 2 : 0, mode);
    for (std::size_t i = 0; i < copies; ++i) {
      std::size_t before = tl::Deferral.records.size();
      std::intptr_t result = tl::DeferCopyData(r.sender, r.bytes.empty() ? nullptr : r.bytes.data(), r.cb);
      // Refused exactly when the record is a stranger's or does not fit.
      Require((result == 1) == (tl::Deferral.records.size() == before + 1));
    }
    CheckQueue();
    Drain();
  }
  CheckQueue();
  platform.skype.onSend = nullptr;
  tl::fuzz::CheckModelInvariants();
  return 0;
}
