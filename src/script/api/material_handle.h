#pragma once
// engine.MaterialHandle: a script's view of a sprite's material, through
// which it sets the shader parameters the sprite draws with.
struct lua_State;

namespace game {

class Sprite2D;

// Pushes a new handle for the sprite's material, or nil when it has none.
// Handles are not cached: two reads give two userdata of one material.
void push_material_handle(lua_State* L, Sprite2D& sprite);

// The engine.MaterialHandle metatable and the class's declared members.
void register_material_handle_metatable(lua_State* L);

}  // namespace game
