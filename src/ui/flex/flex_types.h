#pragma once
// The vocabulary of the flexbox layout: enumerations (numbered as the UI's
// style record stores them), lengths with a unit, and the callback types.
#include <cmath>
#include <cstdint>

namespace game::flex {

class Node;

enum class Display : uint8_t { Flex = 0, None = 1 };
enum class FlexDirection : uint8_t { Column = 0, ColumnReverse = 1, Row = 2, RowReverse = 3 };
enum class Justify : uint8_t {
  FlexStart = 0, Center = 1, FlexEnd = 2, SpaceBetween = 3, SpaceAround = 4, SpaceEvenly = 5
};
enum class Align : uint8_t {
  Auto = 0, FlexStart = 1, Center = 2, FlexEnd = 3, Stretch = 4, Baseline = 5,
  SpaceBetween = 6, SpaceAround = 7, SpaceEvenly = 8
};
enum class Wrap : uint8_t { NoWrap = 0, Wrap = 1, WrapReverse = 2 };
enum class PositionType : uint8_t { Static = 0, Relative = 1, Absolute = 2 };
enum class Overflow : uint8_t { Visible = 0, Hidden = 1, Scroll = 2 };
enum class Edge : uint8_t { Left = 0, Top = 1, Right = 2, Bottom = 3 };
enum class Gutter : uint8_t { Column = 0, Row = 1 };
enum class Unit : uint8_t { Undefined = 0, Point = 1, Percent = 2, Auto = 3 };
enum class MeasureMode : uint8_t { Undefined = 0, Exactly = 1, AtMost = 2 };

// A style length: points, a percentage (50 means half), auto, or undefined
// (value NaN).
struct Value {
  float value;
  Unit unit;
};

inline bool operator==(const Value& a, const Value& b) {
  if (a.unit != b.unit) return false;
  if (std::isnan(a.value) && std::isnan(b.value)) return true;
  return a.value == b.value;
}

struct Size {
  float width;
  float height;
};

// Content size of a leaf for content-box constraints; an undefined mode
// passes NaN for its size.
using MeasureFunc = Size (*)(Node* node, float width, MeasureMode width_mode, float height,
                             MeasureMode height_mode);
// Distance of the node's first baseline from its top, for its border box.
using BaselineFunc = float (*)(Node* node, float width, float height);

// The computed box of a node: position relative to its parent's border box,
// border-box size, and the resolved margins, borders and paddings by Edge.
struct Layout {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  float margin[4] = {0, 0, 0, 0};
  float border[4] = {0, 0, 0, 0};
  float padding[4] = {0, 0, 0, 0};

  float margin_at(Edge e) const { return margin[static_cast<int>(e)]; }
  float border_at(Edge e) const { return border[static_cast<int>(e)]; }
  float padding_at(Edge e) const { return padding[static_cast<int>(e)]; }
};

}  // namespace game::flex
