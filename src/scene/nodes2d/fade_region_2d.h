#pragma once
// A part of a 2D scene that fades as an observer moves along x: fully
// visible inside its core span, fading linearly over a width at each end,
// invisible outside. The observer is the tree's current 2D camera, or a
// fixed x set from a script.
#include "scene/nodes2d/node2d.h"

namespace game {

class FadeRegion2D : public Node2D {
 public:
  explicit FadeRegion2D(std::string name = {}) : Node2D(std::move(name)) {}

  // The fade factor times the node's own opacity; it also records the factor.
  float get_opacity() const override;

  void set_observer_override(float x) {
    observer_override = x;
    has_observer_override = true;
  }
  void clear_observer_override() { has_observer_override = false; }

  float region_left = 0.0f;
  float region_right = 0.0f;
  float fade_left = 0.0f;
  float fade_right = 0.0f;
  float observer_override = 0.0f;
  bool has_observer_override = false;
  // The last fade factor, without the node's own opacity.
  mutable float computed_opacity = 1.0f;
};

}  // namespace game
