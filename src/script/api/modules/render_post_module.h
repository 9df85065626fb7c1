#pragma once
// The `RenderPost` table: scripts adjust the post-processing of the running
// game (exposure, bloom, the screen effects, the depth of field and the four
// parameters of the postprocess and screen Materials). Every value is checked
// against the post parameter table's bounds, and only an effect that the
// project or the current scene declares may be adjusted; a refusal names the
// declaration to add. A change is a run-time override in the window host's
// post settings stack, never an edit of the project's or the scene's
// settings, and reaches the renderer inside the call.
#include <cstdint>

#include "renderer/post/post_settings.h"

struct lua_State;

namespace game {

// What RenderPost asks of the window host: its post settings stack, and the
// push of the resolved stack to the renderer.
class RenderPostHost {
 public:
  virtual ~RenderPostHost() = default;
  virtual PostSettingsStack& post_stack() = 0;
  // The renderer draws with post_stack().resolve() from the next frame on.
  virtual void apply_render_settings() = 0;
};

// Stores `host` as the process-wide post host, then builds and publishes the
// table over it. Called by the global registration only with a host.
void register_render_post_table(lua_State* L, RenderPostHost* host);

// The process-wide post host: null until registration; the declared-effect
// checks are skipped without one. Tests set it back to null.
RenderPostHost* render_post_host();
void set_render_post_host(RenderPostHost* host);

// The value check of every RenderPost setter and of RenderPost tweens: a
// non-finite value or one outside the row's bounds raises the range message
// under `function_name`; with a post host, an effect that the project and
// the scene leave undeclared raises the message naming the declaration.
// Returns the value as the stack stores it.
float check_post_param_value(lua_State* L, PostParamId id, double value, const char* function_name);

// The tween engine's RenderPost hooks (tween property ids 300 to 327 are the
// rows 0 to 27 of the post parameter table), over the process-wide post host.
// The getter reads the resolved value; the setter clamps into the row's
// bounds, stores the run-time override and re-applies, with no declared
// check (the tween's start was checked). False without a host or for an id
// outside the table.
bool render_setting_get_callback(uint16_t property_id, float& out);
bool render_setting_set_callback(uint16_t property_id, float value);

}  // namespace game
