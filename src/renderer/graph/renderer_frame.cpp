// Frame begin: command buffer and swapchain image, the stretch sizes and
// viewport, the scene target, the camera and canvas-layer views, snapping,
// the culling rectangle, the shader time and the per-frame draw lists.
#include <algorithm>
#include <cstdio>
#include <cmath>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

Transform2D scale_transform(float s) {
  Transform2D t;
  t.x_axis = {s, 0.0f};
  t.y_axis = {0.0f, s};
  return t;
}

}  // namespace

// Keeps the current texture while the size matches; otherwise replaces it. On false there is no
// scene target and the stored size is 0, so the next call tries to create one again.
bool SDLGpuRenderer::prepare_scene_target(uint32_t w, uint32_t h) {
  if (scene_rt_ && scene_rt_w_ == w && scene_rt_h_ == h) return true;
  device_->release_texture(scene_rt_);
  scene_rt_ = {};
  scene_rt_w_ = scene_rt_h_ = 0;
  gpu::TextureCreateInfo info;
  info.format = stages_[RenderStage::Scene].format;
  info.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget;
  info.width = w;
  info.height = h;
  info.label = "scene RT";
  scene_rt_ = device_->create_texture(info);
  if (!scene_rt_) return false;
  scene_rt_w_ = w;
  scene_rt_h_ = h;
  return true;
}

// Does nothing while capture is off. The size is clamped to at least 1 by 1 before the comparison,
// so a zero-sized window neither asks for an empty texture nor recreates it each frame.
void SDLGpuRenderer::prepare_window_capture_target(uint32_t w, uint32_t h) {
  if (!window_capture_enabled_) return;
  w = std::max<uint32_t>(w, 1);
  h = std::max<uint32_t>(h, 1);
  if (window_capture_rt_ && window_capture_w_ == w && window_capture_h_ == h) return;
  device_->release_texture(window_capture_rt_);
  window_capture_rt_ = {};
  window_capture_w_ = window_capture_h_ = 0;
  gpu::TextureCreateInfo info;
  info.format = stages_[RenderStage::Composite].format;
  info.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget;
  info.width = w;
  info.height = h;
  info.label = "window capture RT";
  window_capture_rt_ = device_->create_texture(info);
  if (!window_capture_rt_) {
    // Only the capture is lost: the frame goes on without it.
    std::fprintf(stderr, "[SDL] %s failed: %s\n", "SDL_CreateGPUTexture (window capture RT)", device_->error().c_str());
    return;
  }
  // The size is stored only after success; a failed creation leaves 0 by 0 and is tried again next
  // frame.
  window_capture_w_ = w;
  window_capture_h_ = h;
}

// Turning capture on only sets the flag: the texture is made by the next begin_frame that gets as
// far as its targets. Turning it off releases the texture at once, and capture_complete_ goes with
// it because there is no image left to read.
void SDLGpuRenderer::set_window_capture_enabled(bool on) {
  window_capture_enabled_ = on;
  if (on) return;
  capture_complete_ = false;
  if (device_ != nullptr) device_->release_texture(window_capture_rt_);
  window_capture_rt_ = {};
  window_capture_w_ = window_capture_h_ = 0;
}

