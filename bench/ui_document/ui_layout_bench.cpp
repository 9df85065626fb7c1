// Laying out the generated 2,000-element document at 1280 px: the first
// layout of a freshly loaded document, and a relayout after one class change
// on one leaf. Text is measured with a fixed advance (half the font size per
// byte) and the no-font metrics, on our side and, with litehtml 0.6 (Debian
// liblitehtml-dev, benchmark only), on litehtml's render of the same text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "testkit/recording_renderer.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"
#include "ui/style/ui_cascade.h"
#include "ui_bench_document.h"

#ifdef TAVRIC_BENCH_LITEHTML
#include <litehtml/litehtml.h>
#endif

namespace {

using namespace game;

// Times layout over the generated page with text widths computed by arithmetic, so no real font
// affects the result. Loading, and where stated the restyle, happens with the clock paused or
// before the loop, leaving update_layout() as the measured call. The renderer and the litehtml
// container use the same viewport and the same advance per byte, which is what makes the two sides
// comparable; a change to one must be made to the other.
constexpr float kWidth = 1280;
constexpr float kHeight = 720;

class FixedMeasureRenderer final : public testkit::RecordingRenderer {
 public:
  // Set in the body because logical is inherited and cannot appear in this class's initializer
  // list.
  FixedMeasureRenderer() { logical = {kWidth, kHeight}; }
  // Null text measures 0, as does empty text. "item" at 14 px is 0.5 * 14 * 4 = 28; a multi-byte
  // UTF-8 character counts once for each byte.
  float measure_text(const char* text, float size, int, float) override {
    size_t n = 0;
    for (const char* p = text; p && *p; ++p) ++n;
    return 0.5f * size * static_cast<float>(n);
  }
};

void discard(const UiDiagnosticAggregate&, std::string_view, void*) {}

// Depth-first search that tests a node before its children and returns the first match, or null
// when the id is absent. The pointer is borrowed from the tree.
UINode* find_by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  // Children that are not UINodes fail the cast and are skipped along with anything beneath them.
  for (const auto& c : n.children())
    if (auto* ui = dynamic_cast<UINode*>(c.get()))
      if (UINode* found = find_by_id(*ui, id)) return found;
  return nullptr;
}

void BM_UiFirstLayout(benchmark::State& state) {
  const std::string html = bench::make_html(bench::make_sheet());
  set_ui_diagnostic_sink(&discard, nullptr);
  FixedMeasureRenderer renderer;
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration needs a fresh document, since a second update_layout() on the same root
    // would no longer be a first layout.
    std::unique_ptr<UIRoot> root = HtmlLoader::load(html, "ui/bench.html", true);
    state.ResumeTiming();
    root->update_layout(renderer);
    benchmark::DoNotOptimize(root->layout_box());
    state.PauseTiming();
    // Released while the clock is stopped; left to the end of the scope, the destruction would be
    // timed.
    root.reset();
    state.ResumeTiming();
  }
  set_ui_diagnostic_sink(nullptr, nullptr);
}
BENCHMARK(BM_UiFirstLayout)->Unit(benchmark::kMillisecond);

// The same with the whole-document restyle of the first media check (the
// load cascades for a zero-size viewport) done before the clock runs:
// fonts, styles into the flex tree, the flex calculation and the text lines
// alone.
void BM_UiFirstLayoutWithoutRestyles(benchmark::State& state) {
  const std::string html = bench::make_html(bench::make_sheet());
  set_ui_diagnostic_sink(&discard, nullptr);
  FixedMeasureRenderer renderer;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<UIRoot> root = HtmlLoader::load(html, "ui/bench.html", true);
    // Uses the same size as the renderer's logical size, so the styles prepared here are for the
    // viewport that update_layout() will lay out.
    root->media_context = {kWidth, kHeight, false};
    // The match bits and the cascade below must come from the same context, or the recorded
    // matches would not describe the styles in place.
    root->media_match_bits = match_media_rules(root->stylesheets, root->media_context);
    apply_stylesheet_to_node(root->sheet_list(), &root->theme, *root, root->media_context);
    // Marks the media check as done; otherwise the restyle prepared here would be repeated inside
    // the timed call.
    root->media_evaluated = 1;
    state.ResumeTiming();
    root->update_layout(renderer);
    benchmark::DoNotOptimize(root->layout_box());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  set_ui_diagnostic_sink(nullptr, nullptr);
}
BENCHMARK(BM_UiFirstLayoutWithoutRestyles)->Unit(benchmark::kMillisecond);

