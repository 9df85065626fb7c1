#pragma once
// game::WindowHost: the platform shell inside the Application. It starts
// SDL's video, creates the one window and the GPU device, claims the window
// for the device, initialises the renderer, and runs the main loop: measure
// time, drain events, call the per-frame update, pace to the frame cap.
//
// Without a display (no DISPLAY / WAYLAND_DISPLAY) SDL2's "offscreen" video
// driver is chosen: the window is not a Vulkan window and frames render into
// the GPU layer's headless image. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/math/vec2.h"
#include "renderer/device/gpu_clock.h"
#include "renderer/post/post_settings.h"
#include "renderer/rendering_config.h"
#include "renderer/sdl_gpu_renderer.h"
#include "text/font_library.h"

struct SDL_Window;
union SDL_Event;

namespace game {

namespace gpu {
class Device;
}
struct CanvasMapping;

// Why initialize() failed.
enum WindowHostInitError : int32_t {
  kInitOk = 0,
  kInitSdlVideo = 1,
  kInitWindow = 2,
  kInitGpuDevice = 3,
  kInitClaimWindow = 4,
  kInitRenderer = 5,
};

// A frame that presented nothing still waits this long.
inline constexpr uint64_t kIdleFramePeriodNs = 6'900'000;

class WindowHost {
 public:
  using UpdateFn = std::function<void(float seconds)>;
  using ExitFn = std::function<int32_t()>;
  // True: the event was consumed.
  using EventHandler = std::function<bool(const SDL_Event& event)>;

  explicit WindowHost(AppConfig config, RenderingConfig rendering = {});
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Everything up to a drawable window. On false, init_error() says why and
  // the window, if any, is hidden.
  bool initialize();
  // For tool runs that draw nothing (validate, dumps, fixture checks): the
  // asset roots, the post stack, the stretch and the fonts as initialize()
  // sets them, but no video, window, GPU device or renderer start. Textures
  // keep their size without a GPU copy. Never fails.
  void initialize_without_gpu();
  // What a tool run checks before initialize_without_gpu(): that SDL video
  // starts (stopped again at once) and that the GPU layer finds a usable
  // device, where initialize() would open them. False with init_error()
  // set as initialize() sets it, after the same log line.
  bool display_and_gpu_available();
  // Installs both callables, runs frame() until it returns false, and
  // returns the exit callable's result (0 without one).
  int32_t run(UpdateFn update, ExitFn on_exit);
  // One frame; false ends the loop.
  bool frame();

  void set_event_handler(EventHandler handler) { event_handler_ = std::move(handler); }
  // The pointer's last position in window points; mouse motion events set
  // it, and so does motion injected around the event queue. Each frame hands
  // it to the renderer for the shaders.
  void note_mouse_position(Vec2 point);
  Vec2 mouse_position() const { return mouse_point_; }
  // Ends the loop after the current frame (never set back).
  void stop() { running_ = false; }
  bool running() const { return running_; }
  bool device_lost() const { return device_lost_; }
  int32_t init_error() const { return init_error_; }
  // No swapchain: frames go to the GPU layer's headless image.
  bool headless() const { return headless_; }
  // The SDL video driver in use ("x11", "offscreen", ...), empty before init.
  const std::string& video_driver() const { return video_driver_; }

  const AppConfig& config() const { return config_; }
  SDL_Window* window() const { return window_; }
  gpu::Device* gpu_device() const { return gpu_device_.get(); }
  SDLGpuRenderer& renderer() { return renderer_; }
  // The UI fonts, filled at start-up by load_ui_fonts.
  FontLibrary& fonts() { return fonts_; }
  // The post-processing stack: the project's settings as its base, the
  // scene's overrides in its first layer; resolve() goes to the renderer.
  PostSettingsStack& post_stack() { return post_stack_; }
  // The nanosecond clock and sleep of pacing and of the renderer's failure
  // counter (tests inject their own).
  void set_clock(GpuClock clock);

  // ---- window modes and sizes ---------------------------------------------
  WindowMode window_mode() const;
  bool set_window_mode(WindowMode target);
  bool find_exclusive_mode();
  bool request_window_size(int32_t width, int32_t height);

  // ---- coordinates ----------------------------------------------------------
  Vec2 window_to_canvas_layer(Vec2 point, int layer);
  Vec2 window_to_canvas(Vec2 point) { return window_to_canvas_layer(point, 0); }
  // The inputs of a layer's window / canvas mapping; false without a window
  // of positive size.
  bool canvas_layer_mapping(int layer, CanvasMapping& out);
  Vec2 window_to_world(Vec2 point);
  Vec2 world_to_window(Vec2 point);

  // The frame cap (0 unlimited); the next frame paces to it.
  void set_max_fps(int32_t fps) { config_.max_fps = fps; }
  int32_t max_fps() const { return config_.max_fps; }

  // Clamped to [0.5, 3]; kept here and stored into the renderer.
  float set_stretch_scale(float scale);
  float stretch_scale() const { return stretch_scale_; }
  // Clamped to [0.25, 2]; kept here only.
  float set_render_scale(float scale);
  float render_scale() const { return render_scale_; }

 private:
  bool start_video();
  bool create_window();
  void log_window_state();
  bool create_device_and_claim();
  void set_up_drawing_state();
  void copy_stretch_to_renderer();
  std::array<float, 4> safe_area_insets();
  void poll_events();
  void hand_mouse_to_renderer();
  void fail(int32_t code);

  AppConfig config_;
  RenderingConfig rendering_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<gpu::Device> gpu_device_;
  bool device_lost_ = false;
  int32_t init_error_ = kInitOk;
  SDLGpuRenderer renderer_;
  FontLibrary fonts_;
  PostSettingsStack post_stack_;
  EventHandler event_handler_;
  Vec2 mouse_point_{};
  bool running_ = true;
  UpdateFn update_;
  ExitFn on_exit_;
  uint64_t last_frame_ns_ = 0;
  std::vector<float> gpu_time_scratch_;
  uint64_t next_deadline_ns_ = 0;

  GpuClock clock_;
  bool sdl_started_ = false;
  bool headless_ = false;
  std::string video_driver_;
  float stretch_scale_ = 1.0f;
  float render_scale_ = 1.0f;
};

// The GPU device of a run (start-up and the --render-caps probe): null when
// no usable Vulkan device exists (`error` says why).
std::unique_ptr<gpu::Device> create_gpu_device(bool debug_mode, std::string* error = nullptr);

// --render-caps: starts SDL video, creates a device without a window and
// writes its capability report into `out`; false with the failure text.
bool probe_render_caps(std::string& out);

// The UI fonts: the project's font manifest (assets/fonts/fonts.json) and
// its prebaked atlases (generated/fonts/font_index.json) into the host's font
// library. Without a usable manifest the placeholder warning is logged.
void load_ui_fonts(WindowHost& host);

}  // namespace game
