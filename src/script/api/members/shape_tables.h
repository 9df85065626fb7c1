#pragma once
// Shape2D and Shape3D: constructors of collision-shape values as plain Luau
// tables, the readers that turn such a table back into a shape, and the
// pushers every binding that returns a shape uses.
#include "physics/body_shape_3d.h"
#include "physics/narrow_phase_2d.h"
#include "script/bind/luau_type_texts.h"

struct lua_State;

namespace game {

// The Luau type texts of the two shape families: kShape2DLuauType and
// kCastShape3DLuauType (script/bind/luau_type_texts.h).

void register_shape2d_table(lua_State* L);
void register_shape3d_table(lua_State* L);

// {kind = "circle", radius} or {kind = "rectangle", size = {x, y}}.
void push_shape2d(lua_State* L, const BodyShape2D& shape);
// The script form of a shape (box sizes are the full extents).
void push_shape3d(lua_State* L, const BodyShape3D& shape);
// A Shape2D table at `index` (raises on a bad kind or value).
BodyShape2D read_shape2d_arg(lua_State* L, int index);
BodyShape3D read_shape3d_arg(lua_State* L, int index);
BodyShape3D read_convex_points_arg(lua_State* L, int index, const char* context);

}  // namespace game
