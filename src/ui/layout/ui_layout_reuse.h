#pragma once
// Layout reuse: a document layout passes over every subtree that nothing
// marked since the last layout (UINode::note_layout_change) and whose inputs
// from above (length context, font size, line height) and flex subtree are
// as the last layout left them. The fonts walk decides, once per layout and
// subtree; the later walks follow its decision, and the ones that read boxes
// (content heights, the read-back) also need the subtree's box unchanged.
#include <array>
#include <cstdint>

#include "ui/flex/flex_types.h"

namespace game {

// On by default; off, every layout processes every node (for comparisons).
void set_ui_layout_reuse_enabled(bool enabled);
bool ui_layout_reuse_enabled();

// The layout running on this thread that may reuse subtrees (0: none: a
// world-space panel's, or one that processes everything).
uint64_t current_layout_reuse_pass();
class LayoutReuseScope {
 public:
  explicit LayoutReuseScope(uint64_t pass);
  ~LayoutReuseScope();
  LayoutReuseScope(const LayoutReuseScope&) = delete;
  LayoutReuseScope& operator=(const LayoutReuseScope&) = delete;

 private:
  uint64_t previous_;
};

// What the layout of a node's subtree depends on of the node's own box: its
// size, padding and border (its position and margins move nothing inside).
std::array<float, 10> reuse_box(const flex::Layout& l);

// Nodes the fonts walk processed (not reused) since start-up.
uint64_t ui_layout_processed_node_count();

}  // namespace game
