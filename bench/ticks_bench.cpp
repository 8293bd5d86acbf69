// The handset's pace under Windows timers, in virtual time: the real UI loop,
// parser and renderer on the test doubles, with the clock double sleeping to
// a system timer tick (test::TickClock): 15.625 ms, Windows' default when a
// process asks for nothing; 1 ms, the period the Windows clock asks for; and
// exact (tick 0), as under Wine and with a high-resolution waitable timer.
// The second argument is the CPU time of a pass's own work in microseconds
// (0: none, as in the other virtual-time benchmarks; 50: about what an idle
// pass costs under Wine), which moves the next sleep off the tick.
//
//   ContactLoading    500 contacts, "search friends" to ContactsReady
//   KeyToFirstReport  on the contact list, Down and Up pressed alternately
//                     80 to 200 ms apart at random moments, 200 presses: key
//                     to the header of the first picture that differs from
//                     the one shown before the key; reports go out at once
//   PicturesPerSecond on the contact list, the name under the cursor renamed
//                     by Skype on every pass, each report taking 1 ms on the
//                     link (a write to the device's interrupt pipe): pictures
//                     sent a second over 10 s, and the share that were new
//
// Every Skype answer arrives before the loop's next pass and the handset
// acknowledges a picture right after its check report, so the figures are
// the pace the loop and the timers allow, no more. The wall time of an
// iteration is only the CPU cost of the simulation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/loading_world.h"
#include "tests/native/ui/ui_fixture.h"

namespace tl {
namespace {

// The handset library with a link that takes `reportUs` per report, noting
// the time and picture of every image header.
class LinkHandset : public test::RecordingHandsetLibrary {
 public:
  struct Header {
    std::int64_t atUs;
    std::vector<unsigned char> picture;
  };
  test::TickClock* clock = nullptr;
  std::int64_t reportUs = 0;
  std::vector<Header> headers;

  void WriteReport(unsigned char* report16) override {
    if (report16[0] == kReportId && report16[1] == OP_IMAGE_BEGIN)
      headers.push_back({clock->NowUs(), std::vector<unsigned char>(Handset.ImageBuffer,
                                                                    Handset.ImageBuffer + kImageBytes)});
    clock->AdvanceUs(reportUs);
  }
};

struct World {
  test::TestPlatform p;
  test::ScriptedSkype skype;
  test::TickClock clock;
  LinkHandset handset;
  std::int64_t workUs = 0;
  std::int64_t searchUs = -1;  // when the last "search friends" left

  // `tickUs` -1: the tick follows the loop's pace, as the Windows clock's
  // period does: 1 ms while the loop is busy, 15.625 ms from 5 s after.
  World(std::int64_t tickUs, std::int64_t work, int contacts) : workUs(work) {
    clock.followsPeriod = tickUs < 0;
    clock.tickUs = tickUs < 0 ? clock.coarseTickUs : tickUs;
    clock.Set(2026, 12, 18, 10, 20, 0);
    handset.clock = &clock;
    Sys.clock = &clock;
    Sys.handset = &handset;
    bench::SeedLoadingWorld(p, skype, contacts);
    p.skype.onSend = [this](const std::string& text) {
      if (text == "search friends") searchUs = clock.NowUs();
      skype.OnCommand(text);
    };
    clock.onSleep = [this](unsigned ms) {
      if (ms == 3 || ms == 500) skype.Deliver();
    };
    LoadKeyTable();
    Api.SkypeWindow = 0x5C0;
    UiLoopStart();
  }

  // One pass, its own work, then the handset's acknowledgements.
  void Pass() {
    UiLoopPass();
    clock.AdvanceUs(workUs);
    StateGuard g(StateLock);
    while (Handset.ImageAwaitingAck || Handset.KeyToneAwaitingAck || Handset.MuteAwaitingAck ||
           Handset.SpeakerAwaitingAck || Handset.ContrastAwaitingAck)
      HandleAck();
  }

  bool Loaded(int count) {
    StateGuard g(StateLock);
    return Model.ContactsReady == 1 && Model.ContactCount == count;
  }

  // Start-up to the contact list, loaded and on screen.
  bool ToContactList(int count) {
    for (long guard = 0; guard < 200000 && !(Loaded(count) && Ui.UiState == UI_IDLE); ++guard) Pass();
    if (!Loaded(count)) return false;
    Key(test::RK_DOWN);
    for (int i = 0; i < 50; ++i) Pass();
    return Ui.UiState == UI_CONTACTS;
  }

