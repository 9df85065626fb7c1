// The studio's editor messages and its editor-mode input. Every member is
// checked before anything changes; a member of the wrong JSON type that no
// rule names counts as absent.
#include "editor/editor_link_messages.h"

#include <cmath>
#include <limits>

#include "editor/editor_session.h"

namespace game {
namespace {

// Beyond this a coordinate or delta is treated as garbage, not as a far point.
constexpr double kFiniteLimit = 1e30;

// Gives an empty string for a missing or non-string member, so callers treat both like an unknown
// name.
std::string string_member(const nlohmann::json& message, const char* name) {
  if (!message.is_object()) return {};
  const auto it = message.find(name);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A null member counts as present, so "dx": null is an error in read_camera_delta instead of a
// default.
bool has_member(const nlohmann::json& message, const char* name) {
  return message.is_object() && message.find(name) != message.end();
}

// "button": an integer member, 1 when absent or of another type.
int button_member(const nlohmann::json& message) {
  if (!message.is_object()) return 1;
  const auto it = message.find("button");
  if (it == message.end()) return 1;
  if (it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    // Checked before narrowing: 4294967298 would otherwise turn into button 2; here it gives 1.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 1;
    return static_cast<int>(v);
  }
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    return v > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? 1 : static_cast<int>(v);
  }
  return 1;
}

float optional_finite(const nlohmann::json& message, const char* name) {
  float v = 0.0f;
  return read_finite_number(message, name, v) ? v : 0.0f;
}

Vec2 to_canvas(const EditorLinkContext& context, Vec2 window) {
  return context.window_to_canvas ? context.window_to_canvas(window) : window;
}

// "dx" / "dy" of orbit, pan, look and zoom: each present one finite, at least one present.
bool read_camera_delta(const nlohmann::json& message, float& dx, float& dy) {
  const bool has_dx = has_member(message, "dx");
  const bool has_dy = has_member(message, "dy");
  if (!has_dx && !has_dy) return false;
  // The one left out is 0: {"dx": 5} moves by (5, 0), while {"dx": 5, "dy": "a"} is refused.
  dx = 0.0f;
  dy = 0.0f;
  if (has_dx && !read_finite_number(message, "dx", dx)) return false;
  if (has_dy && !read_finite_number(message, "dy", dy)) return false;
  return true;
}

// A successful op appends no reply. Branches return early on an error so that mark_camera_changed
// runs only after the session was really asked to move the camera.
void handle_camera(const nlohmann::json& message, SceneTree& tree, EditorSession& session,
                   std::vector<nlohmann::json>& replies) {
  const std::string op = string_member(message, "op");
  if (op == "orbit" || op == "pan" || op == "look" || op == "zoom") {
    float dx = 0.0f, dy = 0.0f;
    if (!read_camera_delta(message, dx, dy)) {
      replies.push_back(make_error_reply("editor_camera " + op + ": needs finite dx and / or dy (window pt)"));
      return;
    }
    if (op == "orbit") session.orbit(dx, dy);
    if (op == "pan") session.pan(dx, dy);
    if (op == "look") session.look(dx, dy);
    if (op == "zoom") session.dolly(dy);
    session.mark_camera_changed();
  } else if (op == "wheel") {
    float steps = 0.0f;
    if (!read_finite_number(message, "wheel_y", steps)) {
      replies.push_back(make_error_reply("editor_camera wheel: needs a finite wheel_y (+ = closer)"));
      return;
    }
    session.wheel(steps);
    session.mark_camera_changed();
  } else if (op == "dolly") {
    float factor = 0.0f;
    // Tested after the conversion to float, so a tiny factor such as 1e-60 has already become 0
    // and is refused, rather than collapsing the distance.
    if (!read_finite_number(message, "factor", factor) || !(factor > 0.0f)) {
      replies.push_back(make_error_reply("editor_camera dolly: needs a factor > 0 (distance *= factor)"));
      return;
    }
    session.zoom_by(factor);
    session.mark_camera_changed();
  } else if (op == "set") {
    std::string error;
    if (!session.set_camera(message, error)) replies.push_back(make_error_reply("editor_camera set: " + error));
  } else if (op == "frame") {
    const auto it = message.find("node_path");
    bool framed = false;
    // A missing or null node_path frames the selection. Another non-string type leaves framed
    // false and ends in the error below.
    if (it == message.end() || it->is_null()) {
      framed = session.frame_selection(tree);
    } else if (it->is_string()) {
      framed = session.frame_node(tree, it->get<std::string>());
    }
    if (!framed) {
      replies.push_back(make_error_reply(
          "editor_camera frame: nothing to frame (no selection, or node_path does not name a node)"));
      return;
    }
    session.mark_camera_changed();
  } else if (op == "frame_all") {
    // Only sets a flag: the bounds need the camera view, which draw_overlay has, so framing
    // happens on the next draw and an empty scene gives no error reply.
    session.frame_all_pending = true;
  } else {
    replies.push_back(make_error_reply("editor_camera: unknown op \"" + op +
                                       "\" (orbit, pan, look, zoom, wheel, dolly, set, frame, frame_all)"));
  }
}

// The cancel and up phases need no point and do nothing when no drag is active. Only down is
// answered on success.
void handle_drag(const nlohmann::json& message, const EditorLinkContext& context, SceneTree& tree,
                 EditorSession& session, std::vector<nlohmann::json>& replies) {
  const std::string phase = string_member(message, "phase");
  if (phase == "cancel") {
    session.cancel_drag();
  } else if (phase == "up") {
    session.end_drag(tree);
  } else if (phase == "down" || phase == "move") {
    Vec2 point;
    if (!read_window_point(message, context, point)) {
      replies.push_back(make_error_reply("editor_drag " + phase + ": needs finite x / y (window pt)"));
      return;
    }
    if (phase == "move") {
      session.update_drag(tree, point);
      return;
    }
    // Any drag still active is cancelled first, inside begin_gizmo_drag.
    const bool started = session.begin_gizmo_drag(tree, point);
    const char* axis = started ? session.drag_axis_name() : nullptr;
    // Both members are always there: null tells the studio that no drag began, whether the point
    // missed, the move tool was not set or no studio is connected.
    nlohmann::json reply = {{"type", "editor_drag"}, {"phase", "down"}, {"axis", nullptr}, {"drag", nullptr}};
    if (started && axis != nullptr) {
      reply["axis"] = axis;
      // The same number is in the "drag" member of the editor_edit messages, so the studio can
      // match them.
      reply["drag"] = session.drag.drag_id;
    }
    replies.push_back(std::move(reply));
  } else {
    replies.push_back(make_error_reply("editor_drag: unknown phase \"" + phase + "\" (down, move, up, cancel)"));
  }
}

}  // namespace

nlohmann::json make_error_reply(const std::string& text) { return {{"type", "error"}, {"message", text}}; }

std::string link_message_text(const nlohmann::json& message) {
  // Invalid UTF-8 is replaced; the default handler would make dump throw, here while an error
  // reply is being built.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool read_finite_number(const nlohmann::json& message, const char* name, float& out) {
  if (!message.is_object()) return false;
  const auto it = message.find(name);
  if (it == message.end() || !it->is_number()) return false;
  // Read as double so that the limit is tested before narrowing: 1e39 does not fit a float, and
  // converting it would be undefined.
  const double v = it->get<double>();
  if (!std::isfinite(v) || std::fabs(v) > kFiniteLimit) return false;
  out = static_cast<float>(v);
  return true;
}

bool read_window_point(const nlohmann::json& message, const EditorLinkContext& context, Vec2& out) {
  float x = 0.0f, y = 0.0f;
  if (!read_finite_number(message, "x", x) || !read_finite_number(message, "y", y)) return false;
  out = to_canvas(context, Vec2{x, y});
  return true;
}

bool parse_input_mods(const nlohmann::json& message, uint32_t& mask) {
  // Unlike the readers above, this clears the output even when it then fails.
  mask = 0;
  if (!message.is_object()) return true;
  const auto it = message.find("mods");
  if (it == message.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  // Collected apart from mask, so ["alt", "Alt"] fails with mask 0 and not with the alt bit left
  // set. A repeated name sets the same bit again.
  uint32_t bits = 0;
  for (const nlohmann::json& element : *it) {
    if (!element.is_string()) return false;
    const std::string& name = element.get_ref<const std::string&>();
    if (name == "alt") {
      bits |= kEditorModAlt;
    } else if (name == "shift") {
      bits |= kEditorModShift;
    } else if (name == "ctrl") {
      bits |= kEditorModCtrl;
    } else if (name == "meta") {
      bits |= kEditorModMeta;
    } else {
      return false;
    }
  }
  mask = bits;
  return true;
}

// True means the message was an editor one, even if it failed with an error reply; false leaves it
// to the caller for other handling.
bool handle_editor_message(const nlohmann::json& message, const EditorLinkContext& context,
                           std::vector<nlohmann::json>& replies) {
  const std::string type = string_member(message, "type");
  // Searching backwards from position 0 matches at the start alone, so this is a prefix test.
  if (type.rfind("editor_", 0) != 0) return false;
  // Comes after the prefix test, so other message types never get this error.
  if (context.session == nullptr || context.tree == nullptr) {
    replies.push_back(make_error_reply(type + ": the engine is not in editor mode (launch it with --editor)"));
    return true;
  }
  SceneTree& tree = *context.tree;
  EditorSession& session = *context.session;
  if (type == "editor_camera") {
    handle_camera(message, tree, session, replies);
  } else if (type == "editor_pick" || type == "editor_hover") {
    Vec2 point;
    if (!read_window_point(message, context, point)) {
      replies.push_back(make_error_reply(type + ": needs finite x / y (window pt)"));
      return true;
    }
    if (type == "editor_pick") {
      session.select(tree, point);
    } else {
      session.hover(tree, point);
    }
  } else if (type == "editor_drag") {
    handle_drag(message, context, tree, session, replies);
  } else if (type == "editor_select") {
    const auto it = message.find("node_path");
    // A missing node_path is an error, not a clear, so a malformed message cannot drop the
    // selection.
    if (it == message.end() || !(it->is_string() || it->is_null())) {
      replies.push_back(make_error_reply("editor_select: needs node_path (a string, or null to clear)"));
      return true;
    }
    // An empty path stands for no selection, as draw_overlay treats it.
    session.set_selection_path(it->is_string() ? it->get<std::string>() : std::string());
  } else if (type == "editor_tool") {
    const std::string tool = string_member(message, "tool");
    if (tool == "move") {
      // set_tool also cancels a running drag if the tool really changes.
      session.set_tool(EditorSession::kMoveTool);
    } else if (tool == "view") {
      session.set_tool(EditorSession::kViewTool);
    } else {
      replies.push_back(make_error_reply("editor_tool: unknown tool \"" + tool + "\" (move, view)"));
    }
  } else {
    replies.push_back(make_error_reply(
        "unknown editor message type \"" + type +
        "\" (editor_camera, editor_pick, editor_drag, editor_hover, editor_select, editor_tool)"));
  }
  return true;
}

// Without a tree or session the input is dropped with no reply, where handle_editor_message would
// answer with an error.
void handle_studio_input(const nlohmann::json& message, float x, float y, const EditorLinkContext& context,
                         std::vector<nlohmann::json>& replies) {
  if (context.tree == nullptr || context.session == nullptr) return;
  SceneTree& tree = *context.tree;
  EditorSession& session = *context.session;
  const std::string kind = string_member(message, "kind");
  uint32_t mods = 0;
  // Checked for every kind, though only mouse_down uses the mask, so a bad list drops a key or
  // move event too.
  if (!parse_input_mods(message, mods)) {
    replies.push_back(make_error_reply(
        "input: \"mods\" must be an array of \"alt\" / \"shift\" / \"ctrl\" / \"meta\"; dropped: " +
        link_message_text(message)));
    return;
  }
  // The canvas point serves picking and dragging; the window point serves camera deltas and the
  // click distance.
  const Vec2 window{x, y};
  const Vec2 canvas = to_canvas(context, window);
  if (kind == "mouse_down") {
    session.on_pointer_down(tree, canvas, window, button_member(message), mods);
  } else if (kind == "mouse_move") {
    session.on_pointer_move(tree, canvas, window);
  } else if (kind == "mouse_up") {
    session.on_pointer_up(tree, canvas, window, button_member(message));
  } else if (kind == "wheel") {
    // A missing or unusable wheel_y counts as 0 steps here, whereas editor_camera wheel answers
    // with an error.
    session.zoom(optional_finite(message, "wheel_y"));
  } else if (kind == "key_down" || kind == "key_up") {
    // An absent key is an empty name, which on_key matches with none of its keys.
    session.on_key(tree, string_member(message, "key"), kind == "key_down");
  } else {
    replies.push_back(make_error_reply("input: unknown kind \"" + kind + "\""));
  }
}

}  // namespace game
