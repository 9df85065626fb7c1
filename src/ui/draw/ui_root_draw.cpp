// The UIRoot's 2D draw hook: the document's canvas layer, its layout for
// that layer, and once per root, on its first draw, the viewport line with
// the laid-out tree (what a document's author reads to see its boxes).
#include <memory>

#include "platform/log.h"
#include "renderer/renderer.h"
#include "ui/ui_node.h"
#include "ui/reports/ui_tree_dump.h"

namespace game {

Vec2 UIRoot::prepare_draw(Renderer& renderer) {
  renderer.set_ui_canvas_layer(canvas_layer);
  const std::shared_ptr<bool> life = alive;
  const Vec2 viewport = update_layout(renderer);
  if (!*life) return viewport;  // a blur handler of the layout closed the document
  if (!first_frame_logged) {
    platform::log_info("UI: viewport %.0fx%.0f, first frame layout:", static_cast<double>(viewport.x),
                       static_cast<double>(viewport.y));
    dump_ui_tree(*this, 0);
    first_frame_logged = 1;
  }
  return viewport;
}

}  // namespace game
