#pragma once
// Content-based minimum sizes of flex items (min-width and min-height of
// auto): the flex layout treats an unset minimum as 0, so without these an
// item would shrink below its longest word or its content height.
#include <cmath>
#include <optional>
#include <unordered_map>

#include "ui/flex/flex_types.h"

namespace game {

class UINode;

// Min-content widths of one layout, by node.
using MinContentCache = std::unordered_map<const UINode*, float>;

// The state of one content-height pass: the viewport height that percent
// heights at the top resolve against (NaN: none), the definite heights found
// so far, and whether any minimum height was set (a second flex calculation
// is then due).
struct AutoHeightContext {
  struct Definite {
    float value = 0;
    uint8_t defined = 0;
  };
  float viewport_height = NAN;
  std::unordered_map<const UINode*, Definite> definite;
  uint8_t changed = 0;

  // The node's style height as pixels, memoised for the pass.
  std::optional<float> definite_height(const UINode& node);
  // A flex length of the node as pixels: points, or a percent of the
  // parent's definite content height (the viewport's at the top).
  std::optional<float> resolve_height(const UINode& node, flex::Value length);
};

}  // namespace game
