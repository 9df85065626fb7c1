#pragma once
// The `Engine` table: scene changes and spawning, the window, time scale and
// hit stops, logging, build information and URL opening. The window and the
// locale belong to layers above the script layer, so they come in through the
// small interfaces below, which the application implements and installs.
#include <cstdint>
#include <string>

#include "core/math/vec2.h"

struct lua_State;

namespace game {

class SceneLoader;
class SceneTree;
class Node;
class RenderPostHost;
class BindTable;

// What Engine's window group asks of the application's window host.
class EngineWindow {
 public:
  struct AntiAliasing {
    int32_t msaa_samples = 1;  // 1 = disabled, 2, 4, 8
    bool use_taa = false;
    uint8_t screen_space = 0;  // 0 disabled, 1 fxaa
  };
  virtual ~EngineWindow() = default;
  virtual void quit() = 0;
  virtual void set_stretch_scale(float s) = 0;
  virtual float stretch_scale() const = 0;
  virtual void set_render_scale(float s) = 0;
  virtual float render_scale() const = 0;
  virtual void set_max_fps(int32_t fps) = 0;
  virtual int32_t max_fps() const = 0;
  virtual AntiAliasing anti_aliasing() const = 0;
  virtual void set_anti_aliasing(const AntiAliasing& aa) = 0;
  virtual bool set_window_size(int32_t w, int32_t h) = 0;
  // 0 windowed, 1 fullscreen, 2 exclusive_fullscreen, 3 maximized, 4 minimized.
  virtual bool set_window_mode(int32_t mode) = 0;
  virtual int32_t window_mode() const = 0;
  virtual Vec2 logical_size() const = 0;
  virtual Vec2 window_to_canvas_layer(Vec2 p, int32_t layer) const = 0;
  virtual Vec2 window_to_world(Vec2 p) const = 0;
  virtual Vec2 world_to_window(Vec2 p) const = 0;
  // The window host's post settings stack, which RenderPost adjusts; null
  // leaves RenderPost out.
  virtual RenderPostHost* render_post() { return nullptr; }
};

// What Engine.locale and Engine.set_locale ask of the localisation registry.
class EngineLocale {
 public:
  virtual ~EngineLocale() = default;
  virtual std::string locale() const = 0;
  // Refusals are logged by the registry; never a script error.
  virtual void set_locale(const std::string& tag) = 0;
};
// Stored before register_script_globals; without one the locale group is absent.
void bind_locale_registry(EngineLocale* registry);

// The UI lookup behind Engine.find_ui (the UI runtime installs it); without
// one every id reads as not found.
using FindUiLookup = Node* (*)(SceneTree& tree, const std::string& id);
void set_find_ui_lookup(FindUiLookup fn);

// The reduced-motion preference behind Engine.prefers_reduced_motion (the
// application installs the window host's); the default reads
// TAVRIC_PREFERS_REDUCED_MOTION.
using ReducedMotionQuery = bool (*)();
void set_reduced_motion_query(ReducedMotionQuery fn);

// Engine.spawn's steps with the path at `first` and the overrides after it
// (scene:Spawn reads them one further on); pushes the node handle or nil.
int spawn_for_script(lua_State* L, SceneLoader& loader, SceneTree& tree, int first, const char* function_name);

// Builds and publishes the Engine table; groups whose host is null are left out.
void register_engine_table(lua_State* L, SceneLoader* loader, SceneTree* tree, EngineWindow* window);

// Engine.physics3d_raycast and Engine.physics3d_shape_cast over the tree's 3D
// world, into the Engine table being built; a null tree aborts the
// registration ("bind.null_ctx").
void register_engine_physics3d(BindTable& table, SceneTree* tree);

// Engine.navigation3d_path, navigation3d_closest_point, set_navigation_debug_draw
// and navigation_debug_draw over the tree's navigation map; a null tree
// aborts the registration ("bind.null_ctx").
void register_engine_navigation3d(BindTable& table, SceneTree* tree);

}  // namespace game
