#pragma once
// The layout style of one node, as its setters store it. A fresh style is a
// column with justify flex-start, align-items stretch, align-content
// flex-start, no wrap, relative, grow and shrink 0, auto sizes, zero edges
// and gaps, undefined insets.
#include <cmath>

#include "ui/flex/flex_types.h"

namespace game::flex {

inline constexpr Value kUndefinedValue{NAN, Unit::Undefined};
inline constexpr Value kAutoValue{NAN, Unit::Auto};

struct Style {
  Display display = Display::Flex;
  FlexDirection flex_direction = FlexDirection::Column;
  Justify justify_content = Justify::FlexStart;
  Align align_items = Align::Stretch;
  Align align_content = Align::FlexStart;
  Align align_self = Align::Auto;
  Wrap flex_wrap = Wrap::NoWrap;
  PositionType position_type = PositionType::Relative;
  Overflow overflow = Overflow::Visible;
  float flex_grow = 0;
  float flex_shrink = 0;
  float aspect_ratio = NAN;
  // In cache-line groups (a node holds its style from a line start): what
  // a flex run reads of an item and of a container, with the width and its
  // minimum (the minimum-size pass); the other sizes and the paddings; the
  // borders, margins and insets, which only resolving a box reads.
  Value flex_basis = kAutoValue;
  Value gap[2] = {{0, Unit::Point}, {0, Unit::Point}};
  Value width = kAutoValue;
  Value min_width = kUndefinedValue;
  Value height = kAutoValue;
  Value min_height = kUndefinedValue;
  Value max_height = kUndefinedValue;
  Value max_width = kUndefinedValue;
  Value padding[4] = {{0, Unit::Point}, {0, Unit::Point}, {0, Unit::Point}, {0, Unit::Point}};
  float border[4] = {0, 0, 0, 0};
  Value margin[4] = {{0, Unit::Point}, {0, Unit::Point}, {0, Unit::Point}, {0, Unit::Point}};
  Value position[4] = {kUndefinedValue, kUndefinedValue, kUndefinedValue, kUndefinedValue};
};

// Field by field; NaN equals NaN.
bool operator==(const Style& a, const Style& b);

}  // namespace game::flex
