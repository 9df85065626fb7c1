// The apply chain's text branches.
#include <cmath>

#include "ui/css/apply/css_apply.h"
#include "ui/css/apply/css_apply_branches.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"

namespace game::css_branch {
namespace {

// A float read for an integer field: nothing for NaN, infinities and values
// outside the 32-bit range, so the conversion is always defined.
std::optional<int32_t> truncate_to_int32(float v) {
  // This test must come first, since a NaN would pass both range comparisons below and reach the
  // cast.
  if (!std::isfinite(v)) return std::nullopt;
  // The range is checked in double because a float cannot hold 2147483647 exactly. Truncation goes
  // toward zero: 400.7 gives 400 and -2.9 gives -2.
  const double t = std::trunc(static_cast<double>(v));
  if (t < -2147483648.0 || t > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(t);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The starting point for a partial update: a copy of what the record holds, or an empty
// decoration. Callers change one part and store the whole copy back, which keeps the other parts.
CssTextDecoration current_decoration(const UIStyle& s) {
  return s.text_decoration ? *s.text_decoration : CssTextDecoration{};
}

}  // namespace

// Keeps at most one of line_height and line_height_factor set. Both are written on every accepted
// path, because a leftover in the other field would leave two answers to the same question.
void line_height(UIStyle& s, std::string_view, std::string_view v) {
  v = css_trim(v);
  if (css_ident_equals(v, "normal")) {
    // "normal" is stored as an auto length instead of unsetting both fields; otherwise
    // inherit_ui_style would see a gap and fill in the parent's line height.
    s.line_height = CssLength(0, CssLengthUnit::Auto);
    s.line_height_factor.reset();
    return;
  }
  if (auto len = parse_css_length_text(v)) {
    // The length parser succeeding does not prove that a unit was written, so the text is scanned
    // backwards for one. "24px" meets the letter x at once and is a length; "1.5" meets the digit
    // 5 first and goes on to be read as a factor. Other characters, such as a closing parenthesis,
    // are stepped over.
    bool has_unit = false;
    for (size_t i = v.size(); i > 0; --i) {
      const char c = v[i - 1];
      if (is_ascii_letter(c) || c == '%') {
        has_unit = true;
        break;
      }
      if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') break;
    }
    if (has_unit) {
      s.line_height = std::move(*len);
      s.line_height_factor.reset();
      return;
    }
  }
  const auto n = parse_css_number_text(v, true);
  if (!n) return;
  s.line_height_factor = *n;
  s.line_height.reset();
}

// Tries the names first, then a number, which is cut to a whole weight: 350.9 stores 350. A value
// that is neither keeps the earlier weight.
void font_weight(UIStyle& s, std::string_view, std::string_view v) {
  static constexpr struct {
    std::string_view name;
    int32_t weight;
  } kNames[] = {{"thin", 100}, {"light", 300}, {"normal", 400}, {"medium", 500}, {"bold", 700}, {"black", 900}};
  for (const auto& k : kNames) {
    if (css_ident_equals(v, k.name)) {
      s.font_weight = k.weight;
      return;
    }
  }
  const auto n = parse_css_number_text(v);
  if (!n) return;
  if (auto w = truncate_to_int32(*n)) s.font_weight = *w;
}

// Stores a single family: the first in the list that is not a generic name. From "sans-serif, 'My
// Font', serif" it keeps My Font. A list of generic names alone stores nothing.
void font_family(UIStyle& s, std::string_view, std::string_view v) {
  static constexpr std::string_view kGeneric[] = {"sans-serif", "serif",   "monospace",     "system-ui",   "cursive",
                                             "fantasy",    "ui-sans-serif", "ui-serif", "ui-monospace"};
  for (std::string_view piece : split_css_commas(v)) {
    piece = css_trim(piece);
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one. Quotes go before the generic test, so a quoted "serif" is skipped too.
    if (piece.size() >= 2 && (piece.front() == '"' || piece.front() == '\'') && piece.back() == piece.front()) {
      piece = css_trim(piece.substr(1, piece.size() - 2));
    }
    if (piece.empty()) continue;
    bool generic = false;
    for (std::string_view g : kGeneric) generic = generic || css_ident_equals(piece, g);
    if (generic) continue;
    s.font_family = std::string(piece);
    return;
  }
}

// Only a flag is stored, so "oblique" and "italic" come out the same.
void font_style(UIStyle& s, std::string_view, std::string_view v) {
  if (css_ident_equals(v, "italic") || css_ident_equals(v, "oblique")) s.italic = true;
  else if (css_ident_equals(v, "normal")) s.italic = false;
}

// Codes are 0 left, 1 right, 2 center, 3 justify. "start" and "end" become left and right whatever
// the text direction.
void text_align(UIStyle& s, std::string_view, std::string_view v) {
  if (css_ident_equals(v, "left") || css_ident_equals(v, "start")) s.text_align = 0;
  else if (css_ident_equals(v, "right") || css_ident_equals(v, "end")) s.text_align = 1;
  else if (css_ident_equals(v, "center")) s.text_align = 2;
  else if (css_ident_equals(v, "justify")) s.text_align = 3;
}

void white_space(UIStyle& s, std::string_view, std::string_view v) {
  // The position in this table is the stored code, so reordering the entries changes the meaning
  // of every stored value.
  static constexpr std::string_view kCodes[] = {"normal", "nowrap", "pre", "pre-wrap", "pre-line"};
  for (int32_t code = 0; code < 5; ++code) {
    if (css_ident_equals(v, kCodes[code])) {
      s.white_space = code;
      // Derived from the code in the same step, so that the two fields cannot disagree after a
      // white-space declaration.
      s.no_wrap = !white_space_wraps(code);
      return;
    }
  }
}

// Codes 0 to 5 are table positions and 6 means that the length field applies. A keyword leaves an
// earlier length in place, so it is the code, not the presence of a length, that tells which form
// was declared last.
void vertical_align(UIStyle& s, std::string_view, std::string_view v) {
  static constexpr std::string_view kCodes[] = {"baseline", "middle", "top", "bottom", "text-top", "text-bottom"};
  for (int32_t code = 0; code < 6; ++code) {
    if (css_ident_equals(v, kCodes[code])) {
      s.vertical_align = code;
      return;
    }
  }
  if (auto len = parse_css_length_text(v)) {
    s.vertical_align = 6;
    s.vertical_align_length = std::move(*len);
  }
}

void text_overflow(UIStyle& s, std::string_view, std::string_view v) {
  s.text_overflow_ellipsis = css_ident_equals(v, "ellipsis");
}

void text_transform(UIStyle& s, std::string_view, std::string_view v) {
  static constexpr std::string_view kCodes[] = {"none", "uppercase", "lowercase", "capitalize"};
  for (uint8_t code = 0; code < 4; ++code) {
    if (css_ident_equals(v, kCodes[code])) {
      s.text_transform = code;
      return;
    }
  }
}

// 0 stands for no clamp. Numbers are truncated, so 2.9 gives 2, and results below zero are
// refused.
void line_clamp(UIStyle& s, std::string_view, std::string_view v) {
  if (css_ident_equals(v, "none")) {
    s.line_clamp = 0;
    return;
  }
  const auto n = parse_css_number_text(v);
  if (!n) return;
  const auto lines = truncate_to_int32(*n);
  if (lines && *lines >= 0) s.line_clamp = *lines;
}

void letter_spacing(UIStyle& s, std::string_view, std::string_view v) {
  if (css_ident_equals(v, "normal")) {
    // "normal" becomes a set length of zero, which stops the parent's spacing from being
    // inherited.
    s.letter_spacing = CssLength(0, CssLengthUnit::Px);
  } else if (auto len = parse_css_length_text(v)) {
    s.letter_spacing = std::move(*len);
  }
}

void text_decoration(UIStyle& s, std::string_view, std::string_view v) {
  static constexpr std::string_view kLines[] = {"none", "underline", "line-through", "overline"};
  static constexpr std::string_view kStyles[] = {"solid", "double", "dotted", "dashed", "wavy"};
  CssTextDecoration d = current_decoration(s);
  bool accepted = false;
  for (std::string_view piece : split_css_spaces(v)) {
    piece = css_trim(piece);
    if (piece.empty()) continue;
    bool matched = false;
    for (uint8_t code = 0; code < 4 && !matched; ++code) {
      if (css_ident_equals(piece, kLines[code])) {
        d.line = code;
        matched = true;
      }
    }
    // Style words are recognised but not stored. Matching them here keeps them from being tried as
    // a colour or a length.
    for (std::string_view style : kStyles) matched = matched || css_ident_equals(piece, style);
    if (!matched) {
      if (auto c = parse_css_color_text(piece)) {
        d.color = *c;
        matched = true;
      } else if (auto len = parse_css_length_text(piece)) {
        d.thickness = std::move(*len);
        matched = true;
      }
    }
    accepted = accepted || matched;
  }
  // Without at least one recognised word the record is left alone, so junk does not turn an unset
  // decoration into an empty one.
  if (accepted) s.text_decoration = std::move(d);
}

// Parses before touching the record, so a refused colour leaves the line and thickness as they
// were.
void text_decoration_color(UIStyle& s, std::string_view, std::string_view v) {
  auto c = parse_css_color_text(v);
  if (!c) return;
  CssTextDecoration d = current_decoration(s);
  d.color = *c;
  s.text_decoration = std::move(d);
}

void text_decoration_thickness(UIStyle& s, std::string_view, std::string_view v) {
  auto len = parse_css_length_text(v);
  if (!len) return;
  CssTextDecoration d = current_decoration(s);
  d.thickness = std::move(*len);
  s.text_decoration = std::move(d);
}

void break_words(UIStyle& s, std::string_view, std::string_view v) {
  // Three keywords share one flag; every other value writes false, which also overrides an
  // inherited true.
  s.break_words = css_ident_equals(v, "break-word") || css_ident_equals(v, "anywhere") ||
                  css_ident_equals(v, "break-all");
}

}  // namespace game::css_branch