// Derives the main view, one view per layer override, and the transform and logical size that
// layer 0 starts with. It reads stretch_logical_size_, viewport_rect_, the subpixel fields and the
// scene target size, so begin_frame must have set all of them for this frame first.
void SDLGpuRenderer::compute_stretch_views(const CameraFunction& camera, uint32_t w, uint32_t h) {
  stretch_transform_ = scale_transform(stretch_.scale);
  frame_camera_ = camera ? camera(stretch_logical_size_) : Transform2D{};
  // The view origin is therefore the camera origin times the stretch scale; the snapping branch
  // below divides by that scale to get back to the camera.
  view_transform_ = stretch_transform_ * frame_camera_;
  current_transform_ = view_transform_;
  current_logical_size_ = stretch_logical_size_;
  layer_views_.clear();
  // An override may set the aspect, the scale or both, and takes the other from the global
  // stretch. If a layer is listed twice, the later entry wins.
  for (const RendererStretch::LayerOverride& o : stretch_.layer_overrides) {
    const int aspect = o.has_aspect ? o.aspect : stretch_.aspect;
    const float scale = o.has_scale ? o.scale : stretch_.scale;
    CanvasLayerView v;
    v.logical_size = stretch_logical_size(aspect, w, h, design_size_.x, design_size_.y);
    v.viewport = stretch_viewport_rect(aspect, w, h, design_size_.x, design_size_.y);
    v.stretch_transform = scale_transform(scale);
    // The camera is asked again with this layer's logical size, so the callback runs once for the
    // main view and once more per override.
    v.view_transform = v.stretch_transform * (camera ? camera(v.logical_size) : Transform2D{});
    v.scale = scale;
    layer_views_[o.layer] = v;
  }
  // An override for layer 0 replaces the main view as the starting state. The iterator is used
  // again for snapping below, so layer_views_ must not change in between.
  auto it = layer_views_.find(0);
  if (it != layer_views_.end()) {
    current_transform_ = it->second.view_transform;
    current_logical_size_ = it->second.logical_size;
  }
  padded_logical_size_ = stretch_logical_size_;
  if (subpixel_active_) {
    // Whole scene pixels for the camera; the fraction goes to the upscale.
    const Vec2 L = stretch_logical_size_;
    // Base pixels per logical unit on each axis; an empty logical size gives 0 and skips the
    // split.
    const float ox = L.x > 0.0f ? subpixel_base_size_.x / L.x : 0.0f;
    const float oy = L.y > 0.0f ? subpixel_base_size_.y / L.y : 0.0f;
    if (ox > 0.0f && oy > 0.0f) {
      subpixel_camera_origin_ = view_transform_.origin;
      // Rounding up keeps the remainder non-negative. With ox = 1 and an origin of -10.25, cx is
      // -10 and fx is 0.25: the scene is drawn at -10 and the quarter pixel is left in
      // subpixel_offset_.
      const float cx = std::ceil(ox * view_transform_.origin.x);
      const float cy = std::ceil(oy * view_transform_.origin.y);
      float fx = cx - ox * view_transform_.origin.x;
      float fy = cy - oy * view_transform_.origin.y;
      if (fx >= 1.0f) fx = 0.0f;
      if (fy >= 1.0f) fy = 0.0f;
      view_transform_.origin = {cx / ox, cy / oy};
      subpixel_camera_origin_drawn_ = view_transform_.origin;
      subpixel_offset_ = {fx, fy};
      // One more base pixel per axis, matching the extra column and row begin_frame adds to the
      // scene target. A base and logical width of 320 gives 321 for both, so the pixel scale stays
      // the same.
      padded_logical_size_ = {L.x + 1.0f / ox, L.y + 1.0f / oy};
      current_logical_size_ = padded_logical_size_;
    }
    current_transform_ = view_transform_;
  } else if (snap_2d_) {
    if (!stretch_.layer_overrides.empty()) {
      if (it != layer_views_.end()) {
        snap_origin_to_pixels(it->second.view_transform, it->second.logical_size, it->second.viewport);
        current_transform_ = it->second.view_transform;
      } else {
        snap_origin_to_pixels(view_transform_, stretch_logical_size_, viewport_rect_);
      }
    } else {
      // Without overrides the scene target holds just the main view, so the pixel grid to snap to
      // is the whole target and not a rectangle in the window.
      snap_origin_to_pixels(view_transform_, stretch_logical_size_,
                            Rect2{0, 0, static_cast<float>(scene_rt_w_), static_cast<float>(scene_rt_h_)});
      current_transform_ = view_transform_;
      // Writes the snapped origin back in camera units, because begin_frame copies frame_camera_
      // to camera_2d_ afterwards and the two should describe the same view.
      frame_camera_.origin = view_transform_.origin * (1.0f / stretch_.scale);
    }
  }
}

