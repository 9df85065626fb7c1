#pragma once
// game::UIStyle: every CSS property the engine supports, each unset or set.
// The same record is a declared block (what one declaration list says), the
// computed style of a UI node, and an animation's snapshot. A default record
// has every field unset and holds no property defaults: the consumer of an
// unset field decides what it means.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/math/color_matrix.h"
#include "core/math/vec2.h"
#include "ui/css/values/css_heap.h"
#include "ui/css/values/css_length.h"
#include "ui/css/values/css_value_records.h"

namespace game {

struct CssDeclaration;

// Slot kinds: a value with an explicit set byte. A set empty list (written
// by "none") differs from an unset one. Lists and large records are rarely
// set and live on the heap (an unset one is a null pointer), which keeps
// the record, and so every UI node, small.
using UiLen = std::optional<CssLength>;
using UiColor = std::optional<Color>;
using UiInt = std::optional<int32_t>;
using UiEnum = std::optional<uint8_t>;
using UiFlag = std::optional<bool>;
using UiNum = std::optional<float>;
using UiText = std::optional<std::string>;
template <typename T>
using UiList = HeapOptional<std::vector<T>>;
template <typename T>
using UiRec = std::optional<T>;
template <typename T>
using UiBigRec = HeapOptional<T>;
// Utility filter slots: 0 brightness, 1 contrast, 2 grayscale, 3 hue-rotate,
// 4 invert, 5 saturate, 6 sepia, 7 the bare filter class.
using UiFilterSlots = std::array<HeapOptional<ColorMatrix>, 8>;

// Yoga's numbering, as stored in the fields that feed the layout.
namespace yoga_code {
inline constexpr int32_t DisplayFlex = 0, DisplayNone = 1;
inline constexpr int32_t Column = 0, ColumnReverse = 1, Row = 2, RowReverse = 3;
inline constexpr int32_t PositionRelative = 1, PositionAbsolute = 2;
}  // namespace yoga_code

struct UIStyle {
#define UI_STYLE_FIELD(type, name, merge) type name;
#include "ui/css/ui_style_fields.inc"
#undef UI_STYLE_FIELD

  // Plain booleans without a set byte. When true, merging this block resets
  // the computed border image.
  bool border_image_reset = false;
  // Utility classes with no style effect: makes any_set true.
  bool utility_accepted = false;

  // Any set byte, or utility_accepted (border_image_reset does not count).
  bool any_set() const;

  // Clears the field or fields of `property` (the inverse of the apply chain
  // for that name); a name without an entry changes nothing.
  static void reset_property(UIStyle& style, std::string_view property);

  // Applies the declarations in order with var() substituted from `custom`;
  // a declaration that cannot be resolved resets its property instead.
  // "--" names are skipped.
  static void apply_var_declarations(UIStyle& style, const std::vector<CssDeclaration>& declarations,
                                     const std::unordered_map<std::string, std::string>& custom);

  // True when the two agree on every property inheritance copies (an
  // expression length is unequal even to itself).
  static bool inherited_equal(const UIStyle& a, const UIStyle& b);
};

// Merges a declared block into a computed style: what `declared` sets
// replaces what `computed` has, with the couplings of display, background,
// border image, line height, white-space and text decoration.
void apply_declared_style(UIStyle& computed, const UIStyle& declared);

// The record as compact JSON: each set field under its name (see ui_style_json.cpp).
std::string ui_style_to_json(const UIStyle& style);

}  // namespace game
