#include "ui/css/cascade/css_declarations.h"

#include "ui/css/apply/css_apply.h"
#include "ui/css/properties/css_property_registry.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

// The value without a final "!important" (any case, blanks allowed after "!").
std::string_view strip_important(std::string_view value) {
  const size_t bang = value.rfind('!');
  if (bang == std::string_view::npos) return value;
  if (!css_ident_equals(css_trim(value.substr(bang + 1)), "important")) return value;
  return css_trim(value.substr(0, bang));
}

// The first ":" outside quotes at depth 0; ")" lowers the depth without a floor.
size_t find_colon(std::string_view seg) {
  char quote = 0;
  int depth = 0;
  for (size_t i = 0; i < seg.size(); ++i) {
    const char c = seg[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ':' && depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// One segment as at most one (name, value) pair.
template <typename Fn>
void visit_segment(std::string_view seg, Fn& fn) {
  seg = css_trim(seg);
  if (seg.empty()) return;
  const size_t colon = find_colon(seg);
  if (colon == std::string_view::npos) return;
  std::string_view name = seg.substr(0, colon);
  while (!name.empty() && css_is_space(name.back())) name.remove_suffix(1);
  if (name.empty()) return;
  fn(name, seg.substr(colon + 1));
}

// Calls fn(name, value) for each declaration of the list, in source order,
// without copying the text.
template <typename Fn>
void for_each_declaration(std::string_view text, Fn&& fn) {
  for_each_css_declaration_piece(text, [&](std::string_view piece) { visit_segment(piece, fn); });
}

}  // namespace

void check_css_declaration(std::string_view name, std::string_view value) {
  if (!css_property_lookup(name)) return;
  if (name.size() >= 2 && name[0] == '-' && name[1] == '-') return;
  if (css_property_is_noop(name)) {
    note_noop_property(name);
    return;
  }
  value = strip_important(css_trim(value));
  if (value.find("var(") != std::string_view::npos) return;
  if (value.find("{{") != std::string_view::npos) return;
  if (css_ident_equals(value, "inherit") || css_ident_equals(value, "initial") ||
      css_ident_equals(value, "unset") || css_ident_equals(value, "revert")) {
    return;
  }
  UIStyle scratch;
  apply_css_declaration(scratch, name, value);
  if (!scratch.any_set()) {
    std::string text(name);
    text += ": ";
    text += value;
    note_value_issue(text);
  }
}

std::vector<CssDeclaration> split_css_declarations(std::string_view text) {
  std::vector<CssDeclaration> out;
  for_each_declaration(text, [&](std::string_view name, std::string_view value) {
    out.push_back(CssDeclaration{std::string(name), std::string(value)});
  });
  return out;
}

UIStyle parse_css_declarations(std::string_view text) {
  UIStyle style;
  for_each_declaration(text, [&](std::string_view name, std::string_view value) {
    name = css_trim(name);
    // The check above judges a value without its "!important", so it is
    // applied without it too: a declaration the check passes silently must
    // not then set nothing.
    value = strip_important(css_trim(value));
    if (!name.empty() && !value.empty()) apply_css_declaration(style, name, value);
  });
  return style;
}

}  // namespace game
