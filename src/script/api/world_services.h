#pragma once
// The services table scripts reach as `self.world`: one per scene tree,
// shared by every script of that tree (fields scripts add are shared too).
//   clock: Wait / WaitUnscaled (as wait / wait_unscaled, called with ':')
//   fx:    Play (restarts the particle nodes under a uniquely named node)
//   ui:    dialogs join it with the UI layers
//   scene: Spawn (Engine.spawn in method form)
#include "luau/runtime/luau_state.h"

namespace game {

class SceneLoader;
class SceneTree;

// Forgets every table built so far and installs push_services behind
// `world`; spawning goes through `loader` (null: scene:Spawn raises), whose
// reloads drop the tree's table.
void install_world_services(lua_State* L, SceneLoader* loader);
// Pushes the tree's table, building it on first use; nil for a null tree.
void push_services(lua_State* L, SceneTree* tree);
// The tree is going away; a later tree at the same address gets a new table.
void forget_world_services(SceneTree* tree);
// The tree starts a new scene: its table and the table's registry reference
// go; the next use builds a new one.
void release_world_services(SceneTree* tree);

}  // namespace game
