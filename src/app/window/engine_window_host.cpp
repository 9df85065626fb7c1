/*
 * Carries the script API's window requests to the window host and renderer. It keeps no state but
 * a pointer to the host, which must outlive it. Most calls pass straight through; anti-aliasing
 * and window mode are converted between plain numbers and the engine's own types. Editing the post
 * stack alone does not reach the renderer: apply_render_settings() has to follow.
 */
#include "app/window/engine_window_host.h"

#include "app/render_settings_push.h"
#include "app/window/window_host.h"

namespace game {

// Only clears the running flag, so the calling script carries on and the current frame is
// finished.
void WindowHostEngineWindow::quit() { host_->stop(); }
PostSettingsStack& WindowHostEngineWindow::post_stack() { return host_->post_stack(); }
void WindowHostEngineWindow::apply_render_settings() { push_render_settings(host_->post_stack(), host_->renderer()); }
void WindowHostEngineWindow::set_stretch_scale(float s) { host_->set_stretch_scale(s); }
float WindowHostEngineWindow::stretch_scale() const { return host_->stretch_scale(); }
void WindowHostEngineWindow::set_render_scale(float s) { host_->set_render_scale(s); }
float WindowHostEngineWindow::render_scale() const { return host_->render_scale(); }
void WindowHostEngineWindow::set_max_fps(int32_t fps) { host_->set_max_fps(fps); }
int32_t WindowHostEngineWindow::max_fps() const { return host_->max_fps(); }

EngineWindow::AntiAliasing WindowHostEngineWindow::anti_aliasing() const {
  const AntiAliasingSettings s = host_->renderer().anti_aliasing();
  AntiAliasing aa;
  aa.msaa_samples = static_cast<int32_t>(s.msaa_3d);
  aa.use_taa = s.use_taa;
  aa.screen_space = s.screen_space_aa;
  return aa;
}

void WindowHostEngineWindow::set_anti_aliasing(const AntiAliasing& aa) {
  AntiAliasingSettings s;
  // The script side checks the values; anything else still lands on a valid count.
  s.msaa_3d = (aa.msaa_samples == 2 || aa.msaa_samples == 4 || aa.msaa_samples == 8)
                  ? static_cast<uint32_t>(aa.msaa_samples)
                  : 1u;
  s.use_taa = aa.use_taa;
  s.screen_space_aa = aa.screen_space == 1 ? 1 : 0;
  host_->renderer().set_anti_aliasing(s);
}

bool WindowHostEngineWindow::set_window_size(int32_t w, int32_t h) { return host_->request_window_size(w, h); }

bool WindowHostEngineWindow::set_window_mode(int32_t mode) {
  // Checked before the cast, with minimized taken as the highest mode: -1 and 5 are refused. A
  // mode added after it needs this bound moved.
  if (mode < 0 || mode > static_cast<int32_t>(WindowMode::minimized)) return false;
  return host_->set_window_mode(static_cast<WindowMode>(mode));
}

int32_t WindowHostEngineWindow::window_mode() const { return static_cast<int32_t>(host_->window_mode()); }
Vec2 WindowHostEngineWindow::logical_size() const { return host_->renderer().layer_logical_size(0); }

Vec2 WindowHostEngineWindow::window_to_canvas_layer(Vec2 p, int32_t layer) const {
  return host_->window_to_canvas_layer(p, layer);
}
Vec2 WindowHostEngineWindow::window_to_world(Vec2 p) const { return host_->window_to_world(p); }
Vec2 WindowHostEngineWindow::world_to_window(Vec2 p) const { return host_->world_to_window(p); }

}  // namespace game
