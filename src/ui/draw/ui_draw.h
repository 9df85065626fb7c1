#pragma once
// The pieces of the UI drawing pass that more than one step uses: the form
// in which every UI rectangle reaches the renderer, the length context
// handed down the tree, the cached image lookups, sticky offsets, the layout
// insets of a node and the clock the caret blinks by. The walk itself is
// UIRoot::draw_2d / UIRoot::draw_node (ui_draw.cpp).
#include <array>
#include <cstdint>
#include <string>

#include "core/math/transform2d.h"
#include "renderer/renderer_records.h"
#include "ui/css/values/css_length.h"

namespace game {

class Renderer;
class UINode;
struct Texture;

// Viewport width and height, safe-area insets top, right, bottom, left, the
// drawn node's font size (em) and the root's (rem).
using LengthContext = std::array<float, 8>;
CssLengthContext css_length_context(const LengthContext& ctx);

// A rectangle as the renderer takes it: untransformed rectangles travel as
// x, y, w, h; any rotation, scale or skew, however small, sends the whole
// transform with x = y = 0.
struct UIPlacement {
  Transform2D transform{};
  bool transformed = false;
  float x = 0, y = 0, w = 0, h = 0;

  UITransform ui_transform() const { return UITransform{transform, transformed}; }
};
UIPlacement make_ui_placement(const Transform2D& transform, float w, float h);
// A translation by (x, y) in the transform's own space.
Transform2D translated(const Transform2D& t, float x, float y);

// Border plus padding of each side, from the layout.
struct UiInsets {
  float left = 0, top = 0, right = 0, bottom = 0;
};
UiInsets layout_border(const UINode& node);
UiInsets layout_content_insets(const UINode& node);

// One of a node's three image slots. The texture is looked up again only
// when the source text changes; true when the texture is there with a GPU
// handle (tested on every call, so one that loads later shows up).
bool resolve_cached_texture(const UINode& node, const std::string& source, std::string& key,
                            const Texture*& texture);

// The offset position sticky adds to a child of a scrolling parent.
Vec2 compute_sticky_offset(const UINode& child, const UINode& parent, const LengthContext& ctx);

// Milliseconds for the caret blink: SDL_GetTicks unless a test set a source
// (null restores it).
using UiTickSource = uint32_t (*)();
void set_ui_tick_source(UiTickSource source);
uint32_t ui_ticks();

}  // namespace game
