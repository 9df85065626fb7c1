#pragma once
// Player input for scripts: the `Input` table (actions, mouse, gamepads), the
// globals `is_key_down` and `mouse_position`, the event table of input hooks,
// and the small script input state that synthetic key and mouse events write.
#include <optional>

struct lua_State;
union SDL_Event;

namespace game {

class FreeBinder;
class SceneTree;

// Script input state (main thread). Injected keys and mouse positions land
// here so that scripts see them without a real keyboard or mouse.
void script_input_set_key(int scancode, bool down);
bool script_input_key_down(int scancode);
void script_input_set_mouse(float x, float y);
// A real mouse event takes over from an injected position.
void script_input_clear_mouse();
bool script_input_mouse_position(float* x, float* y);

// The name of a key scancode: letters and digits from small per-thread
// buffers (valid until the next call on the thread), else the named table.
const char* key_name_from_code(int scancode);

// is_key_down and mouse_position.
void register_input_globals(FreeBinder& globals);
// The Input table; `signals` and the mouse-mode listener only with a tree.
void register_input_table(lua_State* L, SceneTree* tree);
// Forgets the tree behind Input.signals (the tree is being torn down).
void forget_input_scene_tree(SceneTree* tree);

// Pushes the table an input hook receives for `event`.
void push_input_event(lua_State* L, const SDL_Event& event);

}  // namespace game