// Finds the world-space box that covers the visible area by sending the logical rectangle back
// through the inverse view. It uses layer 0's own view when that layer has an override. It must
// follow compute_stretch_views, whose snapping moves the view.
void SDLGpuRenderer::compute_cull_rect() {
  cull_valid_ = false;
  Transform2D t = view_transform_;
  Vec2 L = padded_logical_size_;
  Vec2 target{static_cast<float>(scene_rt_w_), static_cast<float>(scene_rt_h_)};
  auto it = layer_views_.find(0);
  if (it != layer_views_.end()) {
    t = it->second.view_transform;
    L = it->second.logical_size;
    target = {it->second.viewport.w, it->second.viewport.h};
  }
  // Written as !(x > 0) so that NaN is rejected as well as zero and negative sizes. A
  // near-singular view has no usable inverse; in each case cull_valid_ stays false.
  if (!(L.x > 0.0f) || !(L.y > 0.0f) || std::fabs(t.determinant()) < 1e-12f) return;
  const Transform2D inv = t.affine_inverse();
  Vec2 lo{0, 0}, hi = L;
  if (snap_2d_) {
    // With snapping on, the area grows by one target pixel on each side. For a 640-pixel target
    // showing 320 logical units, px is 2 and the margin is 0.5 units.
    const float px = target.x / L.x, py = target.y / L.y;
    if (px > 0.0f && py > 0.0f) {
      lo = {-1.0f / px, -1.0f / py};
      hi = {L.x + 1.0f / px, L.y + 1.0f / py};
    }
  }
  // An affine map sends the rectangle to a parallelogram, whose extremes lie at its corners, so
  // four points are enough. Under a rotated camera the box is larger than the view, never smaller.
  const Vec2 c[4] = {inv.xform(lo), inv.xform({hi.x, lo.y}), inv.xform({lo.x, hi.y}), inv.xform(hi)};
  float minx = c[0].x, maxx = c[0].x, miny = c[0].y, maxy = c[0].y;
  for (const Vec2& p : c) {
    minx = std::min(minx, p.x);
    maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y);
    maxy = std::max(maxy, p.y);
  }
  cull_rect_ = {minx, miny, maxx - minx, maxy - miny};
  cull_valid_ = true;
}

// Copies the current state into the list, so current_layer_ and current_logical_size_ must already
// belong to that list's layer. Without overrides a list covers the whole scene target; with them
// the target has the window's size and each layer gets its own rectangle inside it.
void SDLGpuRenderer::load_list_viewport(LayerDrawList& list) {
  list.logical_size = current_logical_size_;
  list.stage = static_cast<uint8_t>(RenderStage::Scene);
  if (stretch_.layer_overrides.empty()) {
    list.viewport = {0, 0, static_cast<float>(scene_rt_w_), static_cast<float>(scene_rt_h_)};
    list.scale = stretch_.scale;
  } else {
    auto it = layer_views_.find(current_layer_);
    list.viewport = it != layer_views_.end() ? it->second.viewport : viewport_rect_;
    list.scale = it != layer_views_.end() ? it->second.scale : stretch_.scale;
  }
  list.viewport_valid = true;
}

// Lists are emptied but their map entries stay, so a key in draw_lists_ does not mean the layer
// was used this frame. layer_order_ starts empty, and begin_frame and select_canvas_layer fill it.
void SDLGpuRenderer::reset_draw_lists() {
  for (auto& [id, list] : draw_lists_) list.clear();
  above_ui_draw_list_.clear();
  // Over the finished image or into the UI layer: both are composite-stage targets.
  above_ui_draw_list_.stage = static_cast<uint8_t>(RenderStage::Composite);
  draw_above_ui_ = false;
  layer_order_.clear();
  mesh_vertices_.clear();
  mesh_indices_.clear();
  instances_.clear();
}

