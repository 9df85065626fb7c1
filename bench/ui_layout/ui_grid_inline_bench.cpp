// Grid and inline layout at 1280 x 720: a 1,000-item grid of 10 columns, laid
// out fresh and then again unchanged (which must measure no text), and a
// paragraph of 2,000 words with 200 spans, laid out fresh and broken alone.
// Text is measured with a fixed advance (half the font size per byte) and
// the no-font metrics; the "measures" counter counts measure calls per
// iteration.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "testkit/recording_renderer.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"
#include "ui/layout/ui_inline_context.h"

namespace {

using namespace game;

class CountingRenderer final : public testkit::RecordingRenderer {
 public:
  uint64_t measures = 0;
  CountingRenderer() { logical = {1280, 720}; }
  float measure_text(const char* text, float size, int, float) override {
    ++measures;
    size_t n = 0;
    for (const char* p = text; p && *p; ++p) ++n;
    return 0.5f * size * static_cast<float>(n);
  }
};

void discard(const UiDiagnosticAggregate&, std::string_view, void*) {}

struct QuietDiagnostics {
  QuietDiagnostics() { set_ui_diagnostic_sink(&discard, nullptr); }
  ~QuietDiagnostics() { set_ui_diagnostic_sink(nullptr, nullptr); }
};

// 1,000 cards in 10 equal columns; every card holds a title and a count.
std::string grid_document() {
  std::string html =
      "<html><head><style>"
      "#grid { display: grid; grid-template-columns: repeat(10, 1fr); gap: 8px; padding: 8px; width: 1280px }"
      ".card { padding: 4px; border: 1px solid #334455; display: flex; flex-direction: column }"
      ".count { font-size: 12px }"
      "</style></head><body><div id='grid'>";
  for (int i = 0; i < 1000; ++i)
    html += "<div class='card'><div>Card " + std::to_string(i) + "</div><div class='count'>x" +
            std::to_string(i % 7) + "</div></div>";
  return html + "</div></body></html>";
}

// 2,000 words; every tenth is a bold span, so 200 spans.
std::string paragraph_document() {
  std::string html =
      "<html><head><style>#p { width: 800px; font-size: 14px } b { font-weight: 700 }</style></head>"
      "<body><p id='p'>";
  const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "sleeping", "dog"};
  for (int i = 0; i < 2000; ++i) {
    if (i % 10 == 9) html += "<b>" + std::string(words[i % 10]) + "</b> ";
    else html += std::string(words[i % 10]) + " ";
  }
  return html + "</p></body></html>";
}

UINode* find_by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  for (const auto& c : n.children())
    if (auto* ui = dynamic_cast<UINode*>(c.get()))
      if (UINode* found = find_by_id(*ui, id)) return found;
  return nullptr;
}

// A loaded document's first layout (the load itself is not timed).
void first_layout(benchmark::State& state, const std::string& html) {
  QuietDiagnostics quiet;
  CountingRenderer renderer;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<UIRoot> root = HtmlLoader::load(html, "ui/bench.html", true);
    renderer.measures = 0;
    state.ResumeTiming();
    root->update_layout(renderer);
    benchmark::DoNotOptimize(root->layout_box());
    state.PauseTiming();
    state.counters["measures"] = static_cast<double>(renderer.measures);
    root.reset();
    state.ResumeTiming();
  }
}

void BM_UiGrid1000FirstLayout(benchmark::State& state) { first_layout(state, grid_document()); }
BENCHMARK(BM_UiGrid1000FirstLayout)->Unit(benchmark::kMillisecond);

// The same grid asked to lay out again with nothing changed: the frame's
// layout pass finds nothing dirty, so nothing is laid out or measured.
void BM_UiGrid1000UnchangedRelayout(benchmark::State& state) {
  QuietDiagnostics quiet;
  CountingRenderer renderer;
  std::unique_ptr<UIRoot> root = HtmlLoader::load(grid_document(), "ui/bench.html", true);
  root->update_layout(renderer);
  renderer.measures = 0;
  for (auto _ : state) {
    root->update_layout(renderer);
    benchmark::DoNotOptimize(root->layout_box());
  }
  state.counters["measures"] = static_cast<double>(renderer.measures);
  if (renderer.measures != 0) state.SkipWithError("an unchanged relayout measured text");
}
BENCHMARK(BM_UiGrid1000UnchangedRelayout)->Unit(benchmark::kMicrosecond);

// A relayout forced with nothing in the grid changed, as a change elsewhere
// in the document causes: the grid's measure cache lives for one layout, so
// its items are measured again (their text leaves mostly answer from their
// lines).
void BM_UiGrid1000ForcedRelayout(benchmark::State& state) {
  QuietDiagnostics quiet;
  CountingRenderer renderer;
  std::unique_ptr<UIRoot> root = HtmlLoader::load(grid_document(), "ui/bench.html", true);
  root->update_layout(renderer);
  uint64_t measures = 0;
  for (auto _ : state) {
    renderer.measures = 0;
    root->needs_update = 1;
    root->update_layout(renderer);
    measures += renderer.measures;
    benchmark::DoNotOptimize(root->layout_box());
  }
  state.counters["measures"] = benchmark::Counter(static_cast<double>(measures), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UiGrid1000ForcedRelayout)->Unit(benchmark::kMillisecond);

void BM_UiParagraph2000WordsFirstLayout(benchmark::State& state) { first_layout(state, paragraph_document()); }
BENCHMARK(BM_UiParagraph2000WordsFirstLayout)->Unit(benchmark::kMillisecond);

// Line breaking of the paragraph alone, its layout cache emptied each time.
void BM_UiParagraph2000WordsBreak(benchmark::State& state) {
  QuietDiagnostics quiet;
  CountingRenderer renderer;
  std::unique_ptr<UIRoot> root = HtmlLoader::load(paragraph_document(), "ui/bench.html", true);
  root->update_layout(renderer);
  UINode* p = find_by_id(*root, "p");
  if (p == nullptr || !p->inline_layout_active || !p->inline_layout) {
    state.SkipWithError("the paragraph is not laid out inline");
    return;
  }
  for (auto _ : state) {
    for (auto& e : p->inline_layout->entries) e.valid = 0;
    const InlineLayout& l = layout_inline_content(*p, renderer, 800, true);
    benchmark::DoNotOptimize(l.line_count);
  }
  state.counters["lines"] = static_cast<double>(layout_inline_content(*p, renderer, 800, true).line_count);
}
BENCHMARK(BM_UiParagraph2000WordsBreak)->Unit(benchmark::kMillisecond);

}  // namespace
