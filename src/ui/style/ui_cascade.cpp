/*
 * Computes a node's style in layers applied from weakest to strongest: utility classes, matching
 * rules in ascending specificity, then the style attribute. Selectors are matched against a
 * context, a list of entries from the outermost ancestor down to the node, which the subtree walk
 * extends and shrinks as it moves. Parents must be finished before their children, which read
 * custom properties and inherited fields from them. Rule indexes are cached on the sheets and
 * built here on demand.
 */
#include "ui/style/ui_cascade.h"

#include <algorithm>

#include "ui/css/values/css_vars.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

// Restores the value-notes switch on every way out.
class ValueNotesOff {
 public:
  ValueNotesOff() : previous_(swap_ui_value_notes_enabled(false)) {}
  ~ValueNotesOff() { set_ui_value_notes_enabled(previous_); }
  ValueNotesOff(const ValueNotesOff&) = delete;
  ValueNotesOff& operator=(const ValueNotesOff&) = delete;

 private:
  bool previous_;
};

const UINode* as_ui(const Node* n) { return dynamic_cast<const UINode*>(n); }

}  // namespace

// Null gives false. Nodes marked `__inline_anonymous` do not count, so they never shift the
// positions of their siblings.
bool is_element_child(const Node* child) {
  const UINode* ui = as_ui(child);
  return ui && !ui->find_attribute("__inline_anonymous");
}

// For children div, anonymous, span, the span gets {2, 2} and the anonymous node {0, 2}.
std::pair<int32_t, int32_t> element_position(const Node& parent, const Node& node) {
  int32_t count = 0, position = 0;
  for (const auto& c : parent.children()) {
    if (!is_element_child(c.get())) continue;
    ++count;
    if (c.get() == &node) position = count;
  }
  return {position, count};
}

// Without a parent the node is the root and counts as 1 of 1, whatever position and count were
// passed.
CssMatchEntry make_match_entry(const UINode& node, uint8_t state, const UINode* parent, int32_t position,
                               int32_t sibling_count) {
  CssMatchEntry e;
  if (const std::string* tag = node.find_attribute("__tag")) e.tag = *tag;
  if (const std::string* id = node.find_attribute("id")) e.id = *id;
  e.classes = node.classes;
  e.is_root = parent == nullptr;
  e.state = state;
  e.position = parent ? position : 1;
  e.sibling_count = parent ? sibling_count : 1;
  return e;
}

std::vector<CssMatchEntry> build_match_context(const UINode& node, uint8_t state) {
  std::vector<CssMatchEntry> ctx;
  auto entry_of = [](const UINode& n, uint8_t st) {
    const UINode* p = n.parent_ui_node();
    std::pair<int32_t, int32_t> pos{1, 1};
    // Counted among the nearest UI ancestor's children: below a plain scene
    // node in between, the node is not one of them and has no position.
    if (p) pos = element_position(*p, n);
    return make_match_entry(n, st, p, pos.first, pos.second);
  };
  ctx.push_back(entry_of(node, state));
  // Up through direct parents while they are UI nodes.
  for (const UINode* a = as_ui(node.parent()); a; a = as_ui(a->parent())) ctx.push_back(entry_of(*a, a->state_flags));
  // Collected innermost first; cascade_node expects the node itself at the back.
  std::reverse(ctx.begin(), ctx.end());
  return ctx;
}