void BM_UiRelayoutAfterOneClassChange(benchmark::State& state) {
  const std::string html = bench::make_html(bench::make_sheet());
  set_ui_diagnostic_sink(&discard, nullptr);
  FixedMeasureRenderer renderer;
  std::unique_ptr<UIRoot> root = HtmlLoader::load(html, "ui/bench.html", true);
  // The initial layout is done before the loop, so the iterations time relayouts only.
  root->update_layout(renderer);
  // A span in the middle of the document; c0 adds padding, so the change
  // moves boxes.
  UINode* leaf = find_by_id(*root, "n1005");
  // The id depends on the page's numbering: n1005 is the fourth span in the last div of section 9,
  // with class c45. A change to the generator could remove it.
  if (leaf == nullptr) {
    state.SkipWithError("no leaf n1005");
    return;
  }
  bool on = false;
  for (auto _ : state) {
    // Alternates between adding and removing the class, so the list never grows by more than one
    // entry and every iteration makes a real change. The removal relies on c0 still being last.
    on = !on;
    if (on) leaf->classes.push_back("c0");
    else leaf->classes.pop_back();
    // Runs after the list has been edited, in both directions, and names the class that changed.
    // The sheet's .c0 rule sets the padding to --gap, 4px on each side.
    leaf->update_classes("c0");
    root->update_layout(renderer);
    benchmark::DoNotOptimize(leaf->layout_box());
  }
  set_ui_diagnostic_sink(nullptr, nullptr);
}
BENCHMARK(BM_UiRelayoutAfterOneClassChange)->Unit(benchmark::kMicrosecond);

#ifdef TAVRIC_BENCH_LITEHTML

// Measures as ours does: half the font size per byte; a font handle is its size.
class FixedMeasureContainer final : public litehtml::document_container {
 public:
  // Adding 0.5 before the cast rounds to the nearest integer. At 16 px the ascent is 12.8 to 13,
  // the descent 3.2 to 3 and the height 19.2 to 19, so the height exceeds ascent plus descent by
  // 3.
  litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int, litehtml::font_style, unsigned int,
                                 litehtml::font_metrics* fm) override {
    if (fm) {
      fm->ascent = static_cast<int>(0.8f * static_cast<float>(size) + 0.5f);
      fm->descent = static_cast<int>(0.2f * static_cast<float>(size) + 0.5f);
      fm->height = static_cast<int>(1.2f * static_cast<float>(size) + 0.5f);
      fm->x_height = size / 2;
    }
    return static_cast<litehtml::uint_ptr>(size);
  }
  void delete_font(litehtml::uint_ptr) override {}
  // Reads the size straight back out of the handle made by create_font(). The result is cut to a
  // whole pixel: three bytes at 15 px give 22 here, while our renderer returns 22.5.
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
    size_t n = 0;
    for (const char* p = text; p && *p; ++p) ++n;
    return static_cast<int>(0.5f * static_cast<float>(font) * static_cast<float>(n));
  }
  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr, litehtml::web_color,
                 const litehtml::position&) override {}
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override {
    sz.width = 0;
    sz.height = 0;
  }
  void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
  void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
  // Must agree with the width passed to render() and with the media features below, so that the
  // peer sees one consistent viewport.
  void get_client_rect(litehtml::position& client) const override {
    client.x = 0;
    client.y = 0;
    client.width = static_cast<int>(kWidth);
    client.height = static_cast<int>(kHeight);
  }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media = litehtml::media_features();
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = static_cast<int>(kWidth);
    media.height = media.device_height = static_cast<int>(kHeight);
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }
};

// Parsing and styling take place with the clock stopped, so this is closest in scope to
// BM_UiFirstLayoutWithoutRestyles.
void BM_PeerLitehtmlRender(benchmark::State& state) {
  const std::string html = bench::make_html(bench::make_sheet());
  FixedMeasureContainer container;
  litehtml::context context;
  for (auto _ : state) {
    state.PauseTiming();
    litehtml::document::ptr doc = litehtml::document::createFromString(html.c_str(), &container, &context);
    state.ResumeTiming();
    const int width = doc->render(static_cast<int>(kWidth));
    benchmark::DoNotOptimize(width);
    state.PauseTiming();
    // Dropping the last reference here destroys the document before the clock restarts.
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PeerLitehtmlRender)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
