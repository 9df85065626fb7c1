#pragma once
// The value type of every length-like CSS property: a number with a unit,
// auto, or an expression tree of calc(), min(), max(), clamp() and env().
// Lengths stay symbolic in style records and become pixels only through
// CssLength::resolve, so they follow viewport and font-size changes.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/css/values/css_heap.h"

namespace game {

enum class CssLengthUnit : uint8_t {
  Px = 0,
  Percent = 1,
  Auto = 2,
  Vw = 3,
  Vh = 4,
  Vmin = 5,
  Vmax = 6,
  SafeAreaTop = 7,
  SafeAreaRight = 8,
  SafeAreaBottom = 9,
  SafeAreaLeft = 10,
  Em = 11,
  Rem = 12,
};

enum class CssLengthKind : uint8_t { Value = 0, Sum = 1, Product = 2, Min = 3, Max = 4, Clamp = 5 };

// What a length resolves against; CssLength::resolve reads nothing else.
struct CssLengthContext {
  float viewport_width = 0;
  float viewport_height = 0;
  float safe_area_top = 0;
  float safe_area_right = 0;
  float safe_area_bottom = 0;
  float safe_area_left = 0;
  float em_size = 16;
  float rem_size = 16;
};

// A plain length owns no heap memory; an expression owns its operand tree by
// value (copies are deep, moves steal the lists). The lists sit behind one
// pointer each, so a length is 24 bytes and most style slots hold plain ones.
struct CssLength {
  float value = 0;
  CssLengthUnit unit = CssLengthUnit::Px;
  CssLengthKind kind = CssLengthKind::Value;
  HeapList<CssLength> args;
  HeapList<char> ops;

  CssLength() = default;
  CssLength(float v, CssLengthUnit u) : value(v), unit(u) {}

  bool is_plain() const { return kind == CssLengthKind::Value; }
  bool is_auto() const { return kind == CssLengthKind::Value && unit == CssLengthUnit::Auto; }
  // Pixels; `base` is what 100% stands for (0 when there is none).
  float resolve(const CssLengthContext& ctx, float base) const;
};

using OptionalCssLength = std::optional<CssLength>;

// No value when the text is not a length; the first form leaves the caller's
// view trimmed. Past 32 nested parentheses or functions a text is no length.
std::optional<CssLength> parse_css_length(std::string_view& text);
std::optional<CssLength> parse_css_length_text(std::string_view text);

std::optional<CssLength> parse_safe_area_inset(std::string_view name);
// A Min, Max or Clamp node of the comma pieces of `inner`; a required count
// of 0 accepts any count of at least one.
std::optional<CssLength> parse_css_math_function(CssLengthKind kind, std::string_view inner,
                                                 size_t required);

// The 12.101 name of a unit ("Px", "Percent", ...) and of a kind ("Sum", ...).
const char* css_length_unit_name(CssLengthUnit unit);
const char* css_length_kind_name(CssLengthKind kind);

}  // namespace game
