#pragma once
// Scroll containers: their content extent, wheel and drag deltas passed
// from the innermost container outwards, and momentum after a fling.
#include <vector>

#include "core/math/vec2.h"

namespace game {

class UINode;

struct ScrollChainResult {
  Vec2 remaining{0, 0};
  Vec2 total{0, 0};
  Vec2 last_moved{0, 0};
  UINode* last_container = nullptr;
};

// A node that scrolls on either axis.
bool is_scroll_container(const UINode& node);
// The inner right and bottom edges of the content, from the border edge.
Vec2 scroll_content_size(const UINode& node);
// How far the content can scroll on each axis; (0, 0) when nothing clips.
Vec2 scroll_extent(const UINode& node);
// A container at its limit passes the rest on to the next one (chaining).
ScrollChainResult scroll_chain_by(const std::vector<UINode*>& chain, Vec2 delta, bool stop_momentum);
// After a layout: every offset of the subtree back into [0, extent], so
// content that shrank does not stay scrolled past its end.
void clamp_scroll_subtree(UINode& node);
// The same for the node alone (the layout's read-back clamps each node once
// its subtree is read back).
void clamp_scroll_offset(UINode& node);
// One frame of momentum: the offset moves with the velocity, which slows by
// 1000 px/s per second and stops at 5 px/s or at either end.
void integrate_scroll_momentum(Vec2& offset, Vec2& velocity, Vec2 extent, float dt);

}  // namespace game
