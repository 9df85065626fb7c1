// Pointer and key input of editor mode: which pointer mode a press starts,
// what a move does in each mode, how a release ends it, and the keys.
#include <cctype>
#include <cmath>

#include "editor/editor_session.h"

namespace game {
namespace {

// A press and release at most this far apart (window points) is a click.
constexpr float kClickTolerance = 4.0f;

std::string lowered(const std::string& s) {
  std::string out = s;
  // The cast matters: std::tolower is undefined for a negative char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void EditorSession::on_pointer_down(SceneTree& tree, Vec2 canvas, Vec2 window, int button, uint32_t mods) {
  // A second press during a gizmo drag cancels it; during any other gesture it is ignored, so the
  // first button keeps control until its release.
  if (pointer_mode == kGizmoDrag) {
    cancel_drag();
    return;
  }
  if (pointer_mode != kIdle) return;
  last_pointer = window;
  press_point = window;
  pointer_button = button;
  const bool alt = (mods & kEditorModAlt) != 0;
  switch (button) {
    case 1:
      if (alt) {
        pointer_mode = kOrbit;
      } else if (tool == kViewTool || space_held) {
        pointer_mode = kPan;
      } else {
        // A press that catches no handle is only a possible click; selection waits for the
        // release.
        pointer_mode = begin_gizmo_drag(tree, canvas) ? kGizmoDrag : kClick;
      }
      break;
    case 2:
      pointer_mode = kPan;
      break;
    case 3:
      pointer_mode = alt ? kDolly : kLook;
      break;
    default:
      break;
  }
}

void EditorSession::on_pointer_move(SceneTree& tree, Vec2 canvas, Vec2 window) {
  const float dx = window.x - last_pointer.x;
  const float dy = window.y - last_pointer.y;
  last_pointer = window;
  switch (pointer_mode) {
    case kIdle:
      hover(tree, canvas);
      break;
    case kOrbit:
      orbit(dx, dy);
      mark_camera_changed();
      break;
    case kPan:
      pan(dx, dy);
      mark_camera_changed();
      break;
    case kDolly:
      dolly(dy);
      mark_camera_changed();
      break;
    case kLook:
      look(dx, dy);
      mark_camera_changed();
      break;
    case kGizmoDrag:
      update_drag(tree, canvas);
      break;
    default:
      break;
  }
}

void EditorSession::on_pointer_up(SceneTree& tree, Vec2 canvas, Vec2 window, int button) {
  // Only the button that began the gesture can end it. With no gesture running, any release passes
  // and just refreshes the hover.
  if (pointer_mode != kIdle && button != pointer_button) return;
  if (pointer_mode == kGizmoDrag) {
    end_drag(tree);
  } else if (pointer_mode == kClick) {
    const float dx = window.x - press_point.x;
    const float dy = window.y - press_point.y;
    // A release 3 by 2 points away is at distance 3.6 and selects; 3 by 3 is 4.2 and selects
    // nothing.
    if (std::sqrt(dx * dx + dy * dy) <= kClickTolerance) select(tree, canvas);
  }
  pointer_mode = kIdle;
  hover(tree, canvas);
}

bool EditorSession::on_key(SceneTree& tree, const std::string& key_name, bool down) {
  const std::string key = lowered(key_name);
  // Space is handled before the down test because its release must clear space_held; the other
  // keys act on the press alone.
  if (key == "space") {
    space_held = down;
    return true;
  }
  if (!down) return false;
  if (key == "f") {
    frame_selection(tree);
    return true;
  }
  if (key == "escape") {
    if (!drag.active) return false;
    cancel_drag();
    pointer_mode = kIdle;
    return true;
  }
  return false;
}

void EditorSession::set_tool(uint8_t new_tool) {
  if (new_tool == tool) return;
  // A drag belongs to the move tool, so it is cancelled before the tool changes; choosing the
  // current tool again leaves it running.
  cancel_drag();
  tool = new_tool;
  hovered_handle = -1;
}

}  // namespace game
