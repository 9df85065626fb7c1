// The cascade at document scale: a generated 2,000-rule sheet on a
// 5,000-element tree. Sheet parse plus the first cascade of the whole tree,
// and the restyle of one node whose hover state changed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ui/css/ui_diagnostics.h"
#include "ui/ui_cascade.h"
#include "ui/ui_node.h"

namespace {

using namespace game;

std::string make_sheet() {
  std::string css = ":root { --gap: 4px; --accent: #336699; }\n";
  for (int i = 0; i < 2000; ++i) {
    const int c = i % 500;
    switch (i % 8) {
      case 0: css += ".c" + std::to_string(c) + " { padding: var(--gap); color: var(--accent); }\n"; break;
      case 1: css += ".c" + std::to_string(c) + ":hover { background-color: #ff0000; color: white; }\n"; break;
      case 2: css += ".s" + std::to_string(i % 50) + " .c" + std::to_string(c) + " { margin: 2px 4px; }\n"; break;
      case 3: css += "#n" + std::to_string(i * 2) + " { width: 50%; height: calc(10px + 2em); }\n"; break;
      case 4: css += "div.c" + std::to_string(c) + " > span { font-size: 14px; line-height: 1.5; }\n"; break;
      case 5: css += "span.c" + std::to_string(c) + ":first-child { border: 1px solid red; }\n"; break;
      case 6: css += "@media (min-width: 800px) { .c" + std::to_string(c) + " { flex: 1 1 0; } }\n"; break;
      default: css += ".c" + std::to_string(c) + ".c" + std::to_string((c + 1) % 500) +
                      " { display: flex; justify-content: center; align-items: center; gap: 8px; }\n";
    }
  }
  return css;
}

UINode* add(UINode& parent, const char* tag, const std::string& cls, int& id) {
  auto n = std::make_unique<UINode>();
  n->attributes["__tag"] = tag;
  n->attributes["id"] = "n" + std::to_string(id++);
  n->classes.push_back(cls);
  return static_cast<UINode*>(parent.add_child(std::move(n)));
}

// body > 50 sections > 10 divs > 9 spans: 5,050 elements.
std::unique_ptr<UIRoot> make_tree() {
  auto root = std::make_unique<UIRoot>();
  root->attributes["__tag"] = "body";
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

void BM_SheetParseAndFirstCascade(benchmark::State& state) {
  const std::string css = make_sheet();
  auto root = make_tree();
  for (auto _ : state) {
    root->stylesheets.clear();
    root->stylesheets.push_back(parse_stylesheet(css, "ui/bench.css"));
    apply_stylesheet_to_node(root->sheet_list(), &root->theme, *root, CssMediaContext{});
    take_ui_diagnostics();
  }
  state.counters["rules"] = static_cast<double>(root->stylesheets[0].rules.size());
}
BENCHMARK(BM_SheetParseAndFirstCascade)->Unit(benchmark::kMillisecond);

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
  auto* section = static_cast<UINode*>(root->child(25));
  auto* div = static_cast<UINode*>(section->child(5));
  auto* span = static_cast<UINode*>(div->child(3));
  const auto sheets = root->sheet_list();
  bool descended = false;
  for (auto _ : state) {
    span->state_flags ^= ui_state::Hover;
    const UIStyle previous = span->style;
    apply_root_rules_to_node(sheets, &root->theme, *span, span->state_flags, root->media_context);
    UINode::inherit_style_from_parent(*div, *span);
    span->apply_style_change(previous);
    descended |= !UIStyle::inherited_equal(previous, span->style);
  }
  benchmark::DoNotOptimize(descended);
  take_ui_diagnostics();
}
BENCHMARK(BM_RestyleHoveredNode)->Unit(benchmark::kMicrosecond);

}  // namespace
