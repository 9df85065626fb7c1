#pragma once
// The drawing of an inline formatting context: the boxes of every
// participating element, one per line it spans, then each placed text
// piece and inline image with its decoration. Screen and world panels
// share it.
#include <vector>

#include "core/math/transform2d.h"
#include "ui/draw/ui_draw.h"

namespace game {

class Renderer;
class UINode;

// Pushes the colour matrices of an inline element and of its ancestors
// below the context (own first) as one filter; nothing in world mode.
class InlineColorFilterScope {
 public:
  InlineColorFilterScope(Renderer& renderer, const UINode& element, const UINode& root, bool world);
  ~InlineColorFilterScope();
  InlineColorFilterScope(const InlineColorFilterScope&) = delete;
  InlineColorFilterScope& operator=(const InlineColorFilterScope&) = delete;

 private:
  Renderer& renderer_;
  bool pushed_ = false;
};

// `parent` is the context's own frame (screen) or the panel transform
// (world); (x, y) is the context's border-box origin in it (0, 0 on screen).
void draw_ui_node_box(Renderer& renderer, UINode& root, const Transform2D& parent, float x, float y, float opacity,
                      const LengthContext& ctx, bool world);

}  // namespace game