// Opens a frame, or returns with frame_active_ still false when there is no device, no image or no
// required target. The order matters: sizes, then targets, then views, then the cull rectangle,
// then the draw lists, each step reading what the earlier ones stored.
void SDLGpuRenderer::begin_frame(const CameraFunction& camera) {
  if (device_ == nullptr || frame_active_) return;
  collect_gpu_timings();
  // Screenshots read only what a finished frame left.
  capture_complete_ = false;
  display_complete_ = false;
  render3d_.begin_frame();
  scene3d_drawn_ = false;
  ++frames_begun_;
  // A limit of 3 lets three frames begin and fails from the fourth on; 0 turns this off. Frames
  // that end early further down count too.
  if (gpu_fail_after_frames_ != 0 && frames_begun_ > gpu_fail_after_frames_) {
    report_gpu_failure("SDL_AcquireGPUCommandBuffer (injected: TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES)");
    return;
  }
  command_buffer_ = device_->acquire_command_buffer();
  if (command_buffer_ == nullptr) {
    report_gpu_failure("SDL_AcquireGPUCommandBuffer");
    return;
  }
  uint32_t w = 0, h = 0;
  gpu::Texture image{};
  const uint64_t t0 = failures_.clock().now_ns();
  const bool acquired = device_->wait_and_acquire_swapchain_texture(command_buffer_, &image, &w, &h);
  const uint64_t t1 = failures_.clock().now_ns();
  // The times are unsigned, so a clock that stepped back would wrap to a huge wait; such a sample
  // adds 0.
  swapchain_wait_ns_ += t1 >= t0 ? t1 - t0 : 0;
  // SDL can succeed without giving an image, for example while the window is minimised. That only
  // skips the frame and is not reported.
  if (!acquired || !image) {
    // Without a claimed window the device's headless image stands in; a
    // headless frame without an image is never a device failure.
    if (!acquired && device_->has_window()) report_gpu_failure("SDL_WaitAndAcquireGPUSwapchainTexture");
    device_->submit(command_buffer_);
    command_buffer_ = nullptr;
    return;
  }
  swapchain_texture_ = image;

  // Sizes.
  const float dw = design_size_.x, dh = design_size_.y;
  stretch_logical_size_ = stretch_logical_size(stretch_.aspect, w, h, dw, dh);
  viewport_rect_ = stretch_viewport_rect(stretch_.aspect, w, h, dw, dh);
  subpixel_active_ = false;
  subpixel_offset_ = {};
  subpixel_base_size_ = {};
  subpixel_camera_origin_ = subpixel_camera_origin_drawn_ = {};
  subpixel_inactive_reason_ = stretch_.subpixel_scroll && stretch_.mode != 2 ? "stretch_mode_not_viewport" : "";
  uint32_t sw = 0, sh = 0;
  // Mode 2 renders at the design size and scales up later. With overrides the target takes the
  // whole window, as layers have different viewports. Otherwise it matches the main viewport, with
  // the fraction cut off: 1279.8 becomes 1279.
  if (stretch_.mode == 2) {
    if (stretch_.scale_mode == 1) viewport_rect_ = integer_scale_viewport(viewport_rect_, dw, dh);
    sw = static_cast<uint32_t>(std::max(dw, 1.0f));
    sh = static_cast<uint32_t>(std::max(dh, 1.0f));
    if (stretch_.subpixel_scroll) {
      if (postprocess_material_ != nullptr && !postprocess_material_->shader.empty()) {
        subpixel_inactive_reason_ = "postprocess_material";
        // insert reports true only for a new key, so the warning is not repeated every frame while
        // the key stays in the set.
        if (reported_keys_.insert("subpixel_scroll:postprocess_material").second) {
          platform::log_warning(
              "{\"code\":\"render.subpixel_scroll.postprocess_material\",\"message\":\"display.window.stretch."
              "subpixel_scroll does not run while the scene has a postprocess Material (the Material pass is the "
              "upscale and has no texel offset): the camera moves by whole base px\",\"fix\":\"drop the scene's "
              "postprocess Material, or accept whole-px scrolling (docs/rendering.md)\"}");
        }
      } else {
        subpixel_active_ = true;
        // The base size is taken before the increments: a 320x180 design keeps that base but gets
        // a 321x181 target, whose spare column and row give the fractional shift something to show
        // at the edge.
        subpixel_base_size_ = {static_cast<float>(sw), static_cast<float>(sh)};
        ++sw;
        ++sh;
      }
    }
  } else if (!stretch_.layer_overrides.empty()) {
    sw = std::max<uint32_t>(w, 1);
    sh = std::max<uint32_t>(h, 1);
  } else {
    sw = static_cast<uint32_t>(std::max(viewport_rect_.w, 1.0f));
    sh = static_cast<uint32_t>(std::max(viewport_rect_.h, 1.0f));
  }
  // Must come before compute_stretch_views and compute_cull_rect, which read the size stored here.
  if (!prepare_scene_target(sw, sh)) {
    report_gpu_failure("SDL_CreateGPUTexture (scene RT)");
    // SDL does not allow a command buffer to be cancelled once it has acquired a swapchain
    // texture, so an abandoned frame is still submitted.
    device_->submit(command_buffer_);
    command_buffer_ = nullptr;
    swapchain_texture_ = {};
    return;
  }
  // The capture target comes first: a frame that ends for want of a display
  // target below still leaves it made for the next.
  prepare_window_capture_target(w, h);
  // The separate display stage draws into its own target at the drawable
  // size; a frame without it could not present, so it ends here.
  display_rt_ = {};
  if (hdr_output_.active) {
    display_rt_ = create_render_target(kPoolDisplay, 0, static_cast<uint8_t>(RenderStage::Display),
                                       std::max<uint32_t>(w, 1), std::max<uint32_t>(h, 1), gpu::TextureFormat::Invalid);
    if (!display_rt_) {
      report_gpu_failure("SDL_CreateGPUTexture (display RT)");
      device_->submit(command_buffer_);
      command_buffer_ = nullptr;
      swapchain_texture_ = {};
      return;
    }
  }
  frame_drawable_size_ = Vec2{static_cast<float>(w), static_cast<float>(h)};
  current_layer_ = 0;
  ui_canvas_layer_ = 0;
  compute_stretch_views(camera, w, h);
  // Taken after compute_stretch_views so that it includes any snapping written back to
  // frame_camera_.
  camera_2d_ = frame_camera_;
  compute_cull_rect();

  // Time.
  const uint64_t now = failures_.clock().now_ns();
  if (fixed_time_) {
    shader_time_ = fixed_time_->first;
    shader_delta_ = fixed_time_->second;
  } else {
    // The subtraction is done in whole nanoseconds and narrowed to float last; a float could not
    // hold the raw clock value precisely enough.
    shader_time_ = static_cast<float>(static_cast<double>(now - start_time_ns_) / 1e9);
    shader_delta_ = static_cast<float>(static_cast<double>(now - previous_frame_ns_) / 1e9);
  }
  // Updated under a fixed time too, so the first delta after leaving it spans one frame and not
  // the whole fixed period.
  previous_frame_ns_ = now;

  // Mouse: window points to logical units, axis by axis.
  const Vec2 logical = logical_size();
  // A 1280-point window over 320 logical units gives 0.25, so a mouse at 640 lands on 160. A
  // window size below 1 uses a factor of 1 instead of dividing by it.
  const float mx = mouse_window_size_.x >= 1.0f ? logical.x / mouse_window_size_.x : 1.0f;
  const float my = mouse_window_size_.y >= 1.0f ? logical.y / mouse_window_size_.y : 1.0f;
  mouse_logical_ = {mouse_window_.x * mx, mouse_window_.y * my};

  stats_ = FrameStats2D{};
  stats_.serial = ++stats_serial_;
  stats_.trace_on = command_trace_enabled_;
  reset_draw_lists();
  LayerDrawList& list0 = draw_lists_[0];
  current_draw_list_ = &list0;
  // Depends on current_layer_ being 0 and on the logical size compute_stretch_views left for layer
  // 0.
  load_list_viewport(list0);
  layer_order_.push_back(0);
  // The lists were just reset, so this fill is the first command of layer 0. Its model matrix
  // carries the logical size in its axes, and the colour goes through stage_color for the scene
  // stage.
  if (!stretch_.layer_overrides.empty() && list0.logical_size.x > 0.0f && list0.logical_size.y > 0.0f) {
    DrawCommand2D bg = make_command_head(kDrawBackground, Transform2D{});
    Transform2D model;
    model.x_axis = {list0.logical_size.x, 0.0f};
    model.y_axis = {0.0f, list0.logical_size.y};
    bg.update_mvp(model);
    bg.gpu_texture = white_texture_;
    bg.shader = "quad.frag";
    bg.dest_rect = {0, 0, list0.logical_size.x, list0.logical_size.y};
    bg.color = stage_color(Color{26.0f / 255.0f, 31.0f / 255.0f, 41.0f / 255.0f, 1.0f}, RenderStage::Scene, 0);
    list0.commands.push_back(std::move(bg));
  }
  // Set last, so every early return above leaves the frame closed and begin_frame can be called
  // again.
  frame_active_ = true;
}

