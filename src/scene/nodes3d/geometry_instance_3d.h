#pragma once
// The draw settings every 3D drawable carries: its render layers, a
// level-of-detail bias and a visibility range (a window of camera distance
// with margins and a fade mode) with the result of its last evaluation. The
// scene tree evaluates the ranges once a frame; each draw the node submits
// takes the result through apply_to_draw.
#include <cstdint>
#include <vector>

#include "core/math/vec3d.h"

namespace game {

class Node3D;
struct DrawParams3D;

// The render layer mask of a drawable (bit 0 = layer 1).
struct RenderLayers3D {
  uint32_t render_layers = 1;
};

struct VisibilityRangeState {
  bool culled = false;   // outside the range, or hidden through the visibility parent
  float fade = 1.0f;     // dither factor of the colour draws, 1 = fully shown
  bool shows = true;     // counts as shown this frame (shadows too)
  uint8_t zone = 0;      // 0 inside, 1 before the begin, 255 past the end, 2 within a margin
  float zone_fade = 1.0f;
};

class GeometryInstance3D {
 public:
  float lod_bias = 1.0f;  // above 1 keeps the finer levels further away
  float visibility_range_begin = 0.0f;  // metres; 0 = no near limit
  float visibility_range_begin_margin = 0.0f;
  float visibility_range_end = 0.0f;  // metres; 0 = no far limit
  float visibility_range_end_margin = 0.0f;
  uint8_t visibility_range_fade_mode = 0;  // 0 "disabled", 1 "self", 2 "dependencies"
  VisibilityRangeState state{};
  uint64_t evaluated_frame = 0;  // 0 = never evaluated, or reset
  bool visible_last = true;      // the hysteresis input of the next evaluation
  bool evaluating = false;       // set during the node's evaluation (cycle guard)

  bool has_range() const { return visibility_range_begin > 0.0f || visibility_range_end > 0.0f; }
  // The LOD bias and the evaluated visibility into one draw: a culled draw
  // is marked hidden at full fade; a node no longer shown casts no shadow.
  void apply_to_draw(DrawParams3D& params) const;
};

// Evaluates the range of every node that has one (or lies under a
// visibility parent) with the camera at `camera`, and resets the state of a
// node whose range was removed. `flags` gets one entry per node: 1 culled.
// Each call is a new visibility frame.
void update_visibility_ranges(const std::vector<Node3D*>& nodes, const Vec3d& camera, std::vector<uint8_t>& flags);

// The id of the last visibility frame (0 before the first).
uint64_t visibility_frame_id();

}  // namespace game
