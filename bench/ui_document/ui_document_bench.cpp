// Loading a UI document at HUD-and-menu scale: a generated 2,000-element
// document whose <style> holds a 200-rule sheet, through HtmlLoader::load
// (gumbo parse, widget build, sheet parse and the first cascade). With
// litehtml 0.6 (Debian liblitehtml-dev, benchmark only) the same text goes
// through litehtml::document::createFromString beside ours.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"
#include "ui_bench_document.h"

#ifdef TAVRIC_BENCH_LITEHTML
#include <litehtml/litehtml.h>
#endif

namespace {

using namespace game;
using game::bench::make_html;
using game::bench::make_sheet;

// Measures a full load from HTML text to a styled tree, on our loader and, when enabled, on
// litehtml. Each side first loads the page once outside the clock and checks that the sheet
// arrived, then repeats the load in the timed loop. This empty sink is installed while our loader
// runs, so that reported diagnostics are dropped instead of being written out as part of the
// figure.
void discard(const UiDiagnosticAggregate&, std::string_view, void*) {}

// Counts the node itself plus all its descendants by recursion, so a leaf gives 1. It walks the
// Node base type and therefore includes children that are not UI elements.
size_t count_nodes(const Node& n) {
  size_t total = 1;
  for (const auto& c : n.children()) total += count_nodes(*c);
  return total;
}

void BM_HtmlLoaderLoad(benchmark::State& state) {
  const std::string html = make_html(make_sheet());
  set_ui_diagnostic_sink(&discard, nullptr);
  size_t nodes = 0;
  {
    // The trial load sits in its own scope, so its tree is freed before timing starts.
    std::unique_ptr<UIRoot> root = HtmlLoader::load(html, "ui/bench.html", true);
    // The page has a single style element, so exactly one sheet is expected; a null root is tested
    // first because the size check dereferences it.
    if (!root || root->stylesheets.size() != 1) {
      state.SkipWithError("the document did not load with its sheet");
      return;
    }
    // Counted here rather than in the loop, where the walk would add to the load time.
    nodes = count_nodes(*root);
  }
  for (auto _ : state) {
    // The root is destroyed at the end of each iteration, so teardown is part of the figure, as it
    // is for the litehtml document below.
    std::unique_ptr<UIRoot> root = HtmlLoader::load(html, "ui/bench.html", true);
    benchmark::DoNotOptimize(root.get());
  }
  // Clears the sink, which is shared state outside this function, so the discard does not carry
  // over to whatever runs next.
  set_ui_diagnostic_sink(nullptr, nullptr);
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_HtmlLoaderLoad)->Unit(benchmark::kMillisecond);

#ifdef TAVRIC_BENCH_LITEHTML

// A container that measures and draws nothing: only the document build is timed.
class NullContainer final : public litehtml::document_container {
 public:
  litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int, litehtml::font_style, unsigned int,
                                 litehtml::font_metrics* fm) override {
    // The metrics pointer may be null, so it is filled only when given. Ascent takes the full size
    // and descent is 0, so the two add up to the height.
    if (fm) {
      fm->height = size;
      fm->ascent = size;
      fm->descent = 0;
      fm->x_height = size / 2;
    }
    return 1;
  }
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const litehtml::tchar_t*, litehtml::uint_ptr) override { return 0; }
  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr, litehtml::web_color,
                 const litehtml::position&) override {}
  // The product comes first to keep integer precision: 9 pt gives 864 / 72 = 12 px.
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
  void get_client_rect(litehtml::position& client) const override {
    client.x = 0;
    client.y = 0;
    client.width = 0;
    client.height = 0;
  }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    // Returning null leaves element creation to litehtml, so its built-in elements are what gets
    // timed.
    return nullptr;
  }
  // The zero context our side is measured with: no @media block applies.
  void get_media_features(litehtml::media_features& media) const override {
    media = litehtml::media_features();
    media.type = litehtml::media_type_screen;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }
};

void BM_PeerLitehtmlCreateFromString(benchmark::State& state) {
  const std::string html = make_html(make_sheet());
  // Declared before any document because documents hold pointers to both the container and the
  // context.
  NullContainer container;
  litehtml::context context;  // no master sheet: ours has no user-agent sheet either
  {
    // The sheet must have reached the tree, or the figure times a bare parse.
    litehtml::document::ptr doc = litehtml::document::createFromString(html.c_str(), &container, &context);
    // Rule i = 3 of the sheet targets #n27, the fifth span of the third div: that div is n21, its
    // p is n22 and its spans start at n23.
    litehtml::element::ptr n27 = doc ? doc->root()->select_one("#n27") : nullptr;
    const char* width = n27 ? n27->get_style_property("width", false) : nullptr;
    // Null covers a failed build, an absent element and an unset width, and is tested before the
    // string is constructed from it.
    if (!width || std::string(width) != "50%") {
      state.SkipWithError("litehtml did not apply the sheet");
      return;
    }
  }
  for (auto _ : state) {
    litehtml::document::ptr doc = litehtml::document::createFromString(html.c_str(), &container, &context);
    benchmark::DoNotOptimize(doc.get());
  }
}
BENCHMARK(BM_PeerLitehtmlCreateFromString)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
