/*
 * Expands the layout utilities: display, flex, alignment, spacing, sizes, insets, overflow,
 * pointer events and grid. Each group function starts from an empty record and fills in what its
 * class stands for, so a value that does not resolve simply leaves fields unset. Simple keywords
 * are written as layout codes, lengths come from the theme through the resolvers, and values with
 * a CSS grammar of their own are put together as declaration text for the CSS parser. Functions
 * shared by several prefixes rely on the token's argument, whose bits or numbers must agree with
 * the dispatch table.
 */
#include "ui/css/utilities/utility_layout.h"

#include <cmath>
#include <limits>
#include <string>

#include "ui/css/cascade/css_declarations.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/utilities/utility_resolvers.h"
#include "ui/flex/flex_types.h"

namespace game {
namespace {

// The style record keeps layout enums as plain integers; this is the one conversion used for them
// here.
template <typename E>
int32_t code(E e) {
  return static_cast<int32_t>(e);
}

// Suffixes are pasted into the text largely unchecked, which leaves it to the declaration parser
// to judge the value.
UIStyle declared(const std::string& text) { return parse_css_declarations(text); }

// Sides of the inset and gap masks, as in the padding masks.
constexpr uint8_t kLeft = 1, kTop = 2, kRight = 4, kBottom = 8;

}  // namespace

// The mask adds up the sides: 5 is left and right (1 + 4), 10 is top and bottom (2 + 8). An empty
// length writes nothing, so the record stays as it was.
void set_padding_sides(UIStyle& s, const std::optional<CssLength>& length, uint8_t mask) {
  if (!length) return;
  // All four sides go into the shorthand field alone; the side fields are left untouched, not
  // filled with copies.
  if (mask == 15) {
    s.padding = length;
    return;
  }
  if (mask & kLeft) s.padding_left = length;
  if (mask & kTop) s.padding_top = length;
  if (mask & kRight) s.padding_right = length;
  if (mask & kBottom) s.padding_bottom = length;
}

// Follows the same mask rules as the padding, including the shorthand field for 15.
void set_margin_sides(UIStyle& s, const std::optional<CssLength>& length, uint8_t mask) {
  if (!length) return;
  if (mask == 15) {
    s.margin = length;
    return;
  }
  if (mask & kLeft) s.margin_left = length;
  if (mask & kTop) s.margin_top = length;
  if (mask & kRight) s.margin_right = length;
  if (mask & kBottom) s.margin_bottom = length;
}

// Despite its name, display_none holds a display code, not a flag. Flex and block classes both
// write the flex code and differ in the default direction, row against column; the inline forms
// give the same record as their block forms. That direction has its own field, apart from the
// flex_direction that "flex-row" or "flex-col" set.
UIStyle expand_display_utility(const UtilityToken& t) {
  UIStyle s;
  const std::string_view c = t.cls;
  if (c == "flex" || c == "inline-flex") {
    s.display_none = yoga_code::DisplayFlex;
    s.display_flex_direction = yoga_code::Row;
  } else if (c == "block" || c == "inline-block" || c == "inline") {
    s.display_none = yoga_code::DisplayFlex;
    s.display_flex_direction = yoga_code::Column;
  } else if (c == "grid") {
    return declared("display:grid");
  } else if (c == "hidden") {
    s.display_none = yoga_code::DisplayNone;
  } else if (c == "invisible") {
    // Visibility has its own field and leaves the display code unset, unlike "hidden".
    s.visible = false;
  } else if (c == "visible") {
    s.visible = true;
  }
  return s;
}

// The sign is put in front as text: "-z-10" becomes "z-index:-10", and "z-[5]" becomes
// "z-index:5".
UIStyle expand_z_index_utility(const UtilityToken& t) {
  const std::string_view value = utility_arbitrary_raw(t.suffix).value_or(t.suffix);
  std::string text = "z-index:";
  if (t.negative) text += '-';
  text += value;
  return declared(text);
}

UIStyle expand_aspect_utility(const UtilityToken& t) {
  if (t.suffix == "square") return declared("aspect-ratio:1");
  if (t.suffix == "video") return declared("aspect-ratio:16/9");
  if (t.suffix == "auto") {
    // The layout engine's undefined ratio.
    UIStyle s;
    // NaN is unequal even to itself, so code that reads this field has to test it with isnan and
    // not with a comparison.
    s.aspect_ratio = std::numeric_limits<float>::quiet_NaN();
    return s;
  }
  // A bracketed ratio is used without its brackets, so "aspect-[4/3]" is declared as
  // "aspect-ratio:4/3".
  return declared("aspect-ratio:" + std::string(utility_arbitrary_raw(t.suffix).value_or(t.suffix)));
}

UIStyle expand_align_content_utility(const UtilityToken& t) {
  std::string value(t.suffix);
  // The utility names shorten these three CSS keywords: "content-between" stands for
  // "space-between". Other suffixes pass through unchanged.
  if (value == "between" || value == "around" || value == "evenly") value = "space-" + value;
  return declared("align-content:" + value);
}

// The names are mutually exclusive, so at most one of the tests below fires and their order does
// not matter.
UIStyle expand_flex_utility(const UtilityToken& t) {
  UIStyle s;
  const std::string_view c = t.cls;
  struct Direction {
    std::string_view name;
    flex::FlexDirection direction;
  };
  static constexpr Direction kDirections[] = {{"flex-row", flex::FlexDirection::Row},
                                              {"flex-col", flex::FlexDirection::Column},
                                              {"flex-row-reverse", flex::FlexDirection::RowReverse},
                                              {"flex-col-reverse", flex::FlexDirection::ColumnReverse}};
  for (const Direction& d : kDirections) {
    if (c == d.name) s.flex_direction = code(d.direction);
  }
  if (c == "flex-wrap") s.flex_wrap = code(flex::Wrap::Wrap);
  if (c == "flex-nowrap") s.flex_wrap = code(flex::Wrap::NoWrap);
  if (c == "flex-wrap-reverse") s.flex_wrap = code(flex::Wrap::WrapReverse);
  // Sets the three parts of the flex shorthand together. "flex-1" has a basis of 0%, so items
  // share the whole space, while "flex-auto" starts from each item's own size and shares what is
  // left.
  auto sizing = [&s](float grow, float shrink, flex::Value basis) {
    s.flex_grow = grow;
    s.flex_shrink = shrink;
    assign_optional_css_length(s.flex_basis, basis);
  };
  if (c == "flex-1") sizing(1, 1, flex::Value{0, flex::Unit::Percent});
  if (c == "flex-auto") sizing(1, 1, flex::Value{0, flex::Unit::Auto});
  if (c == "flex-none") sizing(0, 0, flex::Value{0, flex::Unit::Auto});
  if (c == "flex-initial") return declared("flex: initial");
  if (c == "grow") s.flex_grow = 1.0f;
  if (c == "grow-0") s.flex_grow = 0.0f;
  if (c == "shrink") s.flex_shrink = 1.0f;
  if (c == "shrink-0") s.flex_shrink = 0.0f;
  return s;
}

UIStyle expand_alignment_utility(const UtilityToken& t) {
  UIStyle s;
  struct Row {
    std::string_view name;
    // A pointer to the member lets one loop write whichever of the four fields a row names.
    std::optional<int32_t> UIStyle::*field;
    int32_t value;
  };
  static const Row kRows[] = {
      {"justify-start", &UIStyle::justify_content, code(flex::Justify::FlexStart)},
      {"justify-end", &UIStyle::justify_content, code(flex::Justify::FlexEnd)},
      {"justify-center", &UIStyle::justify_content, code(flex::Justify::Center)},
      {"justify-between", &UIStyle::justify_content, code(flex::Justify::SpaceBetween)},
      {"justify-around", &UIStyle::justify_content, code(flex::Justify::SpaceAround)},
      {"justify-evenly", &UIStyle::justify_content, code(flex::Justify::SpaceEvenly)},
      {"items-start", &UIStyle::align_items, code(flex::Align::FlexStart)},
      {"items-end", &UIStyle::align_items, code(flex::Align::FlexEnd)},
      {"items-center", &UIStyle::align_items, code(flex::Align::Center)},
      {"items-baseline", &UIStyle::align_items, code(flex::Align::Baseline)},
      {"items-stretch", &UIStyle::align_items, code(flex::Align::Stretch)},
      {"self-auto", &UIStyle::align_self, code(flex::Align::Auto)},
      {"self-start", &UIStyle::align_self, code(flex::Align::FlexStart)},
      {"self-end", &UIStyle::align_self, code(flex::Align::FlexEnd)},
      {"self-center", &UIStyle::align_self, code(flex::Align::Center)},
      {"self-stretch", &UIStyle::align_self, code(flex::Align::Stretch)},
      // The utility "static" writes the static code, unlike the declaration.
      {"absolute", &UIStyle::position, code(flex::PositionType::Absolute)},
      {"relative", &UIStyle::position, code(flex::PositionType::Relative)},
      {"fixed", &UIStyle::position, code(flex::PositionType::Absolute)},
      {"static", &UIStyle::position, code(flex::PositionType::Static)},
  };
  for (const Row& r : kRows) {
    if (t.cls == r.name) s.*r.field = r.value;
  }
  // Kept out of the table because it sets two fields: the element is laid out as relative, and the
  // flag marks it as sticky.
  if (t.cls == "sticky") {
    s.position = code(flex::PositionType::Relative);
    s.position_sticky = true;
  }
  return s;
}

UIStyle expand_padding_utility(const UtilityToken& t) {
  UIStyle s;
  // The negative flag is not looked at, since dispatch lets no minus through for padding prefixes.
  set_padding_sides(s, resolve_spacing_length(t.suffix, t.theme), t.arg);
  return s;
}

UIStyle expand_margin_utility(const UtilityToken& t) {
  UIStyle s;
  // Applies to "m-auto" and "mx-auto" (masks 15 and 5) and returns before the sign is considered.
  // With another mask, "auto" goes to the spacing resolver like any other suffix.
  if (t.suffix == "auto" && (t.arg == 15 || t.arg == (kLeft | kRight))) {
    set_margin_sides(s, CssLength(0, CssLengthUnit::Auto), t.arg);
    return s;
  }
  std::optional<CssLength> length = resolve_spacing_length(t.suffix, t.theme);
  negate_utility_length(t.negative, length);
  set_margin_sides(s, length, t.arg);
  return s;
}

// Also serves "space-x-" and "space-y-", which therefore set the same gap fields as "gap-x-" and
// "gap-y-". The bits here mean axes, not sides: 1 is the column gap, 2 the row gap, 3 both.
UIStyle expand_gap_utility(const UtilityToken& t) {
  UIStyle s;
  const std::optional<float> px = resolve_spacing_px(t.suffix, t.theme);
  if (!px) return s;
  const CssLength length(*px, CssLengthUnit::Px);
  if (t.arg & 1) s.column_gap = length;
  if (t.arg & 2) s.row_gap = length;
  return s;
}

UIStyle expand_size_utility(const UtilityToken& t) {
  using namespace utility_size;
  UIStyle s;
  if (t.arg == MaxWidth) {
    // A named maximum width of the theme wins over the general size rules; a name not found there
    // goes on to them.
    if (auto it = t.theme.maxWidth.find(t.suffix); it != t.theme.maxWidth.end()) {
      s.max_width = CssLength(it->second, CssLengthUnit::Px);
      return s;
    }
  }
  // Depends on the numbering of the size codes: the three width codes must not exceed MaxWidth,
  // and the height codes must lie above it.
  const UtilityAxis axis = t.arg <= MaxWidth ? UtilityAxis::Width : UtilityAxis::Height;
  const std::optional<CssLength> length = resolve_size_length(t.suffix, t.theme, axis);
  switch (t.arg) {
    case Width: s.width = length; break;
    case MinWidth: s.min_width = length; break;
    case MaxWidth: s.max_width = length; break;
    case Height: s.height = length; break;
    case MinHeight: s.min_height = length; break;
    default: s.max_height = length; break;
  }
  return s;
}

// There is no shorthand field for insets, so "inset-" with mask 15 writes all four sides one by
// one. "-inset-x-2" has mask 5 and sets left and right to the negated length.
UIStyle expand_inset_utility(const UtilityToken& t) {
  UIStyle s;
  std::optional<CssLength> length = resolve_spacing_length(t.suffix, t.theme);
  negate_utility_length(t.negative, length);
  if (!length) return s;
  if (t.arg & kLeft) s.left = length;
  if (t.arg & kTop) s.top = length;
  if (t.arg & kRight) s.right = length;
  if (t.arg & kBottom) s.bottom = length;
  return s;
}

UIStyle expand_overflow_utility(const UtilityToken& t) {
  UIStyle s;
  // Both axes come as the exact names "overflow-<mode>", one axis as a prefix.
  std::string_view text = t.suffix;
  // An exact name arrives with an empty suffix, so the mode has to be cut out of the class itself.
  if (t.arg == 3) {
    text = t.cls;
    consume_prefix(text, "overflow-");
  }
  std::optional<CssOverflow> mode;
  if (text == "visible") mode = CssOverflow::Visible;
  if (text == "hidden") mode = CssOverflow::Hidden;
  // Both names give the same mode; "auto" is not kept apart from "scroll".
  if (text == "scroll" || text == "auto") mode = CssOverflow::Scroll;
  if (!mode) return s;
  if (t.arg & 1) s.overflow_x = mode;
  if (t.arg & 2) s.overflow_y = mode;
  return s;
}

UIStyle expand_pointer_events_utility(const UtilityToken& t) {
  UIStyle s;
  // The two exact names are the only claims that lead here, so whatever is not "auto" is "none".
  s.pointer_events = t.cls == "pointer-events-auto";
  return s;
}

UIStyle expand_grid_template_utility(const UtilityToken& t) {
  // `arg`: 0 columns, 1 rows, 2 auto columns, 3 auto rows.
  static constexpr const char* kProperties[] = {"grid-template-columns", "grid-template-rows", "grid-auto-columns",
                                                "grid-auto-rows"};
  std::string value;
  if (auto raw = utility_arbitrary_raw(t.suffix)) {
    value.assign(*raw);
    // A class token cannot contain spaces, so underscores stand for them: "grid-cols-[200px_1fr]"
    // becomes "grid-template-columns:200px 1fr".
    for (char& c : value) {
      if (c == '_') c = ' ';
    }
  } else if (t.arg <= 1) {
    const bool digits = !t.suffix.empty() && t.suffix.find_first_not_of("0123456789") == std::string_view::npos;
    // "grid-cols-3" becomes "repeat(3,minmax(0,1fr))". The minimum of 0 keeps the columns equal,
    // since a bare 1fr would not shrink below its content.
    if (digits) value = "repeat(" + std::string(t.suffix) + ",minmax(0,1fr))";
    else if (t.suffix == "none") value = "none";
  } else {
    if (t.suffix == "fr") value = "minmax(0,1fr)";
    else if (t.suffix == "auto") value = "auto";
  }
  // An unrecognised suffix has left the value empty, and no declaration is built from it.
  if (value.empty()) return UIStyle{};
  return declared(std::string(kProperties[t.arg & 3]) + ":" + value);
}

UIStyle expand_grid_placement_utility(const UtilityToken& t) {
  // The exact names come with argument 0 and no suffix, so they must be handled before the span
  // rule, which would take them for a column span.
  if (t.cls == "col-auto") return declared("grid-column:auto");
  if (t.cls == "row-auto") return declared("grid-row:auto");
  if (t.cls == "grid-flow-row") return declared("grid-auto-flow:row");
  // `arg`: 0 column span, 1 row span.
  return declared((t.arg == 0 ? "grid-column:span " : "grid-row:span ") + std::string(t.suffix));
}

UIStyle expand_grid_item_utility(const UtilityToken& t) {
  // Tested first because it carries argument 0 and would otherwise be declared as a justify-items
  // without a value.
  if (t.cls == "place-content-center") {
    UIStyle s;
    s.align_content = code(flex::Align::Center);
    s.justify_content = code(flex::Justify::Center);
    return s;
  }
  // `arg`: 0 justify-items, 1 justify-self, 2 place-items.
  static constexpr const char* kProperties[] = {"justify-items", "justify-self", "place-items"};
  // "place-items-center" has argument 2 and is declared as "place-items:center".
  return declared(std::string(kProperties[t.arg % 3]) + ":" + std::string(t.suffix));
}

}  // namespace game
