#pragma once
// The report of a document's classes that neither a style sheet nor the
// utility expansion knows: one warning per load naming each such class once.
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/ui_node.h"

namespace game {

// Logs "UI: <n> class(es) resolved to neither a Tailwind utility nor a CSS
// rule (silently dropped): a, b" for the subtree at `root` when any class is
// unresolved. A class is known when a compound of any selector names it;
// otherwise it must expand to something with every state bit and a
// 1,000,000-pixel viewport. Value notes are off while it probes. Nothing
// happens without a theme.
void resolve_utility_classes(const std::vector<CssStylesheet>& sheets, const TailwindTheme* theme, UINode& root);

// The pre-order walk: appends each unresolved class once, in first-met order.
void collect_unresolved_classes(const std::unordered_set<std::string>& known, const TailwindTheme& theme,
                                const UINode& node, std::vector<std::string>& out,
                                std::unordered_set<std::string>& seen);

}  // namespace game
