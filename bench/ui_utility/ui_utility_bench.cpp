// Utility classes at document scale: a 5,050-element tree whose every node
// carries eight utility classes and no style sheet, so the first cascade is
// the classes' expansion (they are expanded again at every cascade), and the
// restyle of one node whose hover state changed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ui/css/reports/ui_diagnostics.h"
#include "ui/style/ui_cascade.h"
#include "ui/ui_node.h"

namespace {

using namespace game;

// Layout utilities of every kind: exact names, spacing and size resolvers,
// fractions, arbitrary values, the negative marker, state and breakpoint
// variants, and declaration-text utilities.
const char* const kClasses[] = {"flex",      "items-center", "gap-2",      "p-4",         "md:px-6",
                                "hover:p-2", "w-1/2",        "max-w-md",   "-mt-2",       "z-10",
                                "flex-1",    "justify-between", "h-[calc(100%_-_4px)]", "lg:flex-col",
                                "overflow-hidden", "inset-x-0"};

int g_next = 0;

UINode* add(UINode& parent, const char* tag, int& id) {
  auto n = std::make_unique<UINode>();
  n->attributes["__tag"] = tag;
  n->attributes["id"] = "n" + std::to_string(id++);
  for (int i = 0; i < 8; ++i) n->classes.push_back(kClasses[(g_next + i) % std::size(kClasses)]);
  g_next += 3;
  return static_cast<UINode*>(parent.add_child(std::move(n)));
}

// body > 50 sections > 10 divs > 9 spans.
std::unique_ptr<UIRoot> make_tree() {
  auto root = std::make_unique<UIRoot>();
  root->attributes["__tag"] = "body";
  int id = 0;
  for (int s = 0; s < 50; ++s) {
    UINode* section = add(*root, "section", id);
    for (int d = 0; d < 10; ++d) {
      UINode* div = add(*section, "div", id);
      for (int k = 0; k < 9; ++k) add(*div, "span", id);
    }
  }
  return root;
}

void BM_UtilityFirstCascade(benchmark::State& state) {
  auto root = make_tree();
  const CssMediaContext media{1280, 720, false};
  for (auto _ : state) apply_stylesheet_to_node(root->sheet_list(), &root->theme, *root, media);
  take_ui_diagnostics();
}
BENCHMARK(BM_UtilityFirstCascade)->Unit(benchmark::kMillisecond);

void BM_UtilityRestyleHoveredNode(benchmark::State& state) {
  auto root = make_tree();
  const CssMediaContext media{1280, 720, false};
  root->media_context = media;
  apply_stylesheet_to_node(root->sheet_list(), &root->theme, *root, media);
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
BENCHMARK(BM_UtilityRestyleHoveredNode)->Unit(benchmark::kMicrosecond);

}  // namespace
