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
  // Kept by the node's gap setters: a gap is not zero points. A container's
  // run then reads the gaps, in the style's last line, only when it has some.
  bool has_gap = false;
  // Kept by the node's setters as well, so that resolving a box reads a line
  // of lengths only when one of them is set: how many maximums, paddings and
  // borders are not the initial ones, and how many margins and insets.
  uint8_t inner_set = 0;
  uint8_t outer_set = 0;
  float flex_grow = 0;
  float flex_shrink = 0;
  float aspect_ratio = NAN;
  // In cache-line groups (a node holds its style from a line start): what
  // a flex run reads of an item, with the width, the height and their
  // minimums; the maximums, paddings and borders (the minimum-width pass
  // reads them with the first line); the margins and insets. Resolving a box
  // reads these three lines. The gaps, which only a container's own run
  // reads, spill into the node's next line.
  Value flex_basis = kAutoValue;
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
  Value gap[2] = {{0, Unit::Point}, {0, Unit::Point}};
};

// Field by field; NaN equals NaN.
bool operator==(const Style& a, const Style& b);

}  // namespace game::flex
