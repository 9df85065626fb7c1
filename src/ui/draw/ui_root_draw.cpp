// The UIRoot's 2D draw hook: the document's canvas layer, its layout for
// that layer, and, when TAVRIC_DEBUG_UI_LAYOUT is set, once per root the
// first-frame line with the tree dump (a game's own run prints none of it).
#include <cstdlib>
#include <string>

#include "platform/log.h"
#include "renderer/renderer.h"
#include "ui/ui_node.h"
#include "ui/reports/ui_tree_dump.h"

namespace game {

namespace {

bool layout_dump_wanted() {
  static const bool wanted = [] {
    const char* v = std::getenv("TAVRIC_DEBUG_UI_LAYOUT");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
  }();
  return wanted;
}

}  // namespace

Vec2 UIRoot::prepare_draw(Renderer& renderer) {
  renderer.set_ui_canvas_layer(canvas_layer);
  const Vec2 viewport = update_layout(renderer);
  if (!first_frame_logged) {
    if (layout_dump_wanted()) {
      platform::log_info("UI: viewport %.0fx%.0f, first frame layout:", static_cast<double>(viewport.x),
                         static_cast<double>(viewport.y));
      dump_ui_tree(*this, 0);
    }
    first_frame_logged = 1;
  }
  return viewport;
}

}  // namespace game
