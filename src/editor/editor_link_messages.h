#pragma once
// The studio's editor messages (camera ops, picking, hover, gizmo drags,
// selection, tool) and its input while the engine runs in editor mode. A
// message that fails is answered with one error reply and changes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/math/vec2.h"
#include "editor/editor_event_hook.h"

namespace game {

// {"type": "error", "message": text}.
nlohmann::json make_error_reply(const std::string& text);

// A member that is a JSON number, finite and of magnitude at most 1e30, read
// as a float; false (and `out` untouched) otherwise.
bool read_finite_number(const nlohmann::json& message, const char* name, float& out);

// "x" and "y" as finite numbers, mapped through the context's window-to-canvas
// mapping (the window point itself without one).
bool read_window_point(const nlohmann::json& message, const EditorLinkContext& context, Vec2& out);

// The optional "mods" array ("alt", "shift", "ctrl", "meta", case-sensitive)
// as a modifier mask; absent or null is 0.
bool parse_input_mods(const nlohmann::json& message, uint32_t& mask);

// False, appending nothing, when "type" does not begin with "editor_".
bool handle_editor_message(const nlohmann::json& message, const EditorLinkContext& context,
                           std::vector<nlohmann::json>& replies);

// An "input" message in editor mode; (x, y) is the window point the caller
// read ((0, 0) for kinds without one).
void handle_studio_input(const nlohmann::json& message, float x, float y, const EditorLinkContext& context,
                         std::vector<nlohmann::json>& replies);

// The message as compact JSON, non-ASCII kept (the form error texts quote).
std::string link_message_text(const nlohmann::json& message);

}  // namespace game