// The last entry of `context` must describe `node`; an empty context skips the rules but not the
// utilities or the style attribute.
void cascade_node(const CssSheetList& sheets, const TailwindTheme* theme, UINode& node, uint8_t state,
                  const CssMediaContext& media, const std::vector<CssMatchEntry>& context) {
  ValueNotesOff notes_off;
  node.note_variant_classes();
  UIStyle computed;
  // Starting again from the parent's set drops properties left by rules that no longer match.
  node.custom_properties.clear();
  if (const UINode* parent = node.parent_ui_node()) node.custom_properties = parent->custom_properties;

  if (theme && !node.classes.empty()) {
    UiDiagnosticSourceScope label(node.document_path);
    apply_declared_style(computed, expand_node_utility_classes(node.classes, *theme, state, media));
  }

  // Kept between calls to reuse their storage, so this function must not be entered again while
  // they are in use. `matched` still holds the previous node's rule pointers until it is cleared.
  thread_local std::vector<uint32_t> candidates;
  thread_local std::vector<MatchedRule> matched;
  matched.clear();
  if (!context.empty()) {
    const CssMatchEntry& self = context.back();
    for (size_t si = 0; si < sheets.size(); ++si) {
      CssStylesheet* sheet = sheets[si];
      if (!sheet) continue;
      // Only the rule count reveals a stale index: code that edits selectors in place has to reset
      // `rule_index` itself.
      if (!sheet->rule_index || sheet->rule_index->rule_count != sheet->rules.size())
        sheet->rule_index = RuleIndex::build(*sheet);
      sheet->rule_index->collect_candidates(self, candidates);
      for (uint32_t ri : candidates) {
        CssRule& rule = sheet->rules[ri];
        if (!rule.media.empty() && !media_query_matches(rule.media, media)) continue;
        // A rule enters once, with the highest specificity among its matching selectors: if both
        // parts of `.a, #b` match, it ranks as `#b`.
        bool any = false;
        CssSpecificity best;
        for (const CssSelector& sel : rule.selectors) {
          if (!selector_matches(sel, context)) continue;
          CssSpecificity s = selector_specificity(sel);
          if (!any || best < s) best = s;
          any = true;
        }
        if (any) matched.push_back(MatchedRule{best, si, ri, &rule});
      }
    }
  }
  // Ascending, so the strongest rule is applied last. std::sort is not stable, so ties need the
  // explicit order by sheet and then by rule.
  std::sort(matched.begin(), matched.end(), [](const MatchedRule& a, const MatchedRule& b) {
    if (a.specificity != b.specificity) return a.specificity < b.specificity;
    if (a.sheet_index != b.sheet_index) return a.sheet_index < b.sheet_index;
    return a.rule_index < b.rule_index;
  });

  std::vector<CssDeclaration> style_attr;
  if (const std::string* text = node.find_attribute("style"); text && !text->empty())
    style_attr = split_style_attribute(*text);

  // Custom properties are settled before any declaration that may use them, so a `var(--c)` in a
  // weak rule sees the `--c` of a stronger one. Values set by script go in last and win.
  for (const MatchedRule& m : matched)
    for (const CssDeclaration& d : m.rule->custom_properties) node.custom_properties[d.name] = d.value;
  for (const CssDeclaration& d : style_attr)
    if (d.name.size() >= 2 && d.name[0] == '-' && d.name[1] == '-') node.custom_properties[d.name] = d.value;
  for (const auto& [name, value] : node.script_custom_properties) node.custom_properties[name] = value;

  // Both parts of a rule are applied before the next rule starts, so a stronger rule comes after
  // everything in a weaker one.
  for (const MatchedRule& m : matched) {
    UiDiagnosticSourceScope label(sheets[m.sheet_index]->source);
    apply_declared_style(computed, m.rule->style);
    CssDeclMemo::get(computed, *m.rule, node.custom_properties);
  }
  if (!style_attr.empty()) {
    UiDiagnosticSourceScope label(node.document_path);
    UIStyle::apply_var_declarations(computed, style_attr, node.custom_properties);
  }
  node.edit_style() = std::move(computed);
}

// On entry `context` must already end with the entry of `node`; on return it has its original
// length. A null `parent` means no inheritance for the first node.
void cascade_subtree(const CssSheetList& sheets, const TailwindTheme* theme, UINode& node, UINode* parent,
                     const CssMediaContext& media, std::vector<CssMatchEntry>& context) {
  // Depth-first without recursion, so a deep document cannot exhaust the
  // stack: each frame remembers the next child to visit.
  struct Frame {
    UINode* node;
    size_t next_child;
    int32_t element_count;
    int32_t seen;
  };
  auto enter = [&](UINode& n, UINode* p) {
    // Inheritance has to follow the cascade, which replaces the node's whole style.
    cascade_node(sheets, theme, n, n.state_flags, media, context);
    if (p) UINode::inherit_style_from_parent(*p, n);
    // Copied once the style is complete, so the copy's record holds its
    // revision.
    n.sync_flex_style();
    int32_t count = 0;
    for (const auto& c : n.children())
      if (is_element_child(c.get())) ++count;
    return Frame{&n, 0, count, 0};
  };
  std::vector<Frame> stack;
  stack.push_back(enter(node, parent));
  const size_t base = context.size();
  while (!stack.empty()) {
    Frame& f = stack.back();
    const auto& kids = f.node->children();
    UINode* next = nullptr;
    int32_t position = 0;
    while (f.next_child < kids.size()) {
      Node* c = kids[f.next_child++].get();
      auto* ui = dynamic_cast<UINode*>(c);
      if (!ui) continue;
      // Anonymous nodes are styled and walked too, but take position 0 and leave `seen` alone:
      // div, anonymous, span get 1, 0, 2.
      if (ui->find_attribute("__inline_anonymous")) {
        position = 0;
      } else {
        position = ++f.seen;
      }
      next = ui;
      break;
    }
    if (!next) {
      // The entry of the starting node belongs to the caller and stays.
      stack.pop_back();
      // Every frame but the first pushed its entry.
      if (!stack.empty() && context.size() > base) context.pop_back();
      continue;
    }
    // Taken out of the frame because the push below may reallocate the stack and leave `f`
    // dangling.
    UINode* parent_node = f.node;
    // The entry goes in before `enter`, whose cascade matches against the back of the context.
    context.push_back(make_match_entry(*next, next->state_flags, parent_node, position, f.element_count));
    stack.push_back(enter(*next, parent_node));
  }
}

void apply_stylesheet_to_node(const CssSheetList& sheets, const TailwindTheme* theme, UINode& node,
                              const CssMediaContext& media) {
  UINode::mark_root_dirty(&node);
  std::vector<CssMatchEntry> context = build_match_context(node, node.state_flags);
  // Null when the direct parent is a plain node; the starting node then inherits no style fields.
  UINode* parent = dynamic_cast<UINode*>(node.parent());
  cascade_subtree(sheets, theme, node, parent, media, context);
}

void apply_root_rules_to_node(const CssSheetList& sheets, const TailwindTheme* theme, UINode& node, uint8_t state,
                              const CssMediaContext& media) {
  std::vector<CssMatchEntry> context = build_match_context(node, state);
  cascade_node(sheets, theme, node, state, media, context);
  // cascade_node leaves the flex node untouched, so the new style is copied over here.
  node.sync_flex_style();
}

}  // namespace game