  // Nothing due for long enough that the period has been given back (the
  // tick is the system's default again when it follows the loop).
  bool GoIdle() {
    for (long guard = 0; guard < 100000; ++guard) {
      bool idle;
      {
        StateGuard g(StateLock);
        idle = NothingDue();
      }
      if (idle && !clock.FinePeriodHeld() && clock.NowUs() - lastBusyUs > 6000000) return true;
      if (!idle) lastBusyUs = clock.NowUs();
      Pass();
    }
    return false;
  }
  std::int64_t lastBusyUs = 0;

  void Key(int code) {
    StateGuard g(StateLock);
    HandleKey(code);
  }
};

void TimerLabels(benchmark::State& state) {
  state.counters["tick_us"] = static_cast<double>(state.range(0));
  state.counters["work_us"] = static_cast<double>(state.range(1));
  state.counters["from_idle"] = static_cast<double>(state.range(2));
}

void ContactLoading(benchmark::State& state) {
  constexpr int kCount = 500;
  double seconds = 0, passes = 0;
  for (auto _ : state) {
    World w(state.range(0), state.range(1), kCount);
    long n = 0;
    std::int64_t lastSearch = -1;
    if (state.range(2)) {
      // Loaded once, then idle; Skype's link comes back (a network
      // reconnect), which loads the list again.
      for (long guard = 0; guard < 400000 && !w.Loaded(kCount); ++guard) w.Pass();
      if (!w.GoIdle()) {
        state.SkipWithError("the loop did not go idle");
        return;
      }
      w.searchUs = -1;
      bool said = false;
      w.clock.onSleep = [&](unsigned ms) {
        if (ms != 3 && ms != 500) return;
        if (!said) w.skype.Say("CONNSTATUS ONLINE");
        said = true;
        w.skype.Deliver();
      };
      for (long guard = 0; guard < 400000 && w.Loaded(kCount); ++guard) w.Pass();
    }
    for (long guard = 0; guard < 400000 && !w.Loaded(kCount); ++guard) {
      w.Pass();
      if (w.searchUs != lastSearch) lastSearch = w.searchUs, n = 0;
      ++n;
    }
    if (!w.Loaded(kCount) || w.searchUs < 0) {
      state.SkipWithError("the list did not load");
      return;
    }
    seconds = static_cast<double>(w.clock.NowUs() - w.searchUs) / 1e6;
    passes = static_cast<double>(n);
  }
  TimerLabels(state);
  state.counters["virtual_s"] = seconds;
  state.counters["passes"] = passes;
  state.counters["ms_per_pass"] = seconds * 1000 / passes;
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void KeyToFirstReport(benchmark::State& state) {
  constexpr int kPresses = 200;
  std::vector<double> latencies;
  for (auto _ : state) {
    World w(state.range(0), state.range(1), 12);
    if (!w.ToContactList(12)) {
      state.SkipWithError("the contact list did not open");
      return;
    }
    latencies.clear();
    // From idle the presses come 15 to 17 s apart, past the backlight's 8 s
    // and the period's 5 s after it, so each finds the loop waiting.
    const bool fromIdle = state.range(2) != 0;
    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::int64_t> gap(fromIdle ? 15000000 : 80000, fromIdle ? 17000000 : 200000);
    std::int64_t keyAt = w.clock.NowUs() + gap(random);
    std::int64_t from = 0;  // what the latency is counted from
    int pressed = 0;
    std::size_t before = 0;  // headers sent before the key
    std::vector<unsigned char> shown;
    bool waiting = false;
    // A key is handled by the frame's thread as soon as it comes; it can
    // only take the lock while the loop sleeps, so the first pass that
    // wakes after it sees it.
    w.clock.onSleep = [&](unsigned ms) {
      if (ms != 3 && ms != 500) return;
      w.skype.Deliver();
      if (waiting || pressed == kPresses || w.clock.NowUs() < keyAt) return;
      before = w.handset.headers.size();
      shown = before ? w.handset.headers.back().picture : std::vector<unsigned char>();
      // A waiting loop is woken at once by the key; the model sees the
      // key only at the end of the wait's 3 ms slice, so it is counted from
      // there. A sleeping loop sees it after its sleep: counted from the key.
      from = fromIdle ? w.clock.NowUs() : keyAt;
      w.Key(pressed % 2 ? test::RK_UP : test::RK_DOWN);
      ++pressed;
      waiting = true;
    };
    for (long guard = 0; guard < 2000000 && (pressed < kPresses || waiting); ++guard) {
      w.Pass();
      if (!waiting) continue;
      for (std::size_t i = before; i < w.handset.headers.size(); ++i)
        if (w.handset.headers[i].picture != shown) {
          latencies.push_back(static_cast<double>(w.handset.headers[i].atUs - from) / 1000.0);
          waiting = false;
          keyAt = w.clock.NowUs() + gap(random);
          break;
        }
    }
    if (static_cast<int>(latencies.size()) != kPresses) {
      state.SkipWithError("a key did not reach the screen");
      return;
    }
  }
  TimerLabels(state);
  state.counters["p5_ms"] = Percentile(latencies, 0.05);
  state.counters["median_ms"] = Percentile(latencies, 0.5);
  state.counters["p95_ms"] = Percentile(latencies, 0.95);
  state.counters["max_ms"] = Percentile(latencies, 1.0);
}

void PicturesPerSecond(benchmark::State& state) {
  constexpr std::int64_t kFillUs = 1000000, kMeasureUs = 10000000;
  double sent = 0, fresh = 0, gapMs = 0;
  for (auto _ : state) {
    World w(state.range(0), state.range(1), 12);
    if (!w.ToContactList(12)) {
      state.SkipWithError("the contact list did not open");
      return;
    }
    w.handset.reportUs = 1000;
    int rename = 0;
    w.clock.onSleep = [&](unsigned ms) {
      if (ms != 3 && ms != 500) return;
      // A rename of the contact under the cursor is always on its way.
      std::string handle;
      {
        StateGuard g(StateLock);
        handle = Utf16ToUtf8(Model.ContactHandle[Model.ContactCursor]);
      }
      char name[16];
      std::snprintf(name, sizeof name, "A %06d", ++rename);
      w.skype.Say("USER " + handle + " FULLNAME " + name);
      w.skype.Deliver();
    };
    std::int64_t from = w.clock.NowUs() + kFillUs, to = from + kMeasureUs;
    while (w.clock.NowUs() < to) w.Pass();
    long n = 0, news = 0;
    const std::vector<unsigned char>* last = nullptr;
    std::int64_t first = -1, final = -1;
    for (const auto& h : w.handset.headers) {
      if (h.atUs >= from && h.atUs < to) {
        ++n;
        if (!last || *last != h.picture) ++news;
        if (first < 0) first = h.atUs;
        final = h.atUs;
      }
      last = &h.picture;
    }
    sent = static_cast<double>(n) * 1e6 / kMeasureUs;
    fresh = static_cast<double>(news) * 1e6 / kMeasureUs;
    gapMs = n > 1 ? static_cast<double>(final - first) / 1000.0 / static_cast<double>(n - 1) : 0;
  }
  TimerLabels(state);
  state.counters["sent_per_s"] = sent;
  state.counters["new_per_s"] = fresh;
  state.counters["header_to_header_ms"] = gapMs;
  state.counters["of_link_limit"] = sent / (1000.0 / 66.0);
}

void TimerModels(benchmark::internal::Benchmark* b) {
  for (std::int64_t work : {0, 50})
    for (std::int64_t tick : {0, 1000, 15625}) b->Args({tick, work, 0});
  b->ArgNames({"tick_us", "work_us", "from_idle"})->Unit(benchmark::kMillisecond)->Iterations(1);
}

// Started from an idle loop whose period has been given back: the tick
// follows the loop (-1), against exact sleeps from idle.
void FromIdleModels(benchmark::internal::Benchmark* b) {
  for (std::int64_t work : {0, 50})
    for (std::int64_t tick : {0, -1}) b->Args({tick, work, 1});
  b->ArgNames({"tick_us", "work_us", "from_idle"})->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(ContactLoading)->Apply(TimerModels)->Apply(FromIdleModels);
BENCHMARK(KeyToFirstReport)->Apply(TimerModels)->Apply(FromIdleModels);
BENCHMARK(PicturesPerSecond)->Apply(TimerModels);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
