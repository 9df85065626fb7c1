#pragma once
// Input of UI documents: the scene tree's four routing hooks, the hit test's
// rounded-box check and the handler calls of data-on-* attributes.
#include <array>
#include <cstdint>
#include <string>

union SDL_Event;

namespace game {

class Node;
class UINode;
class UIRoot;

// Hands the four hooks below to SceneTree::set_ui_input_hooks, and installs
// the data-on-animation* / data-on-transition* handler calls.
void register_ui_input_hooks();
void install_ui_css_event_handlers();

bool is_ui_root_hook(const Node& node);
int32_t ui_layer_z_index_hook(const Node& node);
bool ui_blocks_scene_input_hook(const Node& node);
// Low byte: the event stops here; high byte: it touched the document.
uint16_t dispatch_ui_input_hook(Node& node, const SDL_Event& event);

// Radii: the horizontal radius of the four corners (top-left, top-right,
// bottom-right, bottom-left), then their vertical radius.
bool point_in_rounded_rect(const std::array<float, 8>& radii, float x, float y, float w, float h);

// Runs a handler text (module form "file.luau:function", or ":method" of an
// enclosing component); true when a function was called, also when it raised.
bool resolve_ui_handler(UIRoot& root, const std::string& text, UINode* node, const char* event, float x, float y,
                        int64_t button);

// The nearest node at or above `node` that has a script instance and is the
// root of an expanded component; null when there is none.
UINode* find_enclosing_component(UINode* node);

// Whether "scripts/" followed by a handler's module text names a file inside
// the project folder. Handler texts can be set at run time: one whose ".."
// segments climb out of the project could reach any file of the machine, and
// is refused unread.
bool handler_module_in_project(const std::string& module);

}  // namespace game
