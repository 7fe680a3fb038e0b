// Laying out and drawing a 400-character Japanese message on an 800 x 200
// canvas with the installed gothic face, in glyphs per second, beside
// FreeType alone loading, rendering and copying the same 400 glyphs.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON
//   ninja -C build/bench text_layout_bench && build/bench/bench/text_layout_bench
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/graphics/display_device.h"
#include "engine/text/text_layout.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/fake/fake_display.h"

namespace {

// Two benchmarks draw the same CP932 message in 16-pixel cells: one through TextLayout on a 32-bit
// display device, the other with a hand-written FreeType loop into a plain pixel array. Both clear
// their picture on every pass and do their setup outside the timed loop, so that the times compare
// like with like. RatioReporter stores the two times by name and prints glyph rates and their
// ratio at the end.
constexpr int kWidth = 800;
constexpr int kHeight = 200;
constexpr int kGlyphs = 400;

// 40 characters of kana, kanji and punctuation, UTF-8.
const char kPhraseUtf8[] =
    "\xE6\x98\xA5\xE3\x81\xAF\xE3\x81\x82\xE3\x81\x91\xE3\x81\xBC\xE3\x81\xAE\xE3\x80\x82"
    "\xE3\x82\x84\xE3\x81\x86\xE3\x82\x84\xE3\x81\x86\xE7\x99\xBD\xE3\x81\x8F\xE3\x81\xAA"
    "\xE3\x82\x8A\xE3\x82\x86\xE3\x81\x8F\xE5\xB1\xB1\xE3\x81\x8E\xE3\x81\xAF\xE3\x80\x81"
    "\xE5\xB0\x91\xE3\x81\x97\xE3\x81\x82\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xA6\xE3\x80\x81"
    "\xE7\xB4\xAB\xE3\x81\xA0\xE3\x81\xA1\xE3\x81\x9F\xE3\x82\x8B\xE9\x9B\xB2\xE3\x81\xAE"
    "\xE7\xB4\xB0\xE3\x81\x8F\xE3\x81\x9F\xE3\x81\xAA\xE3\x81\xB3\xE3\x81\x8D\xE3\x81\x9F"
    "\xE3\x82\x8B\xE3\x80\x82\xE5\xA4\x8F\xE3\x81\xAF\xE5\xA4\x9C";

// The phrase is 47 characters, or 94 bytes in CP932, so nine copies make 846 bytes and the resize
// cuts them to 800. As the characters all take two bytes, the cut cannot split one.
std::string Message() {
  std::string phrase = plat::ToCp932(kPhraseUtf8);
  std::string text;
  while (text.size() < size_t(kGlyphs) * 2) text += phrase;
  text.resize(size_t(kGlyphs) * 2);
  return text;
}

struct Rig {
  plat::fake::FakeDisplay display;
  DisplayDevice32 device;
  TextLayout layout;
  Rig() {
    plat::SetDisplay(&display);
    DisplayDescriptor d;
    d.size = kDisplayDescriptorSize;
    d.width = kWidth;
    d.height = kHeight;
    d.bits_per_pixel = 24;
    device.Init(&d);
    layout.Attach(&device, kWidth, kHeight);
    TextLayoutState s;
    layout.GetDefaultState(&s);
    s.x = 0;
    s.y = 0;
    // Height and gap give a pitch of 18 pixels, the same step the FreeType loop uses between
    // lines.
    s.line_height = 16;
    s.line_gap = 2;  // eleven lines of 49 characters fit
    layout.SetState(&s);
  }
  ~Rig() { plat::SetDisplay(nullptr); }
};

void BM_LayoutAndDraw(benchmark::State& state) {
  Rig rig;
  const std::string text = Message();
  for (auto _ : state) {
    rig.layout.ClearAndDrawAll(text.c_str());
    benchmark::ClobberMemory();
  }
  // The counter takes the glyphs of one iteration; the library multiplies by the iteration count
  // and divides by the time.
  state.counters["glyphs/s"] =
      benchmark::Counter(kGlyphs, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LayoutAndDraw)->Unit(benchmark::kMicrosecond);

// The library alone: every glyph loaded, rendered 1-bit and copied into the
// same kind of picture, laid out as plain cells.
void BM_FreeTypeAlone(benchmark::State& state) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FcInit();
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
  // Both substitutions must be applied to the pattern before FcFontMatch is called.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult r;
  FcPattern* match = FcFontMatch(nullptr, pat, &r);
  FcChar8* file = nullptr;
  // The string belongs to match, so match has to stay alive until the face has been opened.
  FcPatternGetString(match, FC_FILE, 0, &file);
  FT_Face face;
  if (!file || FT_New_Face(lib, reinterpret_cast<const char*>(file), 0, &face) != 0) {
    state.SkipWithError("no IPAGothic");
    return;
  }
  FT_Set_Pixel_Sizes(face, 16, 15);
  std::vector<uint32_t> code_points;
  {
    std::string utf8 = plat::ToUtf8(Message());
    for (size_t i = 0; i < utf8.size();) {
      auto u = reinterpret_cast<const uint8_t*>(utf8.data() + i);
      // Decodes a three-byte UTF-8 sequence, the only kind in the phrase: E6 98 A5 gives 0x6000 |
      // 0x600 | 0x25 = 0x6625. A character of another length would throw the fixed step of 3 out
      // of alignment.
      code_points.push_back((u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu));
      i += 3;
    }
  }
  std::vector<uint32_t> picture(size_t(kWidth) * kHeight);
  for (auto _ : state) {
    std::fill(picture.begin(), picture.end(), 0xFF00FFu);
    int x = 0, y = 0;
    for (uint32_t cp : code_points) {
      // The last cell of a line starts at x = 768, which makes 49 cells. The 400 glyphs therefore
      // take nine lines, the last starting at y = 144.
      if (x + 16 > kWidth - 16) {
        x = 0;
        y += 18;
      }
      // A glyph that fails to load leaves its cell blank, but x still advances, so the rest keep
      // their places.
      if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
        const FT_Bitmap& bm = face->glyph->bitmap;
        // The baseline lies 13 pixels below the top of the cell, and bitmap_top counts upwards
        // from it: a glyph with bitmap_top 12 starts at y + 1.
        int gx = x + face->glyph->bitmap_left, gy = y + 13 - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
          int py = gy + int(row);
          if (py < 0 || py >= kHeight) continue;
          const uint8_t* src = bm.buffer + row * bm.pitch;
          for (unsigned col = 0; col < bm.width; ++col) {
            int px = gx + int(col);
            // Pixels are packed eight to a byte with the leftmost in the highest bit, so column 10
            // is byte 1 shifted right by 5.
            if (px >= 0 && px < kWidth && (src[col >> 3] >> (7 - (col & 7)) & 1))
              picture[size_t(py) * kWidth + px] = 0xFFFFFF;
          }
        }
      }
      x += 16;
    }
    benchmark::DoNotOptimize(picture.data());
  }
  state.counters["glyphs/s"] =
      benchmark::Counter(kGlyphs, benchmark::Counter::kIsIterationInvariantRate);
  FT_Done_Face(face);
  FcPatternDestroy(match);
  FcPatternDestroy(pat);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeAlone)->Unit(benchmark::kMicrosecond);

// Prints each result as usual and, at the end, our time over the reference.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.iterations > 0) ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double ours = ns_["BM_LayoutAndDraw"], ref = ns_["BM_FreeTypeAlone"];
    if (ours > 0 && ref > 0) {
      // The times are in microseconds, hence the 1e6: 200 for 400 glyphs would be 2000000
      // glyphs/s.
      std::printf("layout and draw: %.0f glyphs/s; FreeType alone: %.0f glyphs/s; ratio %.2fx the"
                  " library's time\n",
                  kGlyphs * 1e6 / ours, kGlyphs * 1e6 / ref, ours / ref);
    }
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