// Makes a layer current for later drawing: its transform, logical size and draw list. Outside a
// frame it only stores the number, which begin_frame sets back to 0.
void SDLGpuRenderer::select_canvas_layer(int layer) {
  if (!frame_active_) {
    current_layer_ = layer;
    return;
  }
  if (layer == current_layer_ && current_draw_list_ != nullptr) return;
  current_layer_ = layer;
  // Layer 0 moves with the camera; other layers get the stretch alone and so stay fixed on screen.
  // The override branch below makes the same distinction.
  const Transform2D fallback = layer == 0 ? view_transform_ : stretch_transform_;
  if (!stretch_.layer_overrides.empty()) {
    auto it = layer_views_.find(layer);
    if (it != layer_views_.end()) {
      current_transform_ = layer == 0 ? it->second.view_transform : it->second.stretch_transform;
      current_logical_size_ = it->second.logical_size;
    } else {
      current_transform_ = fallback;
      current_logical_size_ = stretch_logical_size_;
    }
  } else {
    current_transform_ = fallback;
    // Equal to the plain stretch size unless subpixel scrolling has added its extra pixel.
    current_logical_size_ = padded_logical_size_;
  }
  LayerDrawList& list = draw_lists_[layer];
  current_draw_list_ = &list;
  load_list_viewport(list);
  // Keeps the order of first use: selecting 5, 0, 3, 5 after begin_frame gives 0, 5, 3.
  if (std::find(layer_order_.begin(), layer_order_.end(), layer) == layer_order_.end()) layer_order_.push_back(layer);
}

// Uses find and not operator[], as do the two queries below: a lookup that inserted an entry would
// make the layer look overridden from then on.
Vec2 SDLGpuRenderer::layer_logical_size(int layer) {
  auto it = layer_views_.find(layer);
  return it != layer_views_.end() ? it->second.logical_size : logical_size();
}

Rect2 SDLGpuRenderer::layer_viewport_rect(int layer) {
  auto it = layer_views_.find(layer);
  return it != layer_views_.end() ? it->second.viewport : viewport_rect_;
}

float SDLGpuRenderer::layer_stretch_scale(int layer) {
  auto it = layer_views_.find(layer);
  return it != layer_views_.end() ? it->second.scale : stretch_.scale;
}

// Lists the layers that have an override, not the layers drawn, so it is empty when there are
// none. Sorting makes the ascending order independent of the container.
std::vector<int> SDLGpuRenderer::canvas_layer_ids() {
  std::vector<int> ids;
  for (const auto& [id, v] : layer_views_) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Without a device the failure is still reported, with an empty error text.
void SDLGpuRenderer::report_gpu_failure(const char* message) {
  failures_.report(message, device_ != nullptr ? device_->error() : std::string());
}

}  // namespace game
