// The contact list's loading in virtual time, through the real UI loop and
// notification parser, with a Skype peer (tests/native/ui/ui_fixture.h) that
// answers every command before the loop's next pass: the pace the loop itself
// allows. For 10, 100 and 500 contacts it reports the loop passes and the
// virtual time from the "search friends" pass to ContactsReady, and the
// commands sent, re-sends of the paced steps counted. The wall time per
// iteration is the CPU cost of the whole load on the native build.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench/loading_world.h"
#include "tests/native/ui/ui_fixture.h"

namespace tl {
namespace {

struct LoadFigures {
  long passes = 0;               // from the last "search friends" on
  std::int64_t virtualMs = 0;    // from the last "search friends" sent
  std::int64_t sinceFirst = 0;   // from the first one sent
  std::map<std::string, long> commands;
  long total = 0;
};

// One load from a fresh start: attach, go online, run passes until the list
// is ready. The start-up asks for the list twice (the reset's status query
// and the loop's own both find the user online), so the time and the passes
// are counted from the last "search friends", whose answer the list comes
// from, and the commands from the first.
LoadFigures LoadOnce(int count) {
  test::TestPlatform p;
  test::ScriptedSkype skype;
  bench::SeedLoadingWorld(p, skype, count);
  p.clock.Set(2026, 12, 18, 10, 20, 0);
  p.skype.onSend = [&](const std::string& text) { skype.OnCommand(text); };
  p.clock.onSleep = [&](unsigned ms) {
    if (ms == 3 || ms == 500) skype.Deliver();
  };
  LoadKeyTable();
  Api.SkypeWindow = 0x5C0;
  UiLoopStart();

  LoadFigures f;
  bool counting = false;
  std::int64_t start = 0, first = 0;
  for (long guard = 0; guard < 100000; ++guard) {
    std::int64_t before = p.clock.epochMs;
    UiLoopPass();
    {
      StateGuard g(StateLock);
      while (Handset.ImageAwaitingAck || Handset.KeyToneAwaitingAck || Handset.MuteAwaitingAck ||
             Handset.SpeakerAwaitingAck || Handset.ContrastAwaitingAck)
        HandleAck();
    }
    for (const std::string& c : p.skype.Take()) {
      if (c == "search friends") {
        // Sent after the pass's 3 ms sleep and the reload's 100 ms pause.
        start = before + 103;
        if (!counting) first = start;
        counting = true;
        f.passes = 0;
      }
      if (!counting) continue;
      std::string kind = c;
      if (c.rfind("get user ", 0) == 0) kind = "get user ... " + c.substr(c.rfind(' ') + 1);
      ++f.commands[kind];
      ++f.total;
    }
    if (counting) ++f.passes;
    StateGuard g(StateLock);
    if (counting && Model.ContactsReady == 1 && Model.ContactCount == count) {
      // The pass that delivered the last answer is the next one's sleep;
      // the list is ready at the end of this pass's sleep.
      f.virtualMs = p.clock.epochMs - start;
      f.sinceFirst = p.clock.epochMs - first;
      return f;
    }
  }
  return f;
}

void ContactLoading(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  LoadFigures f;
  for (auto _ : state) f = LoadOnce(count);
  if (f.virtualMs == 0) {
    state.SkipWithError("the list did not load");
    return;
  }
  state.counters["passes"] = static_cast<double>(f.passes);
  state.counters["passes_per_contact"] = static_cast<double>(f.passes) / count;
  state.counters["virtual_ms"] = static_cast<double>(f.virtualMs);
  state.counters["virtual_ms_from_first_search"] = static_cast<double>(f.sinceFirst);
  state.counters["pace_ratio"] = static_cast<double>(f.passes) / (2.0 * count + 1);
  state.counters["commands"] = static_cast<double>(f.total);
  state.counters["commands_per_contact"] = static_cast<double>(f.total) / count;
  long resent = 0;
  for (const char* k : {"fullname", "displayname", "onlinestatus"}) {
    long n = f.commands[std::string("get user ... ") + k];
    if (n > count) resent += n - count;
  }
  state.counters["resent_steps"] = static_cast<double>(resent);
  std::string detail;
  for (const auto& [kind, n] : f.commands) detail += (detail.empty() ? "" : ", ") + kind + " " + std::to_string(n);
  state.SetLabel(detail);
}

BENCHMARK(ContactLoading)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
