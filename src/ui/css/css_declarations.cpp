/*
 * Cuts declaration text into name and value pairs, applies them to a style, and reports known
 * properties whose value has no effect. The splitter looks for each ";" and hands every segment to
 * a second scan that finds its colon; both scans skip quoted text and escapes in the same way.
 * Values leave the splitter raw, and "!important" comes off only where a value is applied or
 * checked.
 */
#include "ui/css/css_declarations.h"

#include "ui/css/css_apply.h"
#include "ui/css/css_property_registry.h"
#include "ui/css/css_text.h"
#include "ui/css/ui_diagnostics.h"

namespace game {
namespace {

// The value without a final "!important" (any case, blanks allowed after "!").
std::string_view strip_important(std::string_view value) {
  // The search runs from the end and the word after "!" must match, so "red ! important" becomes
  // "red" while "a!b" comes back whole.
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

void add_segment(std::vector<CssDeclaration>& out, std::string_view seg) {
  seg = css_trim(seg);
  if (seg.empty()) return;
  const size_t colon = find_colon(seg);
  if (colon == std::string_view::npos) return;
  std::string_view name = seg.substr(0, colon);
  while (!name.empty() && css_is_space(name.back())) name.remove_suffix(1);
  if (name.empty()) return;
  // The value keeps its blanks and any "!important": "color: red" is stored as "color" and " red".
  out.push_back(CssDeclaration{std::string(name), std::string(seg.substr(colon + 1))});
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
  // A var() reference is not resolved here, so a trial apply could not judge the value.
  if (value.find("var(") != std::string_view::npos) return;
  if (value.find("{{") != std::string_view::npos) return;
  if (css_ident_equals(value, "inherit") || css_ident_equals(value, "initial") ||
      css_ident_equals(value, "unset") || css_ident_equals(value, "revert")) {
    return;
  }
  // The value is tried on an empty style; if nothing is set afterwards, the apply chain did not
  // take it.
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
  char quote = 0;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // The floor keeps a stray ")" from pushing the depth below zero, where no later ";" would
      // cut.
      if (depth > 0) --depth;
    } else if (c == ';' && depth == 0) {
      add_segment(out, text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last declaration needs no closing ";".
  if (start < text.size()) add_segment(out, text.substr(start));
  return out;
}

UIStyle parse_css_declarations(std::string_view text) {
  UIStyle style;
  for (const CssDeclaration& d : split_css_declarations(text)) {
    const std::string_view name = css_trim(d.name);
    const std::string_view value = strip_important(css_trim(d.value));
    // A value that was only "!important" is empty by now and is skipped.
    if (name.empty() || value.empty()) continue;
    apply_css_declaration(style, name, value);
  }
  return style;
}

}  // namespace game
