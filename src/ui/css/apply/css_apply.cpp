/*
 * Turns one CSS declaration into writes on a style record. The name is looked up without regard to
 * ASCII case in an index built once, and the row found there either names a length field, which is
 * parsed and stored directly, or a branch function that reads the value itself. Shorthand branches
 * parse all their pieces before they touch the style, so a bad piece leaves the earlier values
 * standing. The keyword branches translate words into the integer codes the layout fields hold.
 */
#include "ui/css/apply/css_apply.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "ui/css/apply/css_apply_branches.h"
#include "ui/css/properties/css_property_registry.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"

namespace game {
namespace {

// A row uses one of its two pointers: with `length_field` set the value is stored there as a
// length and `branch` is not called; otherwise `branch` must be set. The shared no-op row has
// neither, so callers must compare against it before using a row.
struct DispatchRow {
  const char* name;
  css_branch::Branch branch;
  UiLen UIStyle::*length_field;
};

constexpr DispatchRow kDispatch[] = {
#include "ui/css/apply/css_apply_table.inc"
};

// The no-op properties share one row that writes nothing.
constexpr DispatchRow kNoopRow = {"", nullptr, nullptr};

// One lookup answers both questions the dispatch asks: is the name a no-op,
// and which branch does it take.
const DispatchRow* find_row(std::string_view name) {
  // Built on the first lookup and constant afterwards. The row pointers stay valid because the
  // table has static storage. Since emplace keeps an existing key, the first row of a name wins,
  // and a name with a dispatch row is not turned into a no-op by the registry loop below.
  static const auto index = [] {
    std::unordered_map<std::string_view, const DispatchRow*> m;
    for (const DispatchRow& row : kDispatch) m.emplace(row.name, &row);
    for (const CssPropertyInfo& info : css_property_registry) {
      if (std::string_view(info.kind) == "noop") m.emplace(info.name, &kNoopRow);
    }
    return m;
  }();
  // Lower-casing into a stack buffer avoids an allocation for each declaration. A name of 64
  // characters still fits; a longer one counts as unknown rather than being cut, since a cut name
  // could match a different property.
  char buf[64];
  if (name.empty() || name.size() > sizeof buf) return nullptr;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const auto it = index.find(std::string_view(buf, name.size()));
  return it == index.end() ? nullptr : it->second;
}

// One keyword -> code row of a keyword property.
struct Keyword {
  std::string_view text;
  int32_t code;
};

template <size_t N>
std::optional<int32_t> match_keyword(std::string_view value, const Keyword (&table)[N]) {
  // An empty result means no keyword matched, which is different from a match whose code is 0,
  // such as `column` or `nowrap`.
  for (const Keyword& k : table) {
    if (css_ident_equals(value, k.text)) return k.code;
  }
  return std::nullopt;
}

// The codes in these tables follow Yoga's enum numbering, so they can't be reordered or renumbered
// freely.
constexpr Keyword kFlexDirection[] = {{"column", 0}, {"column-reverse", 1}, {"row", 2}, {"row-reverse", 3}};
// Justify codes count differently from the align codes below: `center` is 1 here but 2 there, and
// `flex-start` is 0 here but 1 there. A row must not be copied from one kind of table to the
// other.
constexpr Keyword kJustifyContent[] = {{"flex-start", 0}, {"start", 0},         {"center", 1},
                                       {"flex-end", 2},   {"end", 2},           {"space-between", 3},
                                       {"space-around", 4}, {"space-evenly", 5}};
// `start` and `flex-start` share a code, as do `end` and `flex-end`, so the stored value no longer
// tells which spelling was used.
constexpr Keyword kAlignItems[] = {{"stretch", 4}, {"flex-start", 1}, {"start", 1}, {"flex-end", 3},
                                   {"end", 3},     {"center", 2},     {"baseline", 5}};
constexpr Keyword kAlignSelf[] = {{"auto", 0}, {"stretch", 4}, {"flex-start", 1}, {"start", 1},
                                  {"flex-end", 3}, {"end", 3}, {"center", 2}};
constexpr Keyword kAlignContent[] = {{"normal", 4},       {"stretch", 4},      {"center", 2},
                                     {"start", 1},        {"flex-start", 1},   {"end", 3},
                                     {"flex-end", 3},     {"space-between", 6}, {"space-around", 7},
                                     {"space-evenly", 8}};
constexpr Keyword kFlexWrap[] = {{"nowrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
constexpr Keyword kJustifyItems[] = {{"normal", 4}, {"stretch", 4}, {"start", 1}, {"flex-start", 1},
                                     {"end", 3},    {"flex-end", 3}, {"center", 2}};
constexpr Keyword kJustifySelf[] = {{"normal", 4}, {"stretch", 4}, {"start", 1}, {"flex-start", 1},
                                    {"end", 3},    {"flex-end", 3}, {"center", 2}, {"auto", 0}};

}  // namespace

void apply_css_declaration(UIStyle& style, std::string_view name, std::string_view value) {
  const DispatchRow* row = find_row(name);
  if (!row || row == &kNoopRow) return;
  // A length that fails to parse leaves the field as an earlier declaration set it.
  if (row->length_field) {
    if (auto len = parse_css_length_text(value)) style.*(row->length_field) = std::move(*len);
    return;
  }
  row->branch(style, name, value);
}

bool css_declaration_has_branch(std::string_view name) {
  const DispatchRow* row = find_row(name);
  return row && row != &kNoopRow;
}

bool white_space_wraps(int32_t code) { return code != 1 && code != 2; }

void parse_box_shorthand(std::string_view value, UiLen& all, UiLen& left, UiLen& top, UiLen& right,
                         UiLen& bottom) {
  const auto pieces = split_css_whitespace(value);
  if (pieces.empty() || pieces.size() > 4) return;
  // All pieces are parsed into this array before a field changes, so `4px bogus` leaves the whole
  // previous box in place.
  std::optional<CssLength> v[4];
  for (size_t i = 0; i < pieces.size(); ++i) {
    v[i] = parse_css_length_text(pieces[i]);
    if (!v[i]) return;
  }
  // Every field is cleared, not only those about to be written. Otherwise a side left from an
  // earlier `padding-left` would stay beside a new all-sides value, or an old all-sides value
  // beside new sides.
  all.reset();
  left.reset();
  top.reset();
  right.reset();
  bottom.reset();
  switch (pieces.size()) {
    case 1: all = std::move(v[0]); break;
    // Two values are vertical then horizontal: `4px 8px` gives top and bottom 4px, right and left
    // 8px. Each shared value is copied for its first field and moved into its second; swapping
    // those would copy from a moved-from value.
    case 2: top = v[0]; bottom = std::move(v[0]); right = v[1]; left = std::move(v[1]); break;
    // With three values the middle one serves both horizontal sides: `1px 2px 3px` gives top 1px,
    // right and left 2px, bottom 3px.
    case 3: top = std::move(v[0]); right = v[1]; left = std::move(v[1]); bottom = std::move(v[2]); break;
    default:
      top = std::move(v[0]);
      right = std::move(v[1]);
      bottom = std::move(v[2]);
      left = std::move(v[3]);
  }
}

namespace css_branch {

void padding(UIStyle& s, std::string_view, std::string_view v) {
  parse_box_shorthand(v, s.padding, s.padding_left, s.padding_top, s.padding_right, s.padding_bottom);
}

void margin(UIStyle& s, std::string_view, std::string_view v) {
  parse_box_shorthand(v, s.margin, s.margin_left, s.margin_top, s.margin_right, s.margin_bottom);
}

void gap(UIStyle& s, std::string_view, std::string_view v) {
  const auto pieces = split_css_whitespace(v);
  if (pieces.empty() || pieces.size() > 2) return;
  // With one piece, front and back are the same text, so `gap: 8px` sets both gaps to 8px; `4px
  // 8px` sets rows to 4px and columns to 8px.
  auto row = parse_css_length_text(pieces.front());
  auto column = parse_css_length_text(pieces.back());
  if (!row || !column) return;
  s.row_gap = std::move(*row);
  s.column_gap = std::move(*column);
}

void z_index(UIStyle& s, std::string_view, std::string_view v) {
  if (css_ident_equals(v, "auto")) {
    s.z_index = 0;
    return;
  }
  // The number reader ignores a suffix, so this stricter test comes first and turns away text that
  // is not wholly a number.
  if (!is_css_number_text(v)) return;
  const auto n = parse_css_number_text(v);
  // Accepts whole numbers strictly between -1000000 and 1000000, so 2.5 and 1000000 both write
  // nothing. Within that range a float holds each integer exactly and the cast below can't
  // overflow.
  if (!n || !std::isfinite(*n) || std::trunc(*n) != *n || std::fabs(*n) >= 1000000.0f) return;
  s.z_index = static_cast<int32_t>(*n);
}

void visibility(UIStyle& s, std::string_view, std::string_view v) {
  if (css_ident_equals(v, "visible")) s.visible = true;
  else if (css_ident_equals(v, "hidden") || css_ident_equals(v, "collapse")) s.visible = false;
}

// Each known keyword sets all three display fields, so switching from one mode to another leaves
// no trace of the old one; an unknown keyword changes nothing. The direction implied by the mode
// goes into its own field, apart from the `flex_direction` a declaration sets.
void display(UIStyle& s, std::string_view, std::string_view v) {
  using namespace yoga_code;
  if (css_ident_equals(v, "flex") || css_ident_equals(v, "inline-flex")) {
    s.display_none = DisplayFlex;
    s.display_grid = false;
    s.display_flex_direction = Row;
  } else if (css_ident_equals(v, "grid")) {
    s.display_none = DisplayFlex;
    s.display_grid = true;
    s.display_flex_direction = Column;
  } else if (css_ident_equals(v, "block") || css_ident_equals(v, "inline-block") || css_ident_equals(v, "inline")) {
    s.display_none = DisplayFlex;
    s.display_grid = false;
    s.display_flex_direction = Column;
  } else if (css_ident_equals(v, "none")) {
    s.display_none = DisplayNone;
    s.display_grid = false;
    s.display_flex_direction.reset();
  }
}

void position(UIStyle& s, std::string_view, std::string_view v) {
  using namespace yoga_code;
  if (css_ident_equals(v, "static") || css_ident_equals(v, "relative")) {
    s.position = PositionRelative;
  } else if (css_ident_equals(v, "absolute") || css_ident_equals(v, "fixed")) {
    s.position = PositionAbsolute;
  } else if (css_ident_equals(v, "sticky")) {
    s.position = PositionRelative;
    s.position_sticky = true;
  }
}

void alignment_keyword(UIStyle& s, std::string_view name, std::string_view v) {
  // The check keeps an unmatched keyword from clearing a field that an earlier declaration filled.
  auto write = [&](UiInt& field, std::optional<int32_t> code) {
    if (code) field = *code;
  };
  if (css_ident_equals(name, "flex-direction")) write(s.flex_direction, match_keyword(v, kFlexDirection));
  else if (css_ident_equals(name, "justify-content")) write(s.justify_content, match_keyword(v, kJustifyContent));
  else if (css_ident_equals(name, "align-items")) write(s.align_items, match_keyword(v, kAlignItems));
  else if (css_ident_equals(name, "align-self")) write(s.align_self, match_keyword(v, kAlignSelf));
  else if (css_ident_equals(name, "align-content")) write(s.align_content, match_keyword(v, kAlignContent));
  else if (css_ident_equals(name, "flex-wrap")) write(s.flex_wrap, match_keyword(v, kFlexWrap));
  else if (css_ident_equals(name, "justify-items")) write(s.justify_items, match_keyword(v, kJustifyItems));
  else if (css_ident_equals(name, "justify-self")) write(s.justify_self, match_keyword(v, kJustifySelf));
  else if (css_ident_equals(name, "grid-auto-flow") && css_ident_equals(v, "row")) s.grid_auto_flow_row = true;
}

void place_items(UIStyle& s, std::string_view, std::string_view v) {
  const auto pieces = split_css_whitespace(v);
  if (pieces.empty() || pieces.size() > 2) return;
  // Both halves go through the normal longhand path into a scratch style, and the real one is
  // written only when both succeed. `center` sets both fields to code 2; `start center` gives
  // align 1 and justify 2.
  UIStyle scratch;
  apply_css_declaration(scratch, "align-items", pieces.front());
  apply_css_declaration(scratch, "justify-items", pieces.back());
  if (!scratch.align_items || !scratch.justify_items) return;
  s.align_items = scratch.align_items;
  s.justify_items = scratch.justify_items;
}

void flex_factor(UIStyle& s, std::string_view name, std::string_view v) {
  const auto n = parse_css_number_text(v);
  if (!n) return;
  if (css_ident_equals(name, "flex-grow")) s.flex_grow = *n;
  else s.flex_shrink = *n;
}

void flex(UIStyle& s, std::string_view, std::string_view v) {
  // These starting values serve the numeric forms, where omitted parts keep them: `flex: 2` ends
  // as grow 2, shrink 1, basis 0%. The keywords override them: `none` is 0 0 auto, `auto` is 1 1
  // auto and `initial` is 0 1 auto.
  float grow = 1, shrink = 1;
  CssLength basis(0, CssLengthUnit::Percent);
  if (css_ident_equals(v, "none")) {
    grow = 0, shrink = 0, basis = CssLength(0, CssLengthUnit::Auto);
  } else if (css_ident_equals(v, "auto")) {
    basis = CssLength(0, CssLengthUnit::Auto);
  } else if (css_ident_equals(v, "initial")) {
    grow = 0, basis = CssLength(0, CssLengthUnit::Auto);
  } else {
    const auto pieces = split_css_whitespace(v);
    if (pieces.empty() || pieces.size() > 3) return;
    size_t i = 0;
    // Consumes a piece only on success. The negated comparison refuses NaN as well as negative
    // numbers, and a refusal ends the whole declaration.
    auto factor = [&](float& out) {
      const auto n = parse_css_number_text(pieces[i]);
      if (!n || !(*n >= 0)) return false;
      out = *n;
      ++i;
      return true;
    };
    // Leading numbers are factors and what follows is the basis. `2 0 10px` gives grow 2, shrink
    // 0, basis 10px; `10px` alone skips this block and keeps both factors at 1. A third number, as
    // in `1 1 0`, is not taken as a factor but read as a length below.
    if (is_css_number_text(pieces[i])) {
      if (!factor(grow)) return;
      if (i < pieces.size() && is_css_number_text(pieces[i]) && !factor(shrink)) return;
    }
    if (i < pieces.size()) {
      auto len = parse_css_length_text(pieces[i]);
      if (!len) return;
      basis = std::move(*len);
      ++i;
    }
    // Pieces left over after the basis make the whole value invalid, and since the style is
    // written only below, nothing has changed yet.
    if (i != pieces.size()) return;
  }
  s.flex_grow = grow;
  s.flex_shrink = shrink;
  s.flex_basis = std::move(basis);
}

void aspect_ratio(UIStyle& s, std::string_view, std::string_view v) {
  v = css_trim(v);
  const size_t slash = v.find('/');
  if (slash == std::string_view::npos) {
    const auto n = parse_css_number_text(v);
    if (n && *n > 0) s.aspect_ratio = *n;
    return;
  }
  const auto a = parse_css_number_text(v.substr(0, slash));
  const auto b = parse_css_number_text(v.substr(slash + 1));
  // `16/9` stores about 1.778. Requiring both sides to be positive rules out a division by zero
  // and a ratio of zero or less.
  if (a && b && *a > 0 && *b > 0) s.aspect_ratio = *a / *b;
}

void opacity(UIStyle& s, std::string_view, std::string_view v) {
  v = css_trim(v);
  size_t used = 0;
  const float n = css_strtof(v, &used);
  // No characters consumed means there was no number, so the earlier opacity stays.
  if (used == 0) return;
  // A percentage is that share of 1: read as the bare number, '50%' would
  // store 50 and draw fully opaque. Every other suffix is ignored, as the
  // number reader ignores it elsewhere ('0.5px' is 0.5).
  s.opacity = css_trim(v.substr(used)) == "%" ? n * 0.01f : n;
}

void pointer_events(UIStyle& s, std::string_view, std::string_view v) {
  if (css_ident_equals(v, "none")) s.pointer_events = false;
  else if (css_ident_equals(v, "auto")) s.pointer_events = true;
}

void color(UIStyle& s, std::string_view, std::string_view v) {
  if (auto c = parse_css_color_text(v)) s.color = *c;
}

}  // namespace css_branch
}  // namespace game
