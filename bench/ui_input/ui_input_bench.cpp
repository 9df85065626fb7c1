// Pointer input at HUD-and-menu scale: the generated 2,000-element document
// of the drawing benchmark (20 sections of 10 cards, each a title and 8
// chips), with hover styles on cards and chips and a click handler on every
// chip, laid out once at 1280 x 720. Events go through the scene tree's
// routing as the game delivers them; the script host only counts its calls,
// so what is timed is routing, the hit test, hover restyles, bubbling and
// the handler lookup.
#include <SDL2/SDL_events.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"
#include "ui/input/ui_input.h"

namespace {

using namespace game;

class CountingHost final : public UiScriptHost {
 public:
  size_t calls = 0;
  int script = 0;
  bool ready() const override { return true; }
  const void* load_handler_script(const std::string&) override { return &script; }
  UiHandlerCall call_handler(const void*, const std::string&, const UiHandlerEvent&, std::string&) override {
    ++calls;
    return UiHandlerCall::Called;
  }
};

class MeasuringRenderer : public testkit::RecordingRenderer {
 public:
  float measure_text(const char* text, float size, int, float) override {
    size_t n = 0;
    for (const char* p = text; p && *p; ++p) ++n;
    return static_cast<float>(n) * 0.5f * size;
  }
};

const char* kSheet =
    "section { display: flex; flex-direction: row; flex-wrap: wrap; padding: 4px; }"
    "div { width: 120px; padding: 4px; margin: 2px; background-color: #203040; border: 1px solid #405060;"
    " border-radius: 6px; box-shadow: 0 2px 4px rgba(0,0,0,0.5); overflow: hidden; }"
    "div:hover { background-color: #304860; }"
    "p { color: #ffffff; font-size: 12px; }"
    "span { display: inline-block; padding: 1px 3px; background-color: #304050; color: #c0d0e0; }"
    "span:hover { background-color: #5070a0; color: #ffffff; }";

std::string make_html() {
  std::string html = std::string("<!doctype html><html><head><style>") + kSheet + "</style></head><body>";
  for (int s = 0; s < 20; ++s) {
    html += "<section>";
    for (int d = 0; d < 10; ++d) {
      html += "<div><p>Card " + std::to_string(s * 10 + d) + "</p>";
      for (int k = 0; k < 8; ++k) html += "<span data-on-click=\"menu.luau:chip\">item</span>";
      html += "</div>";
    }
    html += "</section>";
  }
  return html + "</body></html>";
}

void discard(const UiDiagnosticAggregate&, std::string_view, void*) {}

struct Scene {
  SceneTree tree;
  CountingHost host;
  MeasuringRenderer renderer;
  UIRoot* root = nullptr;
  std::vector<std::pair<int, int>> points;

  bool load() {
    set_ui_diagnostic_sink(&discard, nullptr);
    register_ui_input_hooks();
    std::unique_ptr<UIRoot> doc = HtmlLoader::load(make_html(), "ui/bench.html", true);
    if (!doc) return false;
    doc->attach_loader_context(&host, &renderer, nullptr);
    root = static_cast<UIRoot*>(tree.root()->add_child(std::move(doc)));
    renderer.logical = {1280, 720};
    root->update_layout(renderer);
    // A walk over the screen in steps that land on chips, titles, card
    // edges and gaps, so hover changes on most motions.
    for (int y = 5; y < 720; y += 23)
      for (int x = 7; x < 1280; x += 31) points.emplace_back(x, y);
    return true;
  }
  ~Scene() { set_ui_diagnostic_sink(nullptr, nullptr); }
};

SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event button(bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = 1;
  e.button.x = x;
  e.button.y = y;
  return e;
}

void BM_UiPointerMotion(benchmark::State& state) {
  Scene scene;
  if (!scene.load()) {
    state.SkipWithError("the document did not load");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = scene.points[i++ % scene.points.size()];
    scene.tree.dispatch_input(motion(x, y));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UiPointerMotion)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// A press and a release on the same point: the click bubbles from the chip
// (its handler is called) through its card, section and body.
void BM_UiClick(benchmark::State& state) {
  Scene scene;
  if (!scene.load()) {
    state.SkipWithError("the document did not load");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = scene.points[i++ % scene.points.size()];
    scene.tree.dispatch_input(button(true, x, y));
    scene.tree.dispatch_input(button(false, x, y));
  }
  state.counters["handler_calls_per_click"] =
      static_cast<double>(scene.host.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UiClick)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
