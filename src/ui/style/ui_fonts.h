#pragma once
// Font size, line height and length context of every node, resolved from
// the root down before each layout, and the face a node's font settings pick.
#include <array>
#include <cstdint>

#include "ui/css/values/css_length.h"

namespace game {

class Renderer;
class UINode;

// The node's eight length-context floats as the length resolver takes them.
CssLengthContext to_css_length_context(const std::array<float, 8>& context);
std::array<float, 8> from_css_length_context(const CssLengthContext& context);

// The font-family name, weight (400 when unset) and italic flag through the
// renderer's font library; generic families and unknown names give the
// default face.
int resolve_font_family(Renderer& renderer, const UINode& node);

// The same for a text leaf in the layout's set-up walk, which with
// `use_records` trusts the style copy's record of the node's style revision:
// a style that sets none of the three gives the default face, and its lines
// are not read.
int resolve_leaf_font_face(Renderer& renderer, const UINode& node, bool use_records);

// The fonts walk with the style copies (UINode::resolve_fonts_and_sync_flex),
// one node at a time: the layout's set-up walk visits the same nodes in the
// same order and takes each node's step just before its own, so that one
// pass over the tree reads each node's lines once (ui_layout.cpp). The walk's
// count of processed nodes goes to the shared count at `finish`.
struct UiFontWalk {
  bool sync_flex = true;
  uint64_t reuse_pass = 0;  // 0: process every node
  uint64_t processed = 0;
  bool use_records = true;
};
UiFontWalk begin_ui_font_walk(uint64_t reuse_pass);
void finish_ui_font_walk(const UiFontWalk& walk);
// The node's own step, from its parent's length context, font size and line
// height; `may_reuse` says the parent lets its children be reused. True when
// the node's subtree is reused as it is (nothing at or below it needs the
// layout); else `children_may_reuse` is what its children take.
bool resolve_ui_node_fonts(UINode& node, const std::array<float, 8>& context, float parent_size,
                           float parent_line_height, bool may_reuse, UiFontWalk& walk, bool& children_may_reuse);
// The node's step and those of its whole subtree.
void resolve_ui_subtree_fonts(UINode& node, const std::array<float, 8>& context, float parent_size,
                              float parent_line_height, bool may_reuse, UiFontWalk& walk);

// The bit of `UINode::flex_copy_fonts` (valid while `flex_copy_revision` is
// the node's `style_revision`) that says the style makes the node a grid
// container; the set-up walk reads it instead of the style. The other bits
// are the fonts walk's own and the minimum-size passes' (ui_min_size.h).
inline constexpr uint8_t kStyleCopyDisplayGrid = 128;
// Likewise: the copy left a percent height, minimum or maximum height in the
// flex node (no other step writes a percent there).
inline constexpr uint8_t kStyleCopyPercentHeight = 64;
// The bits of `UINode::flex_copy_plain` (valid likewise): the style sets no
// text setting of a text leaf; it sets no font family, weight or slant; it
// sets no grid span and no justify-self or align-self.
inline constexpr uint8_t kStyleCopyPlainText = 1;
inline constexpr uint8_t kStyleCopyPlainFont = 2;
inline constexpr uint8_t kStyleCopyPlainGrid = 4;
// And in that byte: the copy left the flex node's display none (no other
// step writes it), which the set-up walk reads instead of the flex style.
inline constexpr uint8_t kStyleCopyDisplayNone = 8;

// Whether a layout may skip the style copy of a node whose record shows the
// copy would change nothing, and read only the font fields the record names
// (on by default; off, every processed node is copied and read in full, as a
// reference for tests).
void set_ui_style_copy_records_enabled(bool enabled);

}  // namespace game
