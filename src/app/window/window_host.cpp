// WindowHost construction, start-up and tear-down, and the --render-caps
// probe.
#include "app/window/window_host.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cstdlib>

#include "app/window/window_host_services.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/texture.h"
#include "gpu/device.h"
#include "platform/atomic_file.h"
#include "core/json_line.h"
#include "platform/log.h"
#include "text/font_manifest.h"
#include "text/prebaked_atlas.h"

namespace game {
namespace {

// SDL keeps only the latest error message, so call this before another SDL call can replace it.
void log_sdl_failure(const char* call) { platform::log_error("[SDL] %s failed: %s", call, SDL_GetError()); }

// A variable that is set but empty counts as unset, so an empty DISPLAY means no display.
bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// A whole positive decimal number from the environment, else `fallback`.
uint64_t env_count(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  // Text after the number or a value of zero gives the fallback: "12" yields 12, while "12ms" and
  // "0" do not count.
  return end != nullptr && *end == '\0' && n > 0 ? n : fallback;
}

bool is_headless_driver(const std::string& driver) { return driver == "offscreen" || driver == "dummy"; }

// SDL2's video start fails without a display where SDL3's would not: with no
// display and no driver chosen by the user, go straight to "offscreen"; when
// the usual drivers fail, try "offscreen" and then "dummy".
bool init_sdl_video(std::string& driver) {
  const bool user_choice = env_set("SDL_VIDEODRIVER");
  const bool no_display = !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY");
  auto try_driver = [&](const char* name) {
    // The hint holds for this one attempt. Resetting it keeps a failed driver name from
    // influencing a later start of the video subsystem.
    if (name) SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
    const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (name) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return ok;
  };
  bool ok = false;
  // A driver chosen by the user is tried once and its failure is final. With no choice and no
  // display this attempt is skipped, and `ok` stays false so that the next line starts with
  // "offscreen".
  if (user_choice || !no_display) ok = try_driver(nullptr);
  if (!ok && !user_choice) ok = try_driver("offscreen") || try_driver("dummy");
  if (ok) {
    // `driver` is written only on success; callers use it to tell a headless driver from a real
    // display.
    const char* name = SDL_GetCurrentVideoDriver();
    driver = name ? name : "";
  }
  return ok;
}

}  // namespace

std::unique_ptr<gpu::Device> create_gpu_device(bool debug_mode, std::string* error) {
  gpu::DeviceDesc desc;
  desc.debug_mode = debug_mode;
  // Test hooks: a GPU that hangs after some frames, one that is merely slow,
  // and a shorter wait for either.
  desc.hang_after_frames = env_count("TAVRIC_DEBUG_GPU_HANG_AFTER_FRAMES", 0);
  // Limited while still 64 bits wide, so a huge value becomes 60000 and cannot wrap to a small
  // number in the cast.
  desc.slow_submission_ms =
      static_cast<uint32_t>(std::min<uint64_t>(env_count("TAVRIC_DEBUG_GPU_SLOW_SUBMISSION_MS", 0), 60000));
  // The descriptor's default is both the fallback and the upper limit, so the variable can shorten
  // the wait but not lengthen it. With a default of 10000, 500 would give 500 and 20000 would give
  // 10000.
  desc.fence_timeout_ms =
      static_cast<uint32_t>(std::min<uint64_t>(env_count("TAVRIC_DEBUG_GPU_FENCE_TIMEOUT_MS", desc.fence_timeout_ms),
                                               desc.fence_timeout_ms));
  return gpu::Device::create(desc, error);
}

WindowHost::WindowHost(AppConfig config, RenderingConfig rendering)
    : config_(std::move(config)), rendering_(rendering), clock_(system_gpu_clock()) {
  // Only settings are copied here. Video, window and device wait for initialize() or are left out
  // by initialize_without_gpu().
  stretch_scale_ = config_.stretch_scale;
  render_scale_ = config_.render_scale;
}

// Tears down against the order of start-up: the renderer uses the device, the device holds the
// claim on the window, and the window needs the video subsystem. Device, window and video are each
// released only if they were obtained, so a host whose initialize() stopped half-way can be
// destroyed too.
WindowHost::~WindowHost() {
  renderer_.shutdown();
  if (gpu_device_) {
    gpu_device_->release_window();
    gpu_device_.reset();
  }
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  // Only the video subsystem (and the events under it) goes: SDL_Quit would
  // also reset every log category's priority, silencing later error lines.
  if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowHost::set_clock(GpuClock clock) {
  // Copied before the move below, so pacing and the renderer share one time source; the other
  // order would store a moved-from clock.
  clock_ = clock;
  renderer_.set_clock(std::move(clock));
}

// Serves the failures that can come after the window exists. The earlier steps set init_error_
// themselves, as there is nothing to hide yet. The window is destroyed only by the destructor.
void WindowHost::fail(int32_t code) {
  init_error_ = code;
  if (window_ != nullptr) SDL_HideWindow(window_);
}

bool WindowHost::initialize() {
  // With this hint the click that gives the window focus also arrives as a normal click.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Compositions longer than the event's fixed buffer arrive whole.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (config_.background) {
    SDL_SetHint(SDL_HINT_MAC_BACKGROUND_APP, "1");
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
  }
  // The steps build on each other: video, window, device and claim, then renderer. The helpers log
  // and record their own failure, so a plain return is enough here.
  if (!start_video()) return false;
  AssetResolver::instance().configure_default_roots();
  if (!create_window()) return false;
  if (config_.appearance == WindowAppearance::light || config_.appearance == WindowAppearance::dark) {
    platform::log_warning(
        "[app] display.window.size.appearance '%s' is not applied on this platform (macOS only); the OS theme "
        "stays in effect",
        config_.appearance == WindowAppearance::light ? "light" : "dark");
  }
  // Runs before the mode is read back, so the comparison below sees the window as this call left
  // it.
  if (!headless_ && config_.window_mode == WindowMode::exclusive_fullscreen) find_exclusive_mode();
  // The windowing system may settle on another mode than the one asked for. That is reported, but
  // start-up goes on.
  const WindowMode actual = window_mode();
  if (actual != config_.window_mode) {
    platform::log_warning("[app] window mode request '%s' was not honored (windowing system settled on '%s')",
                          std::string(window_mode_name(config_.window_mode)).c_str(),
                          std::string(window_mode_name(actual)).c_str());
  }
  log_window_state();
  if (!create_device_and_claim()) return false;
  platform::log_info("[game-engine] GPU driver: %s", gpu_device_->driver_name());

  const std::string shaders = engine_resource_path("shaders/");
  // The design size comes from the viewport settings, not from the window: a 1280x720 viewport
  // with a window override of 1920x1080 keeps a 1280x720 design.
  const Vec2 design{static_cast<float>(config_.viewport_width), static_cast<float>(config_.viewport_height)};
  if (!renderer_.initialize(gpu_device_.get(), window_, shaders, design, rendering_)) {
    platform::log_error("[app] renderer initialize failed");
    fail(kInitRenderer);
    return false;
  }
  // Comes after the renderer has its device, because post settings, stretch and the font library
  // are all handed to it.
  set_up_drawing_state();
  return true;
}

void WindowHost::initialize_without_gpu() {
  headless_ = true;
  // Must come before set_up_drawing_state(), which loads the fonts and may create textures for
  // them.
  set_textures_without_gpu(true);
  AssetResolver::instance().configure_default_roots();
  set_up_drawing_state();
}

bool WindowHost::display_and_gpu_available() {
  // The device list first: the drivers it opens stay open for SDL's check.
  const gpu::DeviceProbe gpu;
  std::string driver;
  if (!init_sdl_video(driver)) {
    log_sdl_failure("SDL_Init");
    init_error_ = kInitSdlVideo;
    return false;
  }
  // A Vulkan window needs the loader SDL would open (create_window).
  const bool headless = is_headless_driver(driver);
  // A headless driver needs no loader, so the load is skipped and counts as present.
  const bool loader = headless || SDL_Vulkan_LoadLibrary(nullptr) == 0;
  if (!loader) {
    platform::log_error("[SDL] %s failed: %s", "SDL_CreateGPUDevice", SDL_GetError());
  } else if (!headless) {
    // Reached only after a load that succeeded, so each load is matched by one unload.
    SDL_Vulkan_UnloadLibrary();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (loader && gpu.usable()) return true;
  // A missing loader has already been logged above. The GPU error is added only when the loader
  // was there, so one failed check gives one line.
  if (loader) platform::log_error("[SDL] %s failed: %s", "SDL_CreateGPUDevice", gpu.error().c_str());
  init_error_ = kInitGpuDevice;
  return false;
}

void WindowHost::set_up_drawing_state() {
  // The project's settings and the command line's layer; a scene's layer
  // comes with each scene load.
  post_stack_.base = rendering_.post;
  post_stack_.command_line = rendering_.post_command_line;
  // Resolved once both layers are in place; the renderer receives the combined result, not the
  // stack.
  renderer_.set_post_settings(post_stack_.resolve());
  copy_stretch_to_renderer();
  load_ui_fonts(*this);
}

bool WindowHost::start_video() {
  if (!init_sdl_video(video_driver_)) {
    log_sdl_failure("SDL_Init");
    init_error_ = kInitSdlVideo;
    return false;
  }
  // Set only after a successful start, so the destructor stops the video subsystem only when this
  // host started it.
  sdl_started_ = true;
  headless_ = is_headless_driver(video_driver_);
  return true;
}

bool WindowHost::create_window() {
  // Changed in the stored config, so initialize() also treats windowed as the request: it looks
  // for no exclusive mode and does not warn about the mode dropped here.
  if (config_.hidden) config_.window_mode = WindowMode::windowed;
  Uint32 flags = 0;
  if (!headless_) flags |= SDL_WINDOW_VULKAN;
  if (config_.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (config_.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (config_.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  // SDL2 has no transparent-window flag: the window stays opaque.
  switch (config_.window_mode) {
    case WindowMode::fullscreen: flags |= SDL_WINDOW_FULLSCREEN_DESKTOP; break;
    case WindowMode::exclusive_fullscreen: flags |= SDL_WINDOW_FULLSCREEN; break;
    case WindowMode::maximized: flags |= SDL_WINDOW_MAXIMIZED; break;
    case WindowMode::minimized: flags |= SDL_WINDOW_MINIMIZED; break;
    case WindowMode::windowed: break;
  }
  if (config_.allow_hidpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if (config_.hidden) flags |= SDL_WINDOW_HIDDEN;
  // Each side is chosen on its own, and an override below 1 means none: overrides of 0 and 900
  // with a 1280x720 viewport open a 1280x900 window.
  const int w = config_.window_width_override >= 1 ? config_.window_width_override : config_.viewport_width;
  const int h = config_.window_height_override >= 1 ? config_.window_height_override : config_.viewport_height;
  // A Vulkan window needs a Vulkan loader with a surface driver; without one
  // the machine has no GPU device for us, which is not a display failure.
  if (!headless_ && SDL_Vulkan_LoadLibrary(nullptr) != 0) {
    platform::log_error("[SDL] %s failed: %s", "SDL_CreateGPUDevice", SDL_GetError());
    init_error_ = kInitGpuDevice;
    return false;
  }
  window_ = SDL_CreateWindow(config_.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
  if (!headless_) SDL_Vulkan_UnloadLibrary();  // the window holds its own reference
  if (window_ == nullptr) {
    log_sdl_failure("SDL_CreateWindow");
    init_error_ = kInitWindow;
    return false;
  }
  // SDL2 starts text input with the video subsystem; it stays off until a UI
  // text field asks for it, so keys do not open the IME in a game.
  SDL_StopTextInput();
  return true;
}

void WindowHost::log_window_state() {
  int w = 0, h = 0, pw = 0, ph = 0;
  // Size in points and size in pixels differ on a high-density display: 1280x720 points at a scale
  // of 2 are 2560x1440 pixels.
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  SDL_Rect bounds{0, 0, 0, 0};
  const int display = SDL_GetWindowDisplayIndex(window_);
  // A negative index means the display is unknown; the log then shows 0x0 for it.
  if (display >= 0) SDL_GetDisplayBounds(display, &bounds);
  platform::log_info("[app] window: mode=%s requested=%s pt=%dx%d px=%dx%d display_pt=%dx%d",
                     std::string(window_mode_name(window_mode())).c_str(),
                     std::string(window_mode_name(config_.window_mode)).c_str(), w, h, pw, ph, bounds.w, bounds.h);
}

bool WindowHost::create_device_and_claim() {
  std::string error;
  gpu_device_ = create_gpu_device(false, &error);
  if (!gpu_device_) {
    platform::log_error("[SDL] %s failed: %s", "SDL_CreateGPUDevice", error.c_str());
    fail(kInitGpuDevice);
    return false;
  }
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  // Given in pixels and at least 1x1, so the headless image never has an empty side. Set before
  // headless_ is tested, because a failed claim below can still turn the run headless.
  gpu_device_->set_headless_size(static_cast<uint32_t>(pw > 0 ? pw : 1), static_cast<uint32_t>(ph > 0 ? ph : 1));
  if (headless_) {
    platform::log_info("[app] headless: no swapchain (SDL video driver '%s', no display) — offscreen rendering only",
                       video_driver_.c_str());
    return true;
  }
  if (!gpu_device_->claim_window(window_)) {
    if (config_.hidden) {
      platform::log_info("[app] headless: no swapchain (window claim failed) — offscreen rendering only");
      // A hidden window shows nothing, so a failed claim only switches the run to offscreen
      // frames. For a visible window the same failure ends start-up.
      headless_ = true;
      return true;
    }
    platform::log_error("[SDL] %s failed: %s", "SDL_ClaimWindowForGPUDevice", gpu_device_->error().c_str());
    fail(kInitClaimWindow);
    return false;
  }
  // vsync "disabled" presents at once where the surface allows it.
  if (config_.vsync == VsyncMode::disabled && gpu_device_->window_supports_present_mode(gpu::PresentMode::Immediate)) {
    // Support is asked about the claimed window, so this follows the claim. Where Immediate is
    // missing, the device keeps the parameters it has.
    gpu_device_->set_swapchain_parameters(gpu::SwapchainComposition::SDR, gpu::PresentMode::Immediate);
  }
  return true;
}

void WindowHost::copy_stretch_to_renderer() {
  RendererStretch s;
  // The enums cross as bare numbers, so the values of the config enums must match what the
  // renderer takes them to mean.
  s.aspect = static_cast<uint8_t>(config_.stretch_aspect);
  s.mode = static_cast<uint8_t>(config_.stretch_mode);
  s.scale_mode = static_cast<uint8_t>(config_.stretch_scale_mode);
  // Zero, a negative number or NaN fails the comparison and becomes 1.
  s.scale = config_.stretch_scale > 0.0f ? config_.stretch_scale : 1.0f;
  s.subpixel_scroll = config_.subpixel_scroll;
  for (const auto& [layer, o] : config_.layer_stretch) {
    RendererStretch::LayerOverride lo;
    lo.layer = layer;
    // The flags tell "not overridden" from a real value. A layer that sets only a scale leaves
    // `aspect` at its default with has_aspect false, so the flag has to be tested first.
    lo.has_aspect = o.aspect.has_value();
    if (o.aspect) lo.aspect = static_cast<uint8_t>(*o.aspect);
    lo.has_scale = o.scale.has_value();
    if (o.scale) lo.scale = *o.scale;
    s.layer_overrides.push_back(lo);
  }
  renderer_.set_stretch(s);
}

namespace {

// The legacy face: the project's own font, then the system fonts of the
// Windows list, then the fonts a Debian system ships; the first that
// registers wins.
bool register_legacy_font(FontLibrary& fonts) {
  const SdfParams params{48, 16};
  std::vector<uint8_t> bytes;
  // add_face reports failure with a negative number, so a font file that can be read but not used
  // falls through to the system fonts.
  if (read_asset_bytes(resolve_project_path("ui/fonts/font.ttf"), bytes) &&
      fonts.add_face("default", 400, false, std::move(bytes), params) >= 0) {
    return true;
  }
  const char* windir = std::getenv("WINDIR");
  // These paths are tried on every platform; where they do not exist the read fails and the loop
  // moves on. With WINDIR unset the first candidate is C:/Windows/Fonts/meiryo.ttc.
  const std::string windows_fonts = std::string(windir != nullptr ? windir : "C:/Windows") + "/Fonts/";
  std::vector<std::string> paths;
  for (const char* name : {"meiryo.ttc", "YuGothR.ttc", "msgothic.ttc", "segoeui.ttf", "arial.ttf"}) {
    paths.push_back(windows_fonts + name);
  }
  paths.emplace_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  paths.emplace_back("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
  paths.emplace_back("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
  for (const std::string& path : paths) {
    // The previous round may have moved the buffer away or left data in it; clearing gives it a
    // known state before it is filled again.
    bytes.clear();
    if (!platform::read_whole_file(path, bytes) || bytes.empty()) continue;
    if (fonts.add_face("default", 400, false, std::move(bytes), params) >= 0) return true;
  }
  return false;
}

}  // namespace

void load_ui_fonts(WindowHost& host) {
  FontLibrary& fonts = host.fonts();
  // Attached before any face is added, so every page is a GPU texture.
  host.renderer().set_font_library(&fonts);
  // Manifest fonts and prebaked atlases share this reader, so the paths they name are resolved
  // against the project.
  const FontFileReader reader = [](const std::string& path, std::vector<uint8_t>& out) {
    return read_asset_bytes(resolve_project_path(path), out);
  };
  bool loaded = false;
  std::string manifest;
  // A manifest that cannot be read leads to the legacy fonts without an error. One that is read
  // but yields no usable face is logged first.
  if (read_asset_text(resolve_project_path("assets/fonts/fonts.json"), manifest)) {
    loaded = read_fonts_manifest(fonts, manifest, reader);
    if (loaded) {
      std::string index;
      // The atlases are optional: the manifest's faces are already in the library, so a missing
      // index or a failed load does not change `loaded`.
      if (read_asset_text(resolve_project_path("generated/fonts/font_index.json"), index)) {
        (void)load_prebaked_font_atlases(fonts, index, reader);
      }
    } else {
      platform::log_error("[font] assets/fonts/fonts.json failed to load — falling back to the legacy font path");
      platform::log_error("%s", JsonLine()
                                    .str("code", "font.manifest.load_failed")
                                    .str("file", "assets/fonts/fonts.json")
                                    .str("message", "the fonts manifest is not valid JSON or names no loadable face")
                                    .str("fix", "write fonts.json as {\"families\": {name: {\"faces\": "
                                                "{\"400\": file}}}} with font files under assets/fonts/")
                                    .build()
                                    .c_str());
    }
  }
  if (loaded) return;
  if (!register_legacy_font(fonts)) {
    platform::log_warning("Renderer: no UI font found; text will use placeholder drawing");
  }
}

bool probe_render_caps(std::string& out) {
  std::string driver;
  if (!init_sdl_video(driver)) {
    out = std::string("SDL_Init(VIDEO) failed: ") + SDL_GetError();
    return false;
  }
  std::string error;
  std::unique_ptr<gpu::Device> device = create_gpu_device(false, &error);
  if (!device) {
    out = "SDL_CreateGPUDevice failed: " + error;
    // Stops the video started above, as the successful path does, so the probe leaves the
    // subsystem as it found it.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  out = SDLGpuRenderer::device_report_json(*device, engine_resource_path("shaders/"));
  // The device goes before the video subsystem, as in the destructor. The report is already text
  // in `out` and no longer needs it.
  device.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

}  // namespace game
