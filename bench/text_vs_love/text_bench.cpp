// The width and the wrap of a 2,000-word paragraph at 400 px in DejaVu Sans
// 16 px through FontLibrary::advance (glyphs already baked, as on every frame
// after the first), and 500 cold glyph bakes at source 48, range 16 (what
// the first screen of text costs). LÖVE's side is love/main.lua; run.sh runs
// both.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/font_library.h"
#include "text/text_layout.h"

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string paragraph() {
  const std::vector<uint8_t> b = read_bytes(TAVRIC_TEXT_BENCH_PARAGRAPH);
  return std::string(b.begin(), b.end());
}

struct Measure {
  game::FontLibrary* lib;
  int face;
  float size;
};

float advance(void* context, uint32_t cp) {
  auto* m = static_cast<Measure*>(context);
  return m->lib->advance(m->face, cp, m->size);
}

struct Warm {
  game::FontLibrary lib;
  int face = -1;
  std::string text = paragraph();
  Warm() {
    face = lib.add_face("sans", 400, false, read_bytes(kSans), game::SdfParams{48, 16});
    Measure m{&lib, face, 16.0f};
    game::measure_utf8(text.c_str(), &m, advance);  // bakes every glyph once
  }
};

Warm& warm() {
  static Warm w;
  return w;
}

void BM_ParagraphWidth(benchmark::State& state) {
  Warm& w = warm();
  Measure m{&w.lib, w.face, 16.0f};
  float width = 0.0f;
  for (auto _ : state) {
    width = game::measure_utf8(w.text.c_str(), &m, advance);
    benchmark::DoNotOptimize(width);
  }
  state.counters["width_px"] = width;
}
BENCHMARK(BM_ParagraphWidth)->Unit(benchmark::kMicrosecond);

void BM_ParagraphWrap400(benchmark::State& state) {
  Warm& w = warm();
  Measure m{&w.lib, w.face, 16.0f};
  game::WrappedText out;
  size_t lines = 0;
  for (auto _ : state) {
    game::break_text_lines(out, w.text.c_str(), 400.0f, 20.0f, &m, advance, false);
    lines = out.lines.size();
    benchmark::DoNotOptimize(out.lines.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ParagraphWrap400)->Unit(benchmark::kMicrosecond);

// 500 code points DejaVu Sans draws: Latin, Latin-1 and Extended-A, Greek,
// Cyrillic.
std::vector<uint32_t> cold_code_points() {
  std::vector<uint32_t> cps;
  game::FontLibrary probe;
  const int f = probe.add_face("probe", 400, false, read_bytes(kSans), {});
  for (uint32_t cp = 0x21; cps.size() < 500 && cp < 0x0500; ++cp) {
    if (probe.faces[f].font.find_glyph(cp) != 0) cps.push_back(cp);
  }
  return cps;
}

void BM_ColdGlyphBakes500(benchmark::State& state) {
  const std::vector<uint8_t> bytes = read_bytes(kSans);
  const std::vector<uint32_t> cps = cold_code_points();
  for (auto _ : state) {
    state.PauseTiming();
    game::FontLibrary lib;
    const int f = lib.add_face("sans", 400, false, bytes, game::SdfParams{48, 16});
    state.ResumeTiming();
    for (uint32_t cp : cps) benchmark::DoNotOptimize(lib.bake_glyph(f, cp).page);
  }
  state.counters["glyphs"] = static_cast<double>(cps.size());
  state.counters["per_glyph"] = benchmark::Counter(static_cast<double>(cps.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_ColdGlyphBakes500)->Unit(benchmark::kMillisecond);

}  // namespace
