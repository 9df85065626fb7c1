// The cascade at document scale: a generated 2,000-rule sheet on a
// 5,000-element tree. Sheet parse plus the first cascade of the whole tree,
// and the restyle of one node whose hover state changed. With litehtml 0.6
// (Debian liblitehtml-dev, benchmark only) the same sheet and tree as HTML go
// through litehtml::document::createFromString beside ours.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ui/css/reports/ui_diagnostics.h"
#include "ui/style/ui_cascade.h"
#include "ui/ui_node.h"

#ifdef TAVRIC_BENCH_LITEHTML
#include <litehtml/litehtml.h>
#endif

namespace {

using namespace game;

// Generates a sheet and a matching element tree, then times parsing, the cascade over the whole
// tree, and the restyle of a single span. The rules and the tree share a naming scheme of s, c and
// n prefixes with numbers, so the selectors depend on how the tree builder numbers its elements.
// When litehtml is enabled, the same tree is written as HTML text around the same sheet, and a
// do-nothing container keeps fonts, images and drawing out of the peer's figure.
std::string make_sheet() {
  std::string css = ":root { --gap: 4px; --accent: #336699; }\n";
  for (int i = 0; i < 2000; ++i) {
    // Class numbers repeat every 500 rules, so several rules of different kinds can name one
    // class: c3 appears for i = 3, 503, 1003 and 1503.
    const int c = i % 500;
    // Eight selector shapes take turns, giving 250 rules of each kind.
    switch (i % 8) {
      case 0: css += ".c" + std::to_string(c) + " { padding: var(--gap); color: var(--accent); }\n"; break;
      case 1: css += ".c" + std::to_string(c) + ":hover { background-color: #ff0000; color: white; }\n"; break;
      case 2: css += ".s" + std::to_string(i % 50) + " .c" + std::to_string(c) + " { margin: 2px 4px; }\n"; break;
      // The id is twice the rule index: i = 3 gives #n6 and the last one, i = 1995, gives #n3990,
      // which is still inside the tree's n0 to n5049. The litehtml benchmark looks up #n6, so a
      // change here must be carried there.
      case 3: css += "#n" + std::to_string(i * 2) + " { width: 50%; height: calc(10px + 2em); }\n"; break;
      case 4: css += "div.c" + std::to_string(c) + " > span { font-size: 14px; line-height: 1.5; }\n"; break;
      case 5: css += "span.c" + std::to_string(c) + ":first-child { border: 1px solid red; }\n"; break;
      case 6: css += "@media (min-width: 800px) { .c" + std::to_string(c) + " { flex: 1 1 0; } }\n"; break;
      // The second class wraps at 500, so i = 999 yields .c499.c0 rather than a class number the
      // tree does not use.
      default: css += ".c" + std::to_string(c) + ".c" + std::to_string((c + 1) % 500) +
                      " { display: flex; justify-content: center; align-items: center; gap: 8px; }\n";
    }
  }
  return css;
}

// Appends one element under parent, which takes ownership; the returned pointer is only borrowed.
// The id counter is passed by reference and advances with each call, so ids follow creation order
// across the whole tree.
UINode* add(UINode& parent, const char* tag, const std::string& cls, int& id) {
  auto n = std::make_unique<UINode>();
  n->attributes["__tag"] = tag;
  n->attributes["id"] = "n" + std::to_string(id++);
  n->classes.push_back(cls);
  return static_cast<UINode*>(parent.add_child(std::move(n)));
}

// body > 50 sections > 10 divs > 9 spans: 5,050 elements. The same shape as
// make_html() writes for the peer: keep the two in step.
std::unique_ptr<UIRoot> make_tree() {
  auto root = std::make_unique<UIRoot>();
  root->attributes["__tag"] = "body";
  // The body gets no id. A section uses 101 ids (itself, 10 divs, 90 spans), so section s is n(101
  // * s): section 0 is n0, its first div n1, that div's spans n2 to n10, and the next div n11.
  int id = 0;
  for (int s = 0; s < 50; ++s) {
    UINode* section = add(*root, "section", "s" + std::to_string(s), id);
    for (int d = 0; d < 10; ++d) {
      UINode* div = add(*section, "div", "c" + std::to_string((s * 10 + d) % 500), id);
      for (int k = 0; k < 9; ++k) add(*div, "span", "c" + std::to_string((s * 90 + d * 9 + k) % 500), id);
    }
  }
  return root;
}

// The tree and the sheet text are made once before the loop, so neither is part of the figure.
void BM_SheetParseAndFirstCascade(benchmark::State& state) {
  const std::string css = make_sheet();
  auto root = make_tree();
  for (auto _ : state) {
    // Without the clear, each iteration would add another copy of the sheet and cascade more rules
    // than the one before.
    root->stylesheets.clear();
    root->stylesheets.push_back(parse_stylesheet(css, "ui/bench.css"));
    apply_stylesheet_to_node(root->sheet_list(), &root->theme, *root, CssMediaContext{});
    take_ui_diagnostics();
  }
  // Index 0 is valid because the loop leaves exactly one sheet on the root.
  state.counters["rules"] = static_cast<double>(root->stylesheets[0].rules.size());
}
BENCHMARK(BM_SheetParseAndFirstCascade)->Unit(benchmark::kMillisecond);

// The parse half of the benchmark above on the same text; the gap between the two figures is
// roughly the cost of the cascade.
void BM_SheetParseOnly(benchmark::State& state) {
  const std::string css = make_sheet();
  for (auto _ : state) benchmark::DoNotOptimize(parse_stylesheet(css, "ui/bench.css"));
  take_ui_diagnostics();
}
BENCHMARK(BM_SheetParseOnly)->Unit(benchmark::kMillisecond);

// What a hover change costs: the node's own cascade, inheritance from its
// parent and the inherited-properties test that decides whether to descend.
void BM_RestyleHoveredNode(benchmark::State& state) {
  auto root = make_tree();
  root->stylesheets.push_back(parse_stylesheet(make_sheet(), "ui/bench.css"));
  apply_stylesheet_to_node(root->sheet_list(), &root->theme, *root, CssMediaContext{});
  // The casts hold because make_tree() adds nothing but UINodes. The path leads to section n2525,
  // its sixth div n2576 and that div's fourth span n2580, well inside the document.
  auto* section = static_cast<UINode*>(root->child(25));
  auto* div = static_cast<UINode*>(section->child(5));
  auto* span = static_cast<UINode*>(div->child(3));
  // Fetched once, so building the list is not charged to each restyle.
  const auto sheets = root->sheet_list();
  bool descended = false;
  for (auto _ : state) {
    // XOR flips the flag, so iterations alternate between entering and leaving hover, and both
    // directions are timed.
    span->state_flags ^= ui_state::Hover;
    // A copy, not a reference: the calls below work on span->style, and the old value is still
    // needed for the two comparisons after them.
    const UIStyle previous = span->style;
    apply_root_rules_to_node(sheets, &root->theme, *span, span->state_flags, root->media_context);
    // Comes after the node's own cascade and before the comparison, so the inherited test sees the
    // finished style.
    UINode::inherit_style_from_parent(*div, *span);
    span->apply_style_change(previous);
    // Accumulating into a flag that is consumed after the loop keeps the compiler from dropping
    // the comparison as unused.
    descended |= !UIStyle::inherited_equal(previous, span->style);
  }
  benchmark::DoNotOptimize(descended);
  take_ui_diagnostics();
}
BENCHMARK(BM_RestyleHoveredNode)->Unit(benchmark::kMicrosecond);

#ifdef TAVRIC_BENCH_LITEHTML

// The tree of make_tree() as a page, the sheet in its <style>, so the peer's
// figure covers its sheet parse and its style pass as ours does.
std::string make_html(const std::string& css) {
  std::string html = "<html><head><style>\n" + css + "</style></head><body>";
  int id = 0;
  // Writes only the opening tag, taking ids in the same parent-before-children order as add(), so
  // an id names the same element in both trees. The caller writes the closing tag.
  auto open = [&](const char* tag, char cls_prefix, int cls_number) {
    html += '<';
    html += tag;
    html += " id=\"n";
    html += std::to_string(id++);
    html += "\" class=\"";
    html += cls_prefix;
    html += std::to_string(cls_number);
    html += "\">";
  };
  for (int s = 0; s < 50; ++s) {
    open("section", 's', s);
    for (int d = 0; d < 10; ++d) {
      open("div", 'c', (s * 10 + d) % 500);
      for (int k = 0; k < 9; ++k) {
        open("span", 'c', (s * 90 + d * 9 + k) % 500);
        // Spans close at once because they hold nothing; divs and sections close after their inner
        // loops.
        html += "</span>";
      }
      html += "</div>";
    }
    html += "</section>";
  }
  return html + "</body></html>";
}

// A container that measures and draws nothing: only the document build is timed.
class NullContainer final : public litehtml::document_container {
 public:
  // Supplies simple metrics derived from the size: a 16 px font gets height 16, ascent 16, descent
  // 0 and x-height 8. All fonts share the handle 1, so delete_font() has nothing to release.
  litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int, litehtml::font_style, unsigned int,
                                 litehtml::font_metrics* fm) override {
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
  // Multiplying before dividing matters in integer arithmetic: 12 pt gives 1152 / 72 = 16 px,
  // whereas 96 / 72 on its own would truncate to 1.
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
    // Null declines to supply a custom element, and litehtml then builds its own for the tag.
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
  // The document keeps pointers to the container and the context, so both are declared first and
  // outlive every document below.
  NullContainer container;
  litehtml::context context;  // no master sheet: ours has no user-agent sheet either
  std::size_t elements = 0;
  {
    // The sheet must have reached the tree, or the figure times a bare parse.
    litehtml::document::ptr doc = litehtml::document::createFromString(html.c_str(), &container, &context);
    // Rule i = 3 sets the width of #n6, the fifth span of the first div. Passing false asks for
    // the element's own value, not an inherited one.
    litehtml::element::ptr n6 = doc ? doc->root()->select_one("#n6") : nullptr;
    const char* width = n6 ? n6->get_style_property("width", false) : nullptr;
    // A failed build, a missing element and a missing property all arrive here as a null width, so
    // one test covers them.
    if (!width || std::string(width) != "50%") {
      state.SkipWithError("litehtml did not apply the sheet");
      return;
    }
  }
  for (auto _ : state) {
    // Each iteration builds the whole document from text and destroys it at the end of the body,
    // so parsing, tree building and teardown are all timed.
    litehtml::document::ptr doc = litehtml::document::createFromString(html.c_str(), &container, &context);
    benchmark::DoNotOptimize(doc.get());
    // The count stays nonzero after the first successful build, so the walk runs once and later
    // iterations skip it.
    if (elements == 0 && doc && doc->root()) {
      // An explicit stack replaces recursion. The raw pointers are good because doc owns the
      // elements throughout the walk.
      std::vector<litehtml::element*> stack{doc->root().get()};
      while (!stack.empty()) {
        litehtml::element* e = stack.back();
        stack.pop_back();
        ++elements;
        for (std::size_t i = 0; i < e->get_children_count(); ++i) stack.push_back(e->get_child(static_cast<int>(i)).get());
      }
    }
  }
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_PeerLitehtmlCreateFromString)->Unit(benchmark::kMillisecond);

// The peer's share that is not style: the same page with an empty sheet.
void BM_PeerLitehtmlCreateFromStringNoRules(benchmark::State& state) {
  // Same elements, ids and classes, so subtracting this figure from the one above leaves roughly
  // the cost of parsing and applying the sheet.
  const std::string html = make_html("");
  NullContainer container;
  litehtml::context context;
  for (auto _ : state) benchmark::DoNotOptimize(litehtml::document::createFromString(html.c_str(), &container, &context));
}
BENCHMARK(BM_PeerLitehtmlCreateFromStringNoRules)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
