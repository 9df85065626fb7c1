#pragma once
// The script API's Engine window group over the window host: quitting, frame
// cap, stretch and render scale, anti-aliasing, window size and mode, and the
// coordinate conversions; and RenderPost's view of the host's post settings
// stack.
#include "script/api/modules/engine_module.h"
#include "script/api/modules/render_post_module.h"

namespace game {

class WindowHost;

class WindowHostEngineWindow final : public EngineWindow, public RenderPostHost {
 public:
  explicit WindowHostEngineWindow(WindowHost& host) : host_(&host) {}

  void quit() override;
  void set_stretch_scale(float s) override;
  float stretch_scale() const override;
  void set_render_scale(float s) override;
  float render_scale() const override;
  void set_max_fps(int32_t fps) override;
  int32_t max_fps() const override;
  AntiAliasing anti_aliasing() const override;
  void set_anti_aliasing(const AntiAliasing& aa) override;
  bool set_window_size(int32_t w, int32_t h) override;
  // False for a number outside 0..4.
  bool set_window_mode(int32_t mode) override;
  int32_t window_mode() const override;
  Vec2 logical_size() const override;
  Vec2 window_to_canvas_layer(Vec2 p, int32_t layer) const override;
  Vec2 window_to_world(Vec2 p) const override;
  Vec2 world_to_window(Vec2 p) const override;
  RenderPostHost* render_post() override { return this; }

  PostSettingsStack& post_stack() override;
  // Hands the renderer the stack resolved now (push_render_settings).
  void apply_render_settings() override;

 private:
  WindowHost* host_;
};

}  // namespace game
