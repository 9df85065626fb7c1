#pragma once
// The per-frame decision of one drawable's visibility range, through its
// visibility parent: a coarse proxy that shows from afar while the detailed
// nodes under it take over up close. Each node is evaluated at most once a
// frame; a loop of parents or a parent that went away is logged once per
// node and never stops the frame.
#include <cstdint>
#include <string>

#include "core/math/vec3d.h"

namespace game {

class Node3D;
class GeometryInstance3D;
struct VisibilityRangeState;

// What every evaluation of one frame shares: the camera position and the
// frame's id (never 0).
struct VisibilityFrame3D {
  Vec3d camera{};
  uint64_t id = 0;
};

// The most visibility parents one chain is followed through, by the load
// check and by the evaluation alike (a generated scene can chain thousands).
inline constexpr int kMaxVisibilityParentSteps = 256;

// The drawable that governs `node` through its visibility holder: the cached
// id when it still names a drawable, else the holder's path resolved again
// (and cached). Null with `code` and `detail` filled when the path leads to
// nothing or to a node that is not a drawable; null with `code` empty when
// the node has no holder.
Node3D* resolve_visibility_parent(Node3D& node, std::string& code, std::string& detail);

// One error line per node and problem class; repeats are dropped for the
// life of the process.
void report_visibility_parent_once(const Node3D& node, const std::string& code, const std::string& detail);

// The node's result for this frame (cached in `g`), its parents evaluated
// first. Valid until the next evaluation of the node.
const VisibilityRangeState& evaluate_visibility_range(const VisibilityFrame3D& frame, Node3D& node,
                                                      GeometryInstance3D& g);

}  // namespace game
