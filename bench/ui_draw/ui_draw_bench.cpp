// One frame of the UI drawing pass at HUD-and-menu scale: a generated
// 2,000-element document (20 sections of 10 cards, each a title and 8
// chips) with backgrounds, borders, rounded corners, shadows, a gradient,
// an overflow clip and a line of text per leaf, laid out once at 1280 x 720
// and then drawn every iteration. The renderer counts the commands it gets,
// so what is timed is the walk and the building of the commands.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "testkit/recording_renderer.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"

namespace {

using namespace game;

class CountingRenderer : public testkit::RecordingRenderer {
 public:
  size_t commands = 0;
  float measure_text(const char* text, float size, int, float) override {
    size_t n = 0;
    for (const char* p = text; p && *p; ++p) ++n;
    return static_cast<float>(n) * 0.5f * size;
  }
  void draw_ui_box(float, float, float, float, const Color&, const UIBoxStyle&, const UITransform&) override {
    ++commands;
  }
  void draw_ui_text(const char*, float, float, float, const Color&, const UITransform&, const UITextStyle&) override {
    ++commands;
  }
  void push_clip_shape(const Rect2&, const std::array<float, 8>&, const UITransform&) override { ++commands; }
  void push_clip_rect(const Rect2&, const UITransform&) override { ++commands; }
  void pop_clip() override { ++commands; }
  void set_ui_canvas_layer(int) override {}
};

const char* kSheet =
    "section { display: flex; flex-direction: row; flex-wrap: wrap; padding: 4px; }"
    "div { width: 120px; padding: 4px; margin: 2px; background-color: #203040; border: 1px solid #405060;"
    " border-radius: 6px; box-shadow: 0 2px 4px rgba(0,0,0,0.5); overflow: hidden; }"
    "div.hot { background-image: linear-gradient(to right, #ff0000, #0000ff); }"
    "p { color: #ffffff; font-size: 12px; }"
    "span { display: inline-block; padding: 1px 3px; background-color: #304050; color: #c0d0e0; }";

std::string make_html() {
  std::string html = std::string("<!doctype html><html><head><style>") + kSheet + "</style></head><body>";
  for (int s = 0; s < 20; ++s) {
    html += "<section>";
    for (int d = 0; d < 10; ++d) {
      html += (d % 3 == 0) ? "<div class=\"hot\">" : "<div>";
      html += "<p>Card " + std::to_string(s * 10 + d) + "</p>";
      for (int k = 0; k < 8; ++k) html += "<span>item</span>";
      html += "</div>";
    }
    html += "</section>";
  }
  return html + "</body></html>";
}

void discard(const UiDiagnosticAggregate&, std::string_view, void*) {}

void BM_UiDrawPass(benchmark::State& state) {
  set_ui_diagnostic_sink(&discard, nullptr);
  std::unique_ptr<UIRoot> root = HtmlLoader::load(make_html(), "ui/bench.html", true);
  if (!root) {
    state.SkipWithError("the document did not load");
    return;
  }
  CountingRenderer r;
  r.logical = {1280, 720};
  r.begin_frame(nullptr);
  root->draw_2d(r);  // the layout, once
  size_t per_frame = 0;
  for (auto _ : state) {
    r.commands = 0;
    root->draw_2d(r);
    per_frame = r.commands;
  }
  set_ui_diagnostic_sink(nullptr, nullptr);
  state.counters["commands"] = static_cast<double>(per_frame);
}
BENCHMARK(BM_UiDrawPass)->Unit(benchmark::kMillisecond);

}  // namespace
