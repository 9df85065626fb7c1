// The root's style sheets and the small widget operations.
#include <cmath>
#include <cstdio>

#include "ui/css/utilities/utility_variants.h"
#include "ui/style/ui_structural.h"
#include "ui/ui_widgets.h"

namespace game {

void UIRoot::set_stylesheets(std::vector<CssStylesheet> sheets, TailwindTheme new_theme) {
  stylesheets = std::move(sheets);
  theme = std::move(new_theme);
  structural_selectors = collect_structural_selectors(stylesheets);
  // Names whose change on one node can change another's match: those of
  // every compound but the subject, and the subject's too when the rule
  // declares custom properties (descendants inherit them), :not() included.
  subtree_selector_names = collect_subtree_restyle_classes(stylesheets);
  media_evaluated = 0;
}

void UIInput::set_value(bool keep_caret) {
  if (!keep_caret) {
    composition.clear();
    composition_start = 0;
    composition_length = 0;
  }
  if (value == text) return;
  if (keep_caret) {
    caret = std::min<uint64_t>(caret, value.size());
    anchor = std::min<uint64_t>(anchor, value.size());
  } else {
    caret = anchor = value.size();
    text_scroll = 0;
  }
  text = value;
  mark_root_dirty(this);
}

void UISlider::sync_value_text() {
  char buf[32];
  const double whole = std::round(static_cast<double>(step));
  if (std::fabs(static_cast<double>(step) - whole) <= 1e-6) {
    const double r = std::round(static_cast<double>(value));
    // "%d" is only defined inside the 32-bit range.
    if (r >= -2147483648.0 && r <= 2147483647.0)
      std::snprintf(buf, sizeof buf, "%d", static_cast<int>(r));
    else
      std::snprintf(buf, sizeof buf, "%.0f", r);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
  }
  if (text != buf) {
    text = buf;
    mark_root_dirty(this);
  }
}

namespace {
uint64_t code_points_before(const std::string& s, uint64_t bytes) {
  uint64_t n = 0;
  for (uint64_t i = 0; i < bytes && i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  }
  return n;
}
}  // namespace

TextInputAttributes read_input_attributes(UIInput& input) {
  input.caret = std::min<uint64_t>(input.caret, input.value.size());
  input.anchor = std::min<uint64_t>(input.anchor, input.value.size());
  TextInputAttributes a;
  a.value = input.value;
  a.caret = code_points_before(input.value, input.caret);
  a.selection_start = code_points_before(input.value, std::min(input.caret, input.anchor));
  a.selection_end = code_points_before(input.value, std::max(input.caret, input.anchor));
  auto attr = [&input](const char* name) {
    const std::string* v = input.find_attribute(name);
    return v ? *v : std::string();
  };
  a.type = attr("type");
  a.inputmode = attr("inputmode");
  a.enterkeyhint = attr("enterkeyhint");
  a.autocapitalize = attr("autocapitalize");
  a.autocomplete = attr("autocomplete");
  return a;
}

}  // namespace game
