/*
 * Works by elimination: class names found in any selector are gathered into a set first, then a
 * walk over the UI nodes drops each name that is in the set, is a marker, or expands to at least
 * one set style field. What is left is joined into a single log line. The tree and the sheets are
 * only read.
 */
#include "ui/reports/ui_utility_report.h"

#include "platform/log.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/css/utilities/utility_classes.h"
#include "ui/css/utilities/utility_resolvers.h"

namespace game {
namespace {

// Restores the value-notes switch on every way out.
class ValueNotesOff {
 public:
  ValueNotesOff() : previous_(swap_ui_value_notes_enabled(false)) {}
  ~ValueNotesOff() { set_ui_value_notes_enabled(previous_); }
  // A copy's destructor would write the saved value back a second time.
  ValueNotesOff(const ValueNotesOff&) = delete;
  ValueNotesOff& operator=(const ValueNotesOff&) = delete;

 private:
  bool previous_;
};

// Group and peer markers name no style of their own.
bool is_marker_class(const std::string& cls) {
  return cls == "group" || cls == "peer" || view_starts_with(cls, "group/") || view_starts_with(cls, "peer/");
}

// Media conditions are ignored, so a class counts as known even when its rule does not apply at
// the current size; `.card .title` adds both names.
std::unordered_set<std::string> known_class_names(const std::vector<CssStylesheet>& sheets) {
  std::unordered_set<std::string> known;
  for (const CssStylesheet& sheet : sheets)
    for (const CssRule& rule : sheet.rules)
      for (const CssSelector& sel : rule.selectors)
        for (const CssCompoundSelector& c : sel.compounds) known.insert(c.classes.begin(), c.classes.end());
  return known;
}

}  // namespace

void collect_unresolved_classes(const std::unordered_set<std::string>& known, const TailwindTheme& theme,
                                const UINode& node, std::vector<std::string>& out,
                                std::unordered_set<std::string>& seen) {
  const CssMediaContext everywhere{1000000.0f, 1000000.0f, false};
  // Pre-order without recursion, so a deep document cannot exhaust the stack.
  std::vector<const UINode*> stack{&node};
  while (!stack.empty()) {
    const UINode* n = stack.back();
    stack.pop_back();
    for (const std::string& cls : n->classes) {
      // `seen` holds unresolved names only, so a utility that resolves is expanded again on each
      // node that uses it.
      if (cls.empty() || is_marker_class(cls) || known.count(cls) || seen.count(cls)) continue;
      if (expand_utility_class(cls, theme, 255, everywhere).any_set()) continue;
      seen.insert(cls);
      out.push_back(cls);
    }
    const auto& kids = n->children();
    // Pushed last to first, so with children A and B, A and its subtree are popped before B. A
    // child that is not a UI node is left out with everything below it.
    for (size_t i = kids.size(); i-- > 0;)
      if (const auto* ui = dynamic_cast<const UINode*>(kids[i].get())) stack.push_back(ui);
  }
}

void resolve_utility_classes(const std::vector<CssStylesheet>& sheets, const TailwindTheme* theme, UINode& root) {
  ValueNotesOff quiet;
  if (!theme) return;
  std::vector<std::string> unresolved;
  std::unordered_set<std::string> seen;
  collect_unresolved_classes(known_class_names(sheets), *theme, root, unresolved, seen);
  if (unresolved.empty()) return;
  std::string names;
  for (const std::string& n : unresolved) {
    if (!names.empty()) names += ", ";
    names += n;
  }
  platform::log_warning("UI: %zu class(es) resolved to neither a Tailwind utility nor a CSS rule (silently dropped): %s",
                        unresolved.size(), names.c_str());
}

}  // namespace game
