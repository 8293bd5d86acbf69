// Cost of composing and submitting each handset screen, of one image
// transfer, and of converting the standby logo.
//
// Every character is rasterised afresh on every redraw, so a screen's cost is
// mostly its character count times the rasteriser's cost; the pattern glyphs
// show the composition's own share, FreeType the cost with a real font.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "core/text.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "handset/protocol.h"
#include "handset/screens.h"
#include "skype/skype_state.h"
#include "tests/native/doubles.h"
#include "ui/ui_state.h"
#ifdef TAVELINK_HAVE_FREETYPE
#include "platform/native/freetype_glyphs.h"
#endif

namespace tl {
namespace {

const std::u16string kFolder = u"C:\\Tavelink";

// A busy picture of the world: a full contact list, two calls, histories.
void Populate(test::TestPlatform& p) {
  TextCopy(App.ProgramFolder, kFolder.c_str());
  for (int kind = 1; kind <= 25; ++kind) {
    std::vector<unsigned char> icon(32);
    for (int i = 0; i < 32; ++i) icon[i] = static_cast<unsigned char>(kind * 11 + i);
    p.files.Put(kFolder + u"\\logo\\" + IconFileName(kind), icon);
  }
  p.clock.Set(2026, 12, 17, 9, 41, 5);
  for (int i = 0; i < 200; ++i) {
    Format(Model.ContactHandle[i], "contact.%03d", i);
    Format(Model.ContactName[i], i % 3 ? "Contact number %d with a long name" : "Friend %d", i);
    Model.ContactStatus[i] = i % 10;
  }
  TextCopy(Model.ContactName[7], u"\u5F20\u4E09\u674E\u56DB\u738B\u4E94\u8D75\u516D\u94B1\u4E03");
  Model.ContactCount = 200;
  Model.ContactCursor = 7;
  Model.OnlineCount = 120;
  TextCopy(Model.CallPartnerName[0], u"Alice Example-Partner");
  TextCopy(Model.CallPartnerName[1], u"Bob");
  TextCopy(Model.CallStatusText[0], u"INPROGRESS");
  TextCopy(Model.CallStatusText[1], u"LOCALHOLD");
  Model.CallStart[0] = p.clock.Now() - 3907;
  Model.CallCount = 2;
  TextCopy(Model.TargetHandle, u"+4420794600001234567890123456789012345678");
  TextCopy(Model.FocusHandle, u"contact.150");
  TextCopy(Model.ShownName, u"Contact number 150");
  for (int i = 0; i < 20; ++i) {
    Format(Model.DialedList[i].Name, "Dialled %d", i);
    TextCopy(Model.DialedList[i].Time, u"08:15 16/12");
    Format(Model.MissedList[i].Name, "Missed %d", i);
    TextCopy(Model.MissedList[i].Time, u"08:15 16/12");
    Model.MissedList[i].MissedUnseen = i < 2;
    Format(Model.ReceivedList[i].Name, "Received %d", i);
    TextCopy(Model.ReceivedList[i].Time, u"08:15 16/12");
  }
  Model.DialedCount = Model.MissedCount = Model.ReceivedCount = 20;
  Model.UserStatus = 1;
  Ui.VolumeLevel = 9;
  App.ContrastLevel = 44;
  App.ContrastLow = 32;
  App.MicOn = 0;
}

struct Backend {
  const char* name;
  IGlyphRasteriser* glyphs;
};

void RenderOne(benchmark::State& state, IGlyphRasteriser* glyphs, int uiState) {
  test::TestPlatform p;
  Populate(p);
  Sys.glyphs = glyphs;
  for (auto _ : state) {
    RenderScreen(uiState);
    benchmark::DoNotOptimize(Handset.ImageBuffer[0]);
    p.glyphs.calls.clear();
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

}  // namespace
}  // namespace tl

int main(int argc, char** argv) {
  using namespace tl;
  static test::PatternGlyphs pattern;
  std::vector<Backend> backends = {{"pattern", &pattern}};
#ifdef TAVELINK_HAVE_FREETYPE
  static std::unique_ptr<FreeTypeGlyphs> freetype = FreeTypeGlyphs::Open();
  if (freetype) backends.push_back({"freetype", freetype.get()});
#endif
  const int states[] = {1, 2, 3, 4, 5, 6, 8, 9, 11, 14, 16, 17, 18, 21, 30};
  for (const Backend& b : backends) {
    for (int s : states) {
      std::string name = std::string("RenderScreen/") + b.name + "/" + UiStateName(s);
      benchmark::RegisterBenchmark(name.c_str(), RenderOne, b.glyphs, s);
    }
  }
  benchmark::RegisterBenchmark("SendImageTransfer", ImageTransfer);
  benchmark::RegisterBenchmark("UploadLogo", Logo);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
