// Cost of composing and submitting each handset screen, of one image
// transfer, of converting the standby logo, and of one idle UI loop pass.
//
// Every character goes through the rasteriser on every redraw, so a screen's
// cost is mostly its character count times the rasteriser's cost; the pattern
// glyphs show the composition's own share, FreeType the cost with a real font,
// and "freetype+cache" the same font behind the glyph cache (warm: the
// benchmark's first redraw fills it). Before timing a cached screen, its
// picture is composed without the cache, with a cold cache and with a warm
// one; the three must agree byte for byte or the benchmark fails.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "bench/bench_world.h"
#include "core/text.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "handset/protocol.h"
#include "handset/screens.h"
#include "platform/glyph_cache.h"
#include "skype/skype_state.h"
#include "tests/native/doubles.h"
#include "ui/ui_loop.h"
#include "ui/ui_state.h"
#include "platform/native/freetype_glyphs.h"

namespace tl {
namespace {

void Populate(test::TestPlatform& p) {
  p.clock.Set(2026, 12, 17, 9, 41, 5);
  bench::PopulateWorld(p.clock.Now(), [&](const std::u16string& path, std::vector<unsigned char> bytes) {
    p.files.Put(path, std::move(bytes));
  });
}

struct Backend {
  std::string name;
  IGlyphRasteriser* glyphs;  // what the screens draw with
  IGlyphRasteriser* plain;   // the same font without a cache (null: not cached)
  GlyphCache* cache;
};

std::vector<unsigned char> Compose(IGlyphRasteriser* glyphs, int uiState) {
  Sys.glyphs = glyphs;
  RenderScreen(static_cast<UiStateValue>(uiState));
  return std::vector<unsigned char>(Handset.ImageBuffer, Handset.ImageBuffer + kImageBytes);
}

void RenderOne(benchmark::State& state, Backend b, int uiState) {
  test::TestPlatform p;
  Populate(p);
  if (b.cache) {
    b.cache->Clear();
    std::vector<unsigned char> plain = Compose(b.plain, uiState);
    std::vector<unsigned char> cold = Compose(b.glyphs, uiState);
    std::vector<unsigned char> warm = Compose(b.glyphs, uiState);
    if (plain != cold || plain != warm) {
      state.SkipWithError("the cached picture differs from the uncached one");
      return;
    }
  }
  Sys.glyphs = b.glyphs;
  for (auto _ : state) {
    RenderScreen(static_cast<UiStateValue>(uiState));
    benchmark::DoNotOptimize(Handset.ImageBuffer[0]);
    p.glyphs.calls.clear();
  }
  if (b.cache) {
    state.counters["glyph_misses"] = static_cast<double>(b.cache->misses());
    state.counters["glyph_hits"] = static_cast<double>(b.cache->hits());
    state.counters["cache_bytes"] = static_cast<double>(sizeof(GlyphCache));
  }
}

void ImageTransfer(benchmark::State& state) {
  test::TestPlatform p;
  for (int i = 0; i < kImageBytes; ++i) Display.LcdCanvas[i] = static_cast<unsigned char>(i * 7);
  SubmitImage(Display.LcdCanvas, kImageBytes, 0, 0);
  for (auto _ : state) {
    SendImageTransfer();
    p.handset.reports.clear();
  }
}

void Logo(benchmark::State& state) {
  test::TestPlatform p;
  const int width = 128, height = 64, rowBytes = 384;
  std::vector<unsigned char> bmp(54 + rowBytes * height, 0xFF);
  std::fill(bmp.begin(), bmp.begin() + 54, 0);
  bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[18] = width, bmp[22] = height;
  for (std::size_t i = 54; i < bmp.size(); i += 7) bmp[i] = 0;
  p.files.Put(u"logo.bmp", bmp);
  TextCopy(Display.LogoPath, u"logo.bmp");
  for (auto _ : state) UploadLogo();
  if (!Handset.ImagePending) state.SkipWithError("the logo was not converted");
  int dark = 0;
  for (unsigned char b : Display.LcdCanvas) dark += __builtin_popcount(b);
  state.counters["dark_pixels"] = dark;
}

// One pass of the UI loop with nothing to do (idle screen shown, contacts
// loaded, nothing pending), the 3 ms sleep taken in virtual time: the CPU
// work the loop adds on top of its timer wake-ups.
void IdlePass(benchmark::State& state) {
  test::TestPlatform p;
  Populate(p);
  bench::QuietLoop(UI_IDLE);
  Ui.ActivityTimer = 5;  // backlight already off, standby not yet due
  bench::SettleLoop();
  p.skype.Take();
  std::size_t reports = p.handset.reports.size();
  for (auto _ : state) {
    // Stay inside one second, so that every pass is an idle one.
    p.clock.epochMs -= 3;
    UiLoopPass();
  }
  if (p.handset.reports.size() != reports || !p.skype.Take().empty())
    state.SkipWithError("the idle pass did work");
}

}  // namespace
}  // namespace tl

int main(int argc, char** argv) {
  using namespace tl;
  static test::PatternGlyphs pattern;
  std::vector<Backend> backends = {{"pattern", &pattern, nullptr, nullptr}};
  static std::unique_ptr<FreeTypeGlyphs> freetype = FreeTypeGlyphs::Open();
  static std::unique_ptr<GlyphCache> cache;
  if (freetype) {
    cache = std::make_unique<GlyphCache>(freetype.get());
    backends.push_back({"freetype", freetype.get(), nullptr, nullptr});
    backends.push_back({"freetype+cache", cache.get(), freetype.get(), cache.get()});
  }
  for (const Backend& b : backends) {
    for (int s : bench::WorldStates()) {
      std::string name = "RenderScreen/" + b.name + "/" + UiStateName(s);
      benchmark::RegisterBenchmark(name.c_str(), RenderOne, b, s);
    }
  }
  benchmark::RegisterBenchmark("SendImageTransfer", ImageTransfer);
  benchmark::RegisterBenchmark("UploadLogo", Logo);
  benchmark::RegisterBenchmark("UiLoopPass/idle", IdlePass);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
