// Frame end: the frame's render graph (upload, the per-layer 2D "scene"
// passes, the output transform and the present pass), its execution, the
// queue warnings and the submit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/post/output_plan.h"
#include "renderer/graph/present_stage.h"
#include "renderer/graph/probe_graph_passes.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

// Describes a target by stage and size mode and leaves width and height alone. In this code mode 1
// goes with scene-sized targets and mode 2 with window-sized ones, while mode 0 comes with
// explicit dimensions. Without a pool argument the texture is not taken from the render target
// pools.
RGTextureDesc target_desc(const StageTable& stages, RenderStage stage, uint8_t size_mode, uint8_t pool = kPoolNone,
                          uint8_t pool_index = 0) {
  RGTextureDesc d;
  d.stage = static_cast<uint8_t>(stage);
  d.format = stages[stage].format;
  d.size.mode = size_mode;
  d.pool = pool;
  d.pool_index = pool_index;
  return d;
}

}  // namespace

// Works as a cache with one texture per pool slot. A request that matches the slot's stage, size
// and format gets the existing texture; a different one releases it first, so handles kept from
// before a change must not be used again. A bad index, a zero size or no device gives an empty
// handle and leaves the slot as it was.
gpu::Texture SDLGpuRenderer::create_render_target(uint8_t pool, uint8_t slot, uint8_t stage, uint32_t w, uint32_t h,
                                                  gpu::TextureFormat format) {
  if (pool >= kRenderTargetPools || slot >= kRenderTargetSlots || w == 0 || h == 0 || device_ == nullptr) return {};
  RenderTargetSlot& s = rt_pools_[pool][slot];
  // The format compared is the one that was asked for, Invalid included, not the one it resolved
  // to. Asking once with Invalid and once with the stage's own format therefore counts as a change
  // and rebuilds the texture.
  if (s.texture && s.stage == stage && s.width == w && s.height == h && s.format == format) return s.texture;
  release_render_target(pool, slot);
  gpu::TextureCreateInfo info;
  // Invalid stands for "the format of the stage".
  info.format = format != gpu::TextureFormat::Invalid ? format : stages_.stages[stage].format;
  info.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget;
  info.width = w;
  info.height = h;
  info.label = render_target_pool_name(pool);
  s.texture = device_->create_texture(info);
  if (!s.texture) {
    const std::string name = "SDL_CreateGPUTexture (" + texture_ref_name(RenderTextureRef{6, pool, slot}) + ")";
    platform::log_error("[SDL] %s failed: %s", name.c_str(), device_->error().c_str());
    // The slot goes back to its empty state, so the next request tries the allocation again
    // instead of matching a size that has no texture.
    s = RenderTargetSlot{};
    return {};
  }
  s.stage = stage;
  s.width = w;
  s.height = h;
  s.format = format;
  return s.texture;
}

// Must run before anything is declared for the frame: it gives the graph the sizes that the size
// modes refer to and the callback that supplies pooled textures. The image size is at least 1x1,
// so a width of 0.3 rounds to 0 and becomes 1. The window size may be 0, and create_render_target
// then returns an empty texture.
void SDLGpuRenderer::begin_frame_graph(const Rect2& image_rect) {
  RGSize::Extents e;
  e.scene_w = scene_rt_w_;
  e.scene_h = scene_rt_h_;
  e.window_w = static_cast<uint32_t>(std::max(frame_drawable_size_.x, 0.0f));
  e.window_h = static_cast<uint32_t>(std::max(frame_drawable_size_.y, 0.0f));
  e.image_w = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(image_rect.w)));
  e.image_h = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(image_rect.h)));
  graph_.begin_frame(e, [this](const RGResource& r) -> gpu::Texture {
    if (r.desc.pool >= kRenderTargetPools) return {};
    // The stage's own format is passed on as Invalid, so that a slot is requested in one form and
    // the cache check in create_render_target matches from frame to frame.
    const gpu::TextureFormat f =
        r.desc.format == stages_.stages[r.desc.stage].format ? gpu::TextureFormat::Invalid : r.desc.format;
    return create_render_target(r.desc.pool, r.desc.pool_index, r.desc.stage, r.width, r.height, f);
  });
  // Handles belong to one frame's graph; last frame's must not end up in this frame's read and
  // write lists.
  feature_handles_ = FeatureGraphHandles{};
}

// Turns a texture into the numbered reference that the stage records store. The first number tells
// the kind of target, and kind 6 also carries the pool and slot it was found in. A texture that
// matches none of them gives the default reference.
RenderTextureRef SDLGpuRenderer::texture_ref_of(gpu::Texture texture) const {
  // This test has to come first: an empty handle would otherwise equal a member that is unset,
  // such as display_rt_ when there is no display stage.
  if (!texture) return {};
  if (texture == scene_rt_) return {1, 0, 0};
  if (texture == display_rt_) return {2, 0, 0};
  if (texture == window_capture_rt_) return {3, 0, 0};
  if (texture == swapchain_texture_) return {4, 0, 0};
  if (texture == render3d_.shadow_map()) return {7, 0, 0};
  if (texture == render3d_.shadow_atlas()) return {8, 0, 0};
  for (uint8_t p = 0; p < kRenderTargetPools; ++p) {
    for (uint8_t s = 0; s < kRenderTargetSlots; ++s) {
      if (rt_pools_[p][s].texture == texture) return {6, p, s};
    }
  }
  return {};
}

// Adds the record through record_pass and then fills in the newest entry. Callers that set
// depth_format do it on stages.back() right after this call, before another pass can add a record.
void SDLGpuRenderer::record_pass_target(const char* name, int index, gpu::Texture source, gpu::Texture target,
                                        uint32_t w, uint32_t h) {
  record_pass(name, index);
  StageRecord& r = stats_.stages.back();
  r.input = texture_ref_of(source);
  r.output = texture_ref_of(target);
  r.format = target && device_ != nullptr ? static_cast<uint32_t>(device_->texture_format(target)) : 0;
  r.width = w;
  r.height = h;
}

// Adds one entry to the pass list and one to the stage list, so the two stay parallel. A negative
// index means the pass has none: ("scene", 2) is listed as "scene[2]", ("upload", -1) as "upload".
void SDLGpuRenderer::record_pass(const char* name, int index) {
  stats_.passes.push_back(index >= 0 ? std::string(name) + "[" + std::to_string(index) + "]" : std::string(name));
  StageRecord r;
  r.name = name;
  r.index = index;
  stats_.stages.push_back(std::move(r));
}

// Draws one 2D layer into the scene target in a render pass of its own. It sets the pass state
// that the draw code works from, then hands the list to draw_command_list. When the render pass
// cannot begin, nothing is recorded and scene_cleared_ keeps its value.
void SDLGpuRenderer::run_canvas_layer_pass(int layer, LayerDrawList& list, bool first) {
  gpu::ColorTargetInfo target;
  target.texture = scene_rt_;
  // Decided while the graph runs, not when the pass is declared. The 3D pass sets scene_cleared_
  // only if it really drew, so when it fails the first layer still clears the target.
  target.load_op = (!scene_cleared_ && first) ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
  target.store_op = gpu::StoreOp::Store;
  // With layer views the target is cleared to opaque black, not to the clear color.
  Color clear = layer_views_.empty() ? stage_color(clear_color_, RenderStage::Scene, 0) : Color{0, 0, 0, 1};
  target.clear_color = {clear.r, clear.g, clear.b, clear.a};
  current_pass_ = gpu::begin_render_pass(command_buffer_, &target, 1, nullptr);
  if (current_pass_ == nullptr) return;
  current_stage_ = static_cast<RenderStage>(list.stage);
  // Pipeline bindings do not carry over from one render pass to the next, so the remembered
  // pipeline is forgotten and the first draw binds its own.
  last_pipeline_ = {};
  pass_target_w_ = scene_rt_w_;
  pass_target_h_ = scene_rt_h_;
  record_pass_target("scene", layer, {}, scene_rt_, scene_rt_w_, scene_rt_h_);
  LayerSegment segment;
  segment.layer = static_cast<uint32_t>(layer);
  segment.commands = list.commands.size();
  segment.viewport_size = layer_logical_size(layer);
  segment.viewport_rect = layer_viewport_rect(layer);
  segment.stretch_scale = layer_stretch_scale(layer);
  stats_.segments.push_back(segment);
  draw_command_list(list);
  gpu::end_render_pass(current_pass_);
  current_pass_ = nullptr;
  scene_cleared_ = true;
}

// Declares the 3D passes so that each producer comes before its readers: sky, culling, shadows,
// light clusters, probes, the screen-space effects and fog, then "scene3d" and water. Returns the
// depth handle, or -1 when no "scene3d" pass was declared. The execute functions run later, inside
// run_frame_graph.
int32_t SDLGpuRenderer::declare_scene3d_passes(int32_t scene_handle) {
  // Reset before the first early return, because end_frame reads motion_handle_ afterwards whether
  // or not 3D ran.
  motion_handle_ = motion_previous_handle_ = -1;
  motion_history_valid_ = false;
  if (!render3d_.initialized()) return -1;
  // The anti-aliasing and depth settings are applied before prepare_frame_resources, whose
  // features then decide which passes are declared below.
  render3d_.apply_antialiasing_settings(anti_aliasing_);
  render3d_.set_depth_sampling(post_settings_.dof.needs_scene_depth());
  declare_motion_target();
  Frame3DFeatures features;
  render3d_.prepare_frame_resources(features, scene_rt_, scene_rt_w_, scene_rt_h_);
  // The sky's source and atlas outlive the frame: declared whenever they
  // exist, written by "sky.prefilter" in the frames that prefilter, read by
  // "scene3d" (and the probes) every frame.
  int32_t sky_source = -1, sky_atlas = -1;
  {
    const Sky3D& sky = render3d_.sky();
    RGTextureDesc s;
    s.stage = static_cast<uint8_t>(RenderStage::Scene);
    s.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    if (sky.source_texture()) {
      s.size.width = static_cast<uint32_t>(sky.source_width());
      s.size.height = static_cast<uint32_t>(sky.source_height());
      sky_source = graph_.create_persistent("sky.source", sky.source_texture(), s);
    }
    if (sky.atlas_texture()) {
      s.size.width = static_cast<uint32_t>(sky.atlas_width());
      s.size.height = static_cast<uint32_t>(sky.atlas_height());
      sky_atlas = graph_.create_persistent("sky.atlas", sky.atlas_texture(), s);
    }
  }
  if (features.sky) {
    RGPass prefilter;
    prefilter.name = "sky.prefilter";
    for (int32_t h : {sky_source, sky_atlas}) {
      if (h >= 0) prefilter.writes.push_back(h);
    }
    // With neither sky texture present the pass has no write to show for itself; the side effect
    // marks that its work still counts.
    prefilter.side_effect = prefilter.writes.empty();
    // Captures just this and reads command_buffer_ when it runs. The locals of this function are
    // gone by then, so they must not be captured by reference.
    prefilter.execute = [this] { render3d_.prepare_sky(command_buffer_); };
    graph_.add_pass(std::move(prefilter));
  }
  // Motion counts as available when the feature is on and its target was declared. Otherwise the
  // renderer is given an empty texture with zero size.
  const int32_t motion = features.motion ? motion_handle_ : -1;
  set_motion_target(motion != -1 ? graph_.resource_texture(motion) : gpu::Texture{}, motion != -1 ? scene_rt_w_ : 0,
                    motion != -1 ? scene_rt_h_ : 0);
  // Drops the handles and the history when no motion will be drawn, so later passes do not read a
  // motion texture that this frame did not write.
  if (!features.ready || motion == -1) {
    motion_handle_ = motion_previous_handle_ = -1;
    motion_history_valid_ = false;
  }
  // The culling pass writes the instance and argument buffers that the shadow passes and "scene3d"
  // read, so it is declared ahead of both.
  if (features.multimesh_cull) {
    const MultiMeshCullState3D& c = render3d_.multimesh_cull();
    feature_handles_.multimesh_instances_handle =
        graph_.import_buffer("multimesh.instances", c.output_buffer, c.output_capacity, false);
    feature_handles_.multimesh_args_handle =
        graph_.import_buffer("multimesh.args", c.command_buffer, c.command_capacity, false);
    RGPass cull;
    cull.name = "multimesh.cull";
    cull.writes = {feature_handles_.multimesh_instances_handle, feature_handles_.multimesh_args_handle};
    cull.execute = [this] { render3d_.multimesh_cull_pass(command_buffer_); };
    graph_.add_pass(std::move(cull));
  }
  const std::array<int32_t, 2> shadows = declare_shadow_passes(features);
  std::array<int32_t, 2> lights{-1, -1};
  // The decal atlas is made before the graph; the passes that sample it read it.
  const Decals3D& decals = render3d_.decals();
  // An atlas without decal records is not declared, and its handle stays out of the reads of
  // "scene3d".
  if (decals.atlas_texture() && !decals.records().empty()) {
    RGTextureDesc a;
    a.stage = static_cast<uint8_t>(RenderStage::Scene);
    a.format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
    a.size.width = static_cast<uint32_t>(decals.atlas_packing().width);
    a.size.height = static_cast<uint32_t>(decals.atlas_packing().height);
    feature_handles_.decals_atlas_handle = graph_.create_persistent("decals.atlas", decals.atlas_texture(), a);
  }
  if (features.clustered_lights) {
    const LightClusters3D& c = render3d_.light_clusters();
    lights[0] = graph_.import_buffer("lights.buffer", c.light_buffer, c.light_buffer_bytes, false);
    lights[1] = graph_.import_buffer("lights.clusters", c.cluster_list_buffer, c.cluster_list_bytes, false);
    feature_handles_.lights_clusters_handle = lights[1];
    RGPass cluster;
    cluster.name = "lights.cluster";
    cluster.writes = {lights[0], lights[1]};
    // Clustered decals are binned by the same pass as the lights, so their buffer becomes a third
    // write of "lights.cluster".
    if (render3d_.decals_clustered() && decals.decal_buffer()) {
      feature_handles_.decals_buffer_handle =
          graph_.import_buffer("decals.buffer", decals.decal_buffer(), decals.buffer_bytes(), false);
      cluster.writes.push_back(feature_handles_.decals_buffer_handle);
    }
    cluster.execute = [this] { render3d_.light_cluster_pass(command_buffer_); };
    graph_.add_pass(std::move(cluster));
  }
  // Passes declared up to here stay in the graph. The -1 tells end_frame that this frame has no 3D
  // depth.
  if (!features.ready) return -1;
  ProbeGraphPasses probe_passes;
  probe_passes.shadow = [this] { render3d_.draw_probe_shadow_map(command_buffer_); };
  probe_passes.capture = [this] { render3d_.probe_capture_pass(command_buffer_); };
  probe_passes.integrate = [this] { render3d_.probe_integrate_pass(command_buffer_); };
  // The probes take the positional shadow atlas and the sky atlas, which is why they are declared
  // after the passes that write those. Either handle may be -1 when its feature is off.
  probe_passes.shadow_atlas = shadows[1];
  probe_passes.sky_atlas = sky_atlas;
  probe_passes.stage = static_cast<uint8_t>(RenderStage::Scene);
  const int32_t probe_atlas = declare_probe_passes(graph_, render3d_, features, probe_passes);
  const int32_t ssfx = declare_ssfx_passes(features.ssfx != 0);
  const int32_t fog = declare_volumetric_fog_passes(features.volumetric_fog != 0, shadows[0], lights[0], lights[1]);
  const int32_t ssr = declare_ssr_passes(features.ssr != 0);
  RGTextureDesc d;
  d.stage = static_cast<uint8_t>(RenderStage::Scene);
  d.format = render3d_.depth_format();
  d.depth = true;
  d.size.mode = 1;
  // The depth and the MSAA color targets must have the same sample count, so the color description
  // below copies it from here.
  d.samples = static_cast<uint8_t>(features.msaa ? render3d_.effective_samples() : 1);
  const int32_t depth =
      graph_.import_texture("depth", render3d_.scene_depth_target(), d, true);
  RGPass pass;
  pass.name = "scene3d";
  for (int32_t h : shadows) {
    if (h >= 0) pass.reads.push_back(h);
  }
  // A handle of -1 means the feature is absent this frame; it must be left out, since it names no
  // resource.
  for (int32_t h : {sky_source, sky_atlas, lights[0], lights[1], ssfx, fog, ssr, probe_atlas,
                    feature_handles_.decals_buffer_handle, feature_handles_.decals_atlas_handle,
                    feature_handles_.multimesh_instances_handle, feature_handles_.multimesh_args_handle}) {
    if (h >= 0) pass.reads.push_back(h);
  }
  pass.writes = {scene_handle, depth};
  // Under MSAA the multisampled targets are writes in addition to the scene target. One
  // description serves both imports: the color target is imported with the stage's format first,
  // and only then is the format changed for motion.
  if (features.msaa) {
    RGTextureDesc m = target_desc(stages_, RenderStage::Scene, 1);
    m.samples = d.samples;
    pass.writes.push_back(graph_.import_texture("scene3d.msaa_color", render3d_.msaa_color(), m, true));
    if (features.motion) {
      m.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
      pass.writes.push_back(graph_.import_texture("scene3d.msaa_motion", render3d_.msaa_motion(), m, true));
    }
  }
  if (motion != -1) pass.writes.push_back(motion);
  // When scene3d_pass reports failure, scene_cleared_ stays false and the first 2D layer does the
  // clear instead.
  pass.execute = [this] {
    // The 3D counter runs on across passes, so the difference is what gets added: 120 before and
    // 170 after add 50.
    const uint64_t draws_before = render3d_.counters().draw_calls;
    if (!render3d_.scene3d_pass(command_buffer_, scene_rt_, scene_rt_w_, scene_rt_h_)) return;
    scene_cleared_ = true;
    // The frame's draw calls include the 3D pass's own.
    stats_.draw_calls += render3d_.counters().draw_calls - draws_before;
    if (frame_active_) {
      record_pass_target("scene3d", -1, {}, scene_rt_, scene_rt_w_, scene_rt_h_);
      stats_.stages.back().depth_format = static_cast<uint32_t>(render3d_.depth_format());
    }
  };
  // Copied before the pass is moved into the graph, after which its own lists can't be relied on.
  // The water passes build on the same reads and writes.
  const std::vector<int32_t> scene_reads = pass.reads;
  const std::vector<int32_t> scene_writes = pass.writes;
  graph_.add_pass(std::move(pass));
  if (features.water) declare_water_passes(scene_reads, scene_writes, scene_handle, depth, motion, features.msaa != 0);
  return depth;
}

// Declares up to two shadow passes and returns their targets in a fixed order: the directional map
// first, the positional atlas second. An entry stays -1 when its feature is off, and callers have
// to check for that.
std::array<int32_t, 2> SDLGpuRenderer::declare_shadow_passes(const Frame3DFeatures& features) {
  std::array<int32_t, 2> handles{-1, -1};
  // Shadow casters include the culled multimesh instances, so both passes depend on the culling
  // buffers when these exist.
  const auto add_multimesh_reads = [this](RGPass& pass) {
    for (int32_t h : {feature_handles_.multimesh_instances_handle, feature_handles_.multimesh_args_handle}) {
      if (h >= 0) pass.reads.push_back(h);
    }
  };
  // Shadow targets are square and have a size of their own, independent of scene and window: mode
  // 0 with explicit dimensions.
  const auto import_map = [this](const char* name, gpu::Texture texture, int32_t size) {
    RGTextureDesc d;
    d.format = render3d_.shadow_depth().chosen;
    d.depth = true;
    d.size.mode = 0;
    d.size.width = d.size.height = static_cast<uint32_t>(size);
    return graph_.import_texture(name, texture, d, false);
  };
  if (features.directional_shadow) {
    handles[0] = import_map("shadow_map", render3d_.shadow_map(), render3d_.shadow_map_size());
    RGPass pass;
    pass.name = "shadow";
    pass.writes = {handles[0]};
    add_multimesh_reads(pass);
    pass.execute = [this] {
      // The draw is the left operand, so it happens whether or not a frame is active; an inactive
      // frame merely goes without a record.
      if (!render3d_.directional_shadow_pass(command_buffer_) || !frame_active_) return;
      const uint32_t size = static_cast<uint32_t>(render3d_.shadow_map_size());
      record_pass_target("shadow", -1, {}, render3d_.shadow_map(), size, size);
      stats_.stages.back().depth_format = static_cast<uint32_t>(render3d_.shadow_depth().chosen);
    };
    graph_.add_pass(std::move(pass));
  }
  if (features.positional_shadow) {
    handles[1] = import_map("shadow_atlas", render3d_.shadow_atlas(), render3d_.shadow_atlas_size());
    RGPass pass;
    pass.name = "shadow_positional";
    pass.writes = {handles[1]};
    add_multimesh_reads(pass);
    pass.execute = [this] {
      if (!render3d_.positional_shadow_pass(command_buffer_) || !frame_active_) return;
      const uint32_t size = static_cast<uint32_t>(render3d_.shadow_atlas_size());
      record_pass_target("shadow_positional", -1, {}, render3d_.shadow_atlas(), size, size);
    };
    graph_.add_pass(std::move(pass));
  }
  return handles;
}

// Declares one "scene" pass per layer, in layer_order_, all drawing into the same target. The
// first one may clear it and the later ones load it, so changing the order changes both the
// picture and the clear.
void SDLGpuRenderer::declare_scene_passes(int32_t scene_handle) {
  scene_cleared_ = false;  // the 3D scene's pass, when it runs first, clears it
  bool first = true;
  for (int layer : layer_order_) {
    auto it = draw_lists_.find(layer);
    // Layers without commands are skipped, except layer 0, whose pass clears the target even in an
    // empty frame. For the order -1, 0, 5 with nothing drawn, only layer 0 gets a pass.
    if (it == draw_lists_.end() || (layer != 0 && it->second.commands.empty())) continue;
    RGPass pass;
    pass.name = "scene";
    pass.index = layer;
    // Over a drawn 3D scene even the first layer reads the scene target.
    if (!first || (scene3d_drawn_ && render3d_.scene_depth_target())) pass.reads.push_back(scene_handle);
    pass.writes.push_back(scene_handle);
    // The pass keeps a pointer into draw_lists_, so the entry must stay in place until the graph
    // has run.
    LayerDrawList* list = &it->second;
    const bool is_first = first;
    pass.execute = [this, layer, list, is_first] { run_canvas_layer_pass(layer, *list, is_first); };
    graph_.add_pass(std::move(pass));
    first = false;
  }
}

// Fills 16 floats, so the caller's array must have at least that many: params, extra, total time
// and delta, logical size, mouse position and two zeros. The order is the layout that the shaders
// read and can't be changed on this side alone.
void SDLGpuRenderer::fill_time_block(float* b, const std::array<float, 4>& params,
                                     const std::array<float, 4>& extra) const {
  for (int i = 0; i < 4; ++i) {
    b[i] = params[i];
    b[4 + i] = extra[i];
  }
  // Time comes from the frame clock once that is valid, and from the separately kept shader clock
  // until then.
  b[8] = frame_time_valid_ ? static_cast<float>(frame_total_time_) : shader_time_;
  b[9] = frame_time_valid_ ? frame_delta_ : shader_delta_;
  // The stretch size is used when both sides are positive; otherwise the design size stands in, so
  // shaders do not get a zero size from an unset stretch.
  const Vec2 l = stretch_logical_size_.x > 0.0f && stretch_logical_size_.y > 0.0f ? stretch_logical_size_ : design_size_;
  b[10] = l.x;
  b[11] = l.y;
  b[12] = mouse_logical_.x;
  b[13] = mouse_logical_.y;
  b[14] = b[15] = 0.0f;
}

// Returns the tone map operator that will really apply. Operator 1 becomes 0 unless the knee is
// below 1 and the white point lies above white_scale: knee 0.8, white 1.0 and scale 1.0 give 0,
// while white 4.0 keeps 1. Values above 4 also become 0.
uint8_t SDLGpuRenderer::output_operator(float white_scale) const {
  uint8_t op = static_cast<uint8_t>(post_settings_.tonemap_operator);
  if (op == 1 && !(post_settings_.tonemap_knee < 1.0f && post_settings_.tonemap_white > white_scale)) op = 0;
  return op > 4 ? 0 : op;
}

// Fills the 12 floats of the output transform. It also notes the operator in
// last_tonemap_effective_, although the method is const, so the last call of a frame decides what
// is reported.
void SDLGpuRenderer::fill_output_transform_block(float* b, float white_scale, Vec2 uv_offset, Vec2 uv_scale) const {
  const uint8_t op = output_operator(white_scale);
  // What the statistics report names as the tone map the output pass applied.
  last_tonemap_effective_ = op;
  // Exposure is in stops: 0 gives a factor of 1, 1 gives 2 and -1 gives 0.5.
  b[0] = std::exp2(post_settings_.exposure);
  b[1] = static_cast<float>(op);
  b[2] = post_settings_.tonemap_knee;
  b[3] = post_settings_.tonemap_white;
  b[4] = white_scale;
  b[5] = b[6] = b[7] = 0.0f;
  b[8] = uv_offset.x;
  b[9] = uv_offset.y;
  b[10] = uv_scale.x;
  b[11] = uv_scale.y;
}

// True when the output transform would hand on the scene's pixels unchanged: 8-bit sRGB in, the
// same encoding stored in a plain 8-bit target, no exposure, tone map or white scaling, and one
// scene pixel per target pixel. A 1280x720 scene filling a 1280x720 target can pass; the same
// scene on 1920x1080 cannot, since scaling has to blend decoded values.
bool SDLGpuRenderer::output_is_identity(RenderStage target_stage, float white_scale, const Rect2& image_rect,
                                        uint32_t w, uint32_t h) const {
  const gpu::TextureFormat target = stages_[target_stage].format;
  const gpu::TextureFormat scene = scene_format_.actual;
  return (scene == gpu::TextureFormat::R8G8B8A8_UNORM_SRGB || scene == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB) &&
         stage_encoded(target_stage) &&
         (target == gpu::TextureFormat::B8G8R8A8_UNORM || target == gpu::TextureFormat::R8G8B8A8_UNORM) &&
         white_scale == 1.0f && std::exp2(post_settings_.exposure) == 1.0f && output_operator(white_scale) == 0 &&
         !subpixel_active_ && scene_rt_w_ == w && scene_rt_h_ == h &&
         image_rect == Rect2{0, 0, static_cast<float>(w), static_cast<float>(h)};
}

// Draws one quad into the target in a render pass of its own, so no other pass may be open on the
// command buffer. Returns false when nothing was drawn; callers rely on that before they mark the
// frame as presented. A null name, or no active frame, draws without a stage record.
bool SDLGpuRenderer::draw_fullscreen_pass_bound(const char* name, gpu::GraphicsPipeline pipeline,
                                                const gpu::TextureSamplerBinding* bindings, uint32_t count,
                                                gpu::Texture target, uint32_t w, uint32_t h, const Rect2* viewport,
                                                gpu::LoadOp load, const void* uniforms, uint32_t uniform_size,
                                                int index, const gpu::Rect* scissor) {
  // The inputs are checked before the pass begins, so a missing texture leaves the target
  // untouched instead of clearing it.
  if (!pipeline || !target || count == 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!bindings[i].texture) return false;
  }
  gpu::ColorTargetInfo ct;
  ct.texture = target;
  ct.load_op = load;
  ct.store_op = gpu::StoreOp::Store;
  ct.clear_color = {0, 0, 0, 1};
  gpu::RenderPass* pass = gpu::begin_render_pass(command_buffer_, &ct, 1, nullptr);
  if (pass == nullptr) return false;
  gpu::bind_graphics_pipeline(pass, pipeline);
  // The viewport rectangle limits the draw but not the clear. With LoadOp::Clear the area around a
  // smaller image therefore turns black, which makes the bars.
  if (viewport != nullptr) {
    gpu::set_viewport(pass, {viewport->x, viewport->y, viewport->w, viewport->h, 0.0f, 1.0f});
  } else if (w != 0 && h != 0) {
    gpu::set_viewport(pass, {0, 0, static_cast<float>(w), static_cast<float>(h), 0.0f, 1.0f});
  }
  if (scissor != nullptr) gpu::set_scissor(pass, *scissor);
  const gpu::BufferBinding vb{quad_vb_, 0};
  gpu::bind_vertex_buffers(pass, 0, &vb, 1);
  gpu::bind_index_buffer(pass, {quad_ib_, 0}, gpu::IndexElementSize::Bits16);
  gpu::bind_fragment_samplers(pass, 0, bindings, count);
  if (uniform_size != 0) gpu::push_fragment_uniform_data(command_buffer_, 0, uniforms, uniform_size);
  // Six indices, the two triangles of the shared quad.
  gpu::draw_indexed_primitives(pass, 6, 1, 0, 0, 0);
  gpu::end_render_pass(pass);
  // A full-screen pass is a stage record, not a draw of the 2D list.
  if (frame_active_ && name != nullptr) record_pass_target(name, index, bindings[0].texture, target, w, h);
  return true;
}

bool SDLGpuRenderer::draw_fullscreen_pass(const char* name, int index, gpu::GraphicsPipeline pipeline,
                                          gpu::Texture source, gpu::Sampler smp, gpu::Texture target, uint32_t w,
                                          uint32_t h, const Rect2* viewport, gpu::LoadOp load, const void* uniforms,
                                          uint32_t uniform_size) {
  const gpu::TextureSamplerBinding binding{source, smp};
  return draw_fullscreen_pass_bound(name, pipeline, &binding, 1, target, w, h, viewport, load, uniforms, uniform_size,
                                    index);
}

// Compiles and runs what end_frame declared, after the hook has had its chance to change the
// graph. A graph with errors is reported once and not again in later frames, and it is still
// executed.
void SDLGpuRenderer::run_frame_graph() {
  if (frame_graph_hook_) frame_graph_hook_(graph_);
  if (!graph_.compile() && !graph_invalid_reported_) {
    graph_invalid_reported_ = true;
    nlohmann::json j = {{"code", "render.graph.invalid"},
                        {"errors", graph_.errors()},
                        // Names no attach tool: this executable has none to run.
                        {"fix", "an engine bug: report it with this line and the scene that shows it"},
                        {"message", "the frame's render graph has declaration errors; the passes still run in "
                                    "declaration order"}};
    platform::log(platform::LogCategory::Render, platform::LogPriority::Error, "%s", j.dump().c_str());
  }
  graph_.execute(make_pass_timing_hook());
  finish_pass_timing();
  // Done after execution, since the passes may still use these textures. The range check passes
  // over resources that live in no pool slot.
  graph_.release_stale_histories([this](const RGResource& r) {
    if (r.desc.pool < kRenderTargetPools && r.desc.pool_index < kRenderTargetSlots) {
      release_render_target(r.desc.pool, r.desc.pool_index);
    }
  });
  update_undeclared_dof();
}

// Declares the whole frame as a graph, runs it, gathers the statistics and submits the command
// buffer. Texture handles are resolved during declaration and captured by value. The targets form
// a chain: scene, output transform, UI, screen passes, then the capture or present step.
void SDLGpuRenderer::end_frame() {
  // A command buffer may exist although no frame is active. It is still submitted, and the UI
  // lists are emptied so that they do not show up in the next frame.
  if (!frame_active_) {
    if (command_buffer_ != nullptr && device_ != nullptr) device_->submit(command_buffer_);
    command_buffer_ = nullptr;
    ui_draw_list_.clear();
    ui_clips_.clear();
    ui_filters_.clear();
    return;
  }
  // With layer views the image fills the whole drawable; without them it is confined to the
  // viewport rectangle, with bars around it.
  const Rect2 image_rect = layer_views_.empty() ? viewport_rect_ : Rect2{0, 0, frame_drawable_size_.x,
                                                                          frame_drawable_size_.y};
  const uint32_t dw = static_cast<uint32_t>(frame_drawable_size_.x);
  const uint32_t dh = static_cast<uint32_t>(frame_drawable_size_.y);
  begin_frame_graph(image_rect);
  const int32_t scene = graph_.import_texture("scene", scene_rt_, target_desc(stages_, RenderStage::Scene, 1), true);
  const int32_t swapchain =
      graph_.import_texture("swapchain", swapchain_texture_, target_desc(stages_, RenderStage::Swapchain, 2), true);
  // Window capture keeps a composited copy of the frame. On SDR the output
  // chain ends in the capture target and "window_blit" presents it; with a
  // display stage a "window_capture" pass copies the finished image. A
  // target of the wrong size (a resize in progress) captures nothing.
  int32_t capture = -1;
  if (window_capture_rt_) {
    capture = graph_.import_texture("window_capture", window_capture_rt_,
                                    target_desc(stages_, RenderStage::Composite, 2), true);
  }
  // A separate display stage (HDR output) draws the finished image into the
  // display target the frame began with and presents it with the present
  // stage; on SDR the output transform writes the swapchain image directly.
  const gpu::Texture display_rt = display_rt_;
  int32_t display = -1;
  if (display_rt) display = graph_.import_texture("display", display_rt, target_desc(stages_, RenderStage::Display, 2), true);
  // A capture target whose size differs from the drawable is still imported, but nothing is drawn
  // into it.
  const bool capture_usable =
      window_capture_enabled_ && window_capture_rt_ && window_capture_w_ == dw && window_capture_h_ == dh;
  const bool capture_composite = capture_usable && display == -1;
  // Exactly one of three targets takes the finished image: the display target if there is one,
  // else a usable capture target, else the swapchain itself. At 1280x720 without a display stage,
  // a 1280x720 capture target is chosen and an 800x600 one is passed over.
  const bool composite_is_swapchain = display == -1 && !capture_composite;
  bool capture_made = false;

  RGPass upload;
  upload.name = "upload";
  // The pass writes no graph resource, so the flag is what shows that it matters.
  upload.side_effect = true;
  upload.execute = [this] {
    // Takes the command buffer rather than a copy pass, so it comes before the copy pass is
    // opened.
    render3d_.upload_particles(command_buffer_);
    gpu::CopyPass* copy = gpu::begin_copy_pass(command_buffer_);
    if (copy == nullptr) return;
    upload_mesh_vertices(copy);
    render3d_.upload_debug_lines(copy);
    // The batches are built here, ahead of the upload that sends their instances and of the passes
    // that draw them.
    build_sprite_batches();
    build_ui_glyph_batches();
    build_ui_box_batches();
    // After a failed upload the batches would refer to instance data that never reached the GPU,
    // so they are dropped; the frame goes on without them. The command lists themselves are kept.
    if (!upload_sprite_instances(copy)) {
      for (auto& [id, list] : draw_lists_) list.batches.clear();
      above_ui_draw_list_.batches.clear();
      ui_glyph_runs_.clear();
      stats_.batch_runs.clear();
      stats_.batch_runs_overflow = false;
      ui_box_runs_.clear();
    }
    gpu::end_copy_pass(copy);
    record_pass("upload", -1);
  };
  graph_.add_pass(std::move(upload));

  // Counted before the graph runs, for the queue warning at the end of the frame. UI commands are
  // not part of it.
  uint64_t command_count = above_ui_draw_list_.commands.size();
  for (const auto& [id, list] : draw_lists_) command_count += list.commands.size();

  // The 3D scene draws first; the depth of field blurs the 3D picture before
  // the 2D layers draw over it.
  const int32_t depth_3d = declare_scene3d_passes(scene);
  declare_taa_passes(scene);
  declare_ssr_capture_pass(scene);
  // The depth of field reads the 3D depth only when the pass keeps it (under
  // MSAA: when the motion target carries it).
  const bool depth_kept = render3d_.msaa_on() ? render3d_.motion_drawn() && motion_handle_ != -1 : render3d_.keep_depth();
  declare_dof_pass(scene, depth_3d != -1 ? (depth_kept ? depth_3d : -1) : declare_3d_stand_in());
  declare_fxaa_passes(scene, depth_3d);
  declare_scene_passes(scene);
  // The output plan and the composite target come before the bloom and
  // backdrop-blur groups, so their transients are declared in frame order.
  const RenderStage out_stage = display != -1       ? RenderStage::Display
                                : capture_composite ? RenderStage::Composite
                                                    : RenderStage::Swapchain;
  const gpu::Texture composite_tex = display != -1 ? display_rt : capture_composite ? window_capture_rt_ : swapchain_texture_;
  const int32_t composite = display != -1 ? display : capture_composite ? capture : swapchain;
  // Screen effects and the screen Material: the chain up to the above-UI
  // draws writes "screen_post.composite", which the screen passes draw into
  // the composite target. Without them it writes the composite directly.
  output_plan_ = plan_output(capture_usable, image_rect, out_stage);
  const bool via_screen = output_plan_.scene_target == kOutputScreenComposite;
  const RenderStage chain_stage = via_screen ? RenderStage::Display : out_stage;
  const gpu::Texture chain_tex = via_screen ? output_plan_.screen_composite_texture : composite_tex;
  const int32_t chain = via_screen ? output_plan_.screen_composite_handle : composite;
  // Tells whether the chain's own pass puts the image on screen. If not, a later pass has to, and
  // the output transform must not report the frame as presented.
  const bool chain_is_swapchain = composite_is_swapchain && !via_screen;
  declare_bloom_passes(scene);
  ui_pass_stats_ = UIPassStats{};
  // The UI pass (when it draws backdrop items) reads backdrop_blur_handle_;
  // the widest backdrop of the frame sizes the blur.
  for (const UIDrawCommand& c : ui_draw_list_) {
    // Keeps the largest radius: items with 4, 12 and 8 give 12, unless the member already holds
    // more.
    if (c.kind == kUIBackdrop && c.backdrop_blur > backdrop_blur_radius_) backdrop_blur_radius_ = c.backdrop_blur;
  }
  backdrop_blur_handle_ =
      declare_backdrop_blur_passes(scene, backdrop_blur_radius_, layer_logical_size(ui_canvas_layer_),
                                   layer_stretch_scale(ui_canvas_layer_), backdrop_blur_ready_);
  // Reset once it is used, so a wide backdrop in this frame does not enlarge the blur of the next
  // one.
  backdrop_blur_radius_ = 0.0f;

  // The scene's postprocess Material: the output transform writes the pooled
  // "post_display" target, which the Material draws into the composite
  // target. Without a Material the output transform writes it directly.
  gpu::GraphicsPipeline material{};
  int32_t post_display = -1;
  gpu::Texture post_display_tex{};
  if (postprocess_material_ != nullptr && !postprocess_material_->shader.empty()) {
    material = postprocess_pipeline(srgb_variant_stem(postprocess_material_->shader, chain_stage), chain_stage);
    if (material) {
      RGTextureDesc d = target_desc(stages_, RenderStage::Composite, 1, kPoolPostDisplay, 0);
      post_display = graph_.create_transient("post_display", d);
      post_display_tex = graph_.resource_texture(post_display);
    }
  } else if (!post_display_claimed_) {
    // Without a Material the pooled target is given back, unless something else has claimed it.
    release_render_target(kPoolPostDisplay, 0);
  }
  // Tests the texture, not the pipeline. If either could not be made, the output transform writes
  // the chain directly and the picture appears without the Material.
  const bool material_path = static_cast<bool>(post_display_tex);
  // The SDR white level is applied in the output transform only when it writes for an HDR display
  // itself; a Material gets its input at scale 1.
  const float output_white = !material_path && display != -1 ? display_hdr_.sdr_white_level : 1.0f;
  gpu::GraphicsPipeline output =
      output_pipeline(material_path ? RenderStage::Composite : chain_stage, output_white);
  // Under the "viewport" stretch mode the design-size image is scaled up to
  // the window: one design pixel per block of window pixels, not a blend.
  const gpu::Sampler scene_sampler = sampler(stretch_.mode == 2 ? kNearestClamp : kLinearClamp);
  if (output && material_path) {
    RGPass pass;
    pass.name = "output_transform";
    pass.reads.push_back(scene);
    pass.writes.push_back(post_display);
    // The scene and "post_display" have the same size: a plain copy. The
    // Material's pass does the scaling.
    pass.execute = [this, output, post_display_tex] {
      float block[12];
      fill_output_transform_block(block, 1.0f, {0, 0}, {1, 1});
      draw_fullscreen_pass("output_transform", -1, output, scene_rt_, sampler(kNearestClamp), post_display_tex, scene_rt_w_,
                           scene_rt_h_, nullptr, gpu::LoadOp::DontCare, block, sizeof block);
    };
    graph_.add_pass(std::move(pass));
    RGPass mat;
    mat.name = "postprocess_material";
    mat.reads.push_back(post_display);
    mat.writes.push_back(chain);
    const Material* m = postprocess_material_;
    // Parameters declared in the post settings replace the Material's own. They are copied, so a
    // later change does not affect this frame.
    const std::array<float, 4> extra = post_settings_.postprocess_declared ? post_settings_.postprocess_params : m->params;
    // Clears first, because the image rectangle may be smaller than the target. If the draw fails,
    // neither flag below is set.
    mat.execute = [this, material, post_display_tex, chain_tex, dw, dh, image_rect, chain_is_swapchain, extra,
                   scene_sampler, display] {
      float block[16];
      fill_time_block(block, {1, 1, 1, 1}, extra);
      if (!draw_fullscreen_pass("postprocess_material", -1, material, post_display_tex, scene_sampler, chain_tex, dw,
                                dh, &image_rect, gpu::LoadOp::Clear, block, sizeof block)) {
        return;
      }
      if (chain_is_swapchain) presented_this_frame_ = true;
      // It drew in SDR range under HDR output: the statistics say so.
      if (display != -1) hdr_path_.postprocess_material = true;
    };
    graph_.add_pass(std::move(mat));
  } else if (output) {
    RGPass pass;
    pass.name = "output_transform";
    pass.reads.push_back(scene);
    pass.writes.push_back(chain);
    // While sub-pixel scrolling runs the scene target is one pixel larger
    // than the base; the upscale shifts by the fraction.
    Vec2 uv_offset{0, 0}, uv_scale{1, 1};
    // For a 320x180 base and an offset of 0.5 pixels in x, the target is 321 wide: the shift is
    // 0.5/321, about 0.0016, and the scale 320/321, about 0.9969. The extra pixel column stays out
    // of view except for the shifted part.
    if (subpixel_active_) {
      const Vec2 b = subpixel_base_size_;
      uv_offset = {subpixel_offset_.x / (b.x + 1.0f), subpixel_offset_.y / (b.y + 1.0f)};
      uv_scale = {b.x / (b.x + 1.0f), b.y / (b.y + 1.0f)};
    }
    pass.execute = [this, output, chain_tex, chain_stage, dw, dh, image_rect, display, chain_is_swapchain,
                    scene_sampler, uv_offset, uv_scale] {
      float block[12];
      const float white = display != -1 ? display_hdr_.sdr_white_level : 1.0f;
      fill_output_transform_block(block, white, uv_offset, uv_scale);
      // The pass writes every pixel of the image rectangle: only the bars
      // around a smaller rectangle need the clear.
      const gpu::LoadOp load = image_covers_target(image_rect, dw, dh) ? gpu::LoadOp::DontCare : gpu::LoadOp::Clear;
      // An identity transform only re-encodes what the scene stores: the
      // stored bytes are passed on instead (the same pixels, less work).
      gpu::GraphicsPipeline pipeline = output;
      gpu::TextureSamplerBinding binding{scene_rt_, scene_sampler};
      if (output_is_identity(chain_stage, white, image_rect, dw, dh)) {
        // Pipeline and binding flag change together, since the ordinary pipeline expects decoded
        // samples. If the byte-copy pipeline is not available, the ordinary one does the work with
        // the same result.
        if (gpu::GraphicsPipeline bytes = output_pipeline(chain_stage, white, true)) {
          pipeline = bytes;
          binding.encoded_bytes = true;
        }
      }
      // Presented counts only if the draw took place and its target was the swapchain image.
      if (draw_fullscreen_pass_bound("output_transform", pipeline, &binding, 1, chain_tex, dw, dh, &image_rect, load,
                                     block, sizeof block, -1) &&
          chain_is_swapchain) {
        presented_this_frame_ = true;
      }
    };
    graph_.add_pass(std::move(pass));
  }
  // The UI over the finished image (the post output is the UI target), then
  // the draws routed above the UI. Under HDR output both draw into a layer
  // of their own, cleared by its first pass and composited by "ui_composite".
  // All of it is part of the chain the screen passes draw from.
  int32_t ui_target = chain;
  gpu::Texture ui_tex = chain_tex;
  RenderStage ui_stage = chain_stage;
  ui_layer_pending_clear_ = false;
  // The separate layer needs a reason (the output plan or the forced setting), a chain to be
  // composited into, and at least one UI or above-UI draw. An empty UI costs no layer.
  const bool ui_layered = (output_plan_.ui_target == kOutputUiLayer || ui_layer_forced_) && chain_tex &&
                          (!ui_draw_list_.empty() || !above_ui_draw_list_.commands.empty());
  if (ui_layered) {
    const int32_t layer =
        graph_.create_transient("ui_layer", target_desc(stages_, RenderStage::Composite, 2, kPoolUiLayer, 0));
    ui_layer_rt_ = graph_.resource_texture(layer);
    ui_layer_w_ = ui_layer_rt_ ? dw : 0;
    ui_layer_h_ = ui_layer_rt_ ? dh : 0;
    // Without its texture the UI draws straight onto the finished image.
    if (ui_layer_rt_) {
      ui_target = layer;
      ui_tex = ui_layer_rt_;
      ui_stage = RenderStage::Composite;
      ui_layer_pending_clear_ = true;
    }
  } else {
    // Clears the handle from an earlier frame, so nothing mistakes an old layer for the current
    // one.
    ui_layer_rt_ = {};
    ui_layer_w_ = ui_layer_h_ = 0;
  }
  declare_ui_pass(ui_target, ui_tex, ui_stage, dw, dh);
  ui_pass_stats_.above_ui_layer = false;
  above_ui_layer_ = {};
  if (!above_ui_draw_list_.commands.empty() && ui_tex) {
    RGPass pass;
    pass.name = "above_ui";
    // The bloomed above-UI draws go onto a transparent layer of their own,
    // which is composited over the UI target and blurred into it.
    const PostSettings& p = post_settings_;
    const RenderStage list_stage = static_cast<RenderStage>(above_ui_draw_list_.stage);
    // Bloom needs the setting, a positive intensity, at least one blur level and both group
    // pipelines; lacking one of them, the draws go straight to the UI target.
    const bool bloom = p.above_ui_bloom_enabled && p.above_ui_bloom_intensity > 0.0f &&
                       p.above_ui_bloom_sigma_count > 0 && ui_group_pipeline(2, list_stage, 0) &&
                       ui_group_pipeline(3, list_stage);
    int32_t layer = -1;
    if (bloom) {
      layer = graph_.create_transient("above_ui", target_desc(stages_, RenderStage::Composite, 2, kPoolAboveUi, 0));
      // The forced failure skips the texture and takes the same path as a failed allocation. Both
      // end in the single warning below and in drawing without bloom.
      if (!above_ui_layer_fails_) above_ui_layer_ = graph_.resource_texture(layer);
      if (!above_ui_layer_ && !above_ui_layer_warned_) {
        above_ui_layer_warned_ = true;
        platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                      "[render] above_ui bloom: layer target unavailable (GPU allocation); above_ui particles drawn "
                      "without bloom");
      }
    }
    if (above_ui_layer_) {
      // Cleared by the pass before it draws: a write only (a read of a
      // transient nothing wrote before would be a declaration error).
      pass.writes.push_back(layer);
      pass.internal.push_back("ui_blur");
    }
    pass.writes.push_back(ui_target);
    pass.execute = [this, ui_tex, dw, dh] { run_above_ui_pass(ui_tex, dw, dh); };
    graph_.add_pass(std::move(pass));
  }
  // Needed only when the UI went to its own layer; otherwise it was drawn straight into the chain
  // and there is nothing to composite.
  if (ui_target != chain) {
    RGPass pass;
    pass.name = "ui_composite";
    pass.reads.push_back(ui_target);
    pass.writes.push_back(chain);
    const float white = display != -1 ? output_white : ui_layer_forced_white_;
    pass.execute = [this, chain_tex, chain_stage, dw, dh, white] {
      run_ui_composite_pass(chain_tex, chain_stage, dw, dh, white);
    };
    graph_.add_pass(std::move(pass));
  }
  // Comes after the UI composite, because the screen passes work on the finished chain including
  // the UI.
  declare_screen_post_passes(output_plan_, image_rect, composite_tex, composite, composite_is_swapchain);
  // Set before the graph runs: the Material's pass adds its own flag during execution, and
  // assigning this later would erase it.
  hdr_path_ = hdr_path_flags(display != -1, output_plan_.screen_material, post_settings_.tonemap_operator);
  if (output_plan_.capture_copy) {
    // Without this pipeline no copy is declared, capture_made stays false and the capture is not
    // marked complete.
    gpu::GraphicsPipeline copy = fullscreen_pipeline("quad_passthrough.frag", RenderStage::Composite);
    if (copy) {
      RGPass pass;
      pass.name = "window_capture";
      pass.reads.push_back(composite);
      pass.writes.push_back(capture);
      // capture_made is a local taken by reference. That holds because run_frame_graph executes
      // the pass before end_frame returns.
      pass.execute = [this, copy, composite_tex, dw, dh, &capture_made] {
        float block[16];
        fill_time_block(block, {1, 1, 1, 1}, {0, 0, 0, 0});
        capture_made = draw_fullscreen_pass("window_capture", -1, copy, composite_tex, sampler(kLinearClamp),
                                            window_capture_rt_, dw, dh, nullptr, gpu::LoadOp::DontCare, block,
                                            sizeof block);
      };
      graph_.add_pass(std::move(pass));
    }
  }
  const PresentStage present_plan = present_stage(output_plan_.present == 2, output_plan_.present == 1);
  // Kind 0 needs no present pass, since an earlier pass already writes the swapchain image.
  if (present_plan.kind != 0) {
    gpu::GraphicsPipeline present = fullscreen_pipeline(present_plan.shader, RenderStage::Swapchain);
    if (present) {
      RGPass pass;
      pass.name = present_plan.pass;
      pass.reads.push_back(composite);
      pass.writes.push_back(swapchain);
      const bool hdr = present_plan.kind == 2;
      const char* name = present_plan.pass;
      pass.execute = [this, present, composite_tex, dw, dh, hdr, name] {
        float block[16];
        // The HDR present shader gets the display's headroom and SDR white level in the extra
        // slots; the other kind gets zeros.
        const std::array<float, 4> extra =
            hdr ? std::array<float, 4>{display_hdr_.headroom, display_hdr_.sdr_white_level, 0, 0}
                : std::array<float, 4>{0, 0, 0, 0};
        fill_time_block(block, {1, 1, 1, 1}, extra);
        presented_this_frame_ = draw_fullscreen_pass(name, -1, present, composite_tex, sampler(kLinearClamp),
                                                     swapchain_texture_, dw, dh, nullptr, gpu::LoadOp::DontCare,
                                                     block, sizeof block);
      };
      graph_.add_pass(std::move(pass));
    }
  }

  // Reset before the graph runs, since the passes set it. After a frame in which no presenting
  // pass drew, it is still false below.
  presented_this_frame_ = false;
  run_frame_graph();

  // Statistics and queue warnings.
  const uint64_t vbytes = mesh_vertices_.size() * sizeof(MeshVertex2D);
  const uint64_t ibytes = mesh_indices_.size() * sizeof(uint16_t);
  stats_.staging_vbuf_bytes = vbytes;
  stats_.staging_ibuf_bytes = ibytes;
  // Uses the capacity, not the number of commands, so the figure shows the memory the lists hold
  // on to.
  uint64_t capacity = above_ui_draw_list_.commands.capacity();
  for (const auto& [id, list] : draw_lists_) capacity += list.commands.capacity();
  stats_.queue_capacity_bytes = capacity * kCommandCapacityBytes;
  command_high_water_ = std::max(command_high_water_, command_count);
  // A limit of 0 turns a warning off, and reaching the limit exactly does not warn: with 1000, the
  // warning starts at 1001. At most one of the two is logged per frame, the command count first.
  if (queue_command_warn_ != 0 && command_count > queue_command_warn_) {
    platform::log_warning("render queue command count %llu exceeds TAVRIC_RENDER_QUEUE_COMMAND_WARN=%llu",
                          static_cast<unsigned long long>(command_count),
                          static_cast<unsigned long long>(queue_command_warn_));
  } else if (staging_warn_bytes_ != 0 && vbytes + ibytes > staging_warn_bytes_) {
    platform::log_warning("render staging bytes %llu exceeds TAVRIC_RENDER_STAGING_WARN_BYTES=%llu",
                          static_cast<unsigned long long>(vbytes + ibytes),
                          static_cast<unsigned long long>(staging_warn_bytes_));
  }

  // The copy has to be recorded while the command buffer is open and the swapchain texture still
  // known; both members are cleared just below.
  if (readback_requested_) keep_readback_copy(swapchain_texture_, dw, dh);

  // The members are cleared before the submit, so a failed submit also leaves the frame closed and
  // nothing more is recorded into this buffer.
  gpu::CommandBuffer* cb = command_buffer_;
  command_buffer_ = nullptr;
  swapchain_texture_ = {};
  frame_active_ = false;
  current_draw_list_ = nullptr;
  if (!ui_draw_list_.empty()) {
    // The UI pass did not run (no graph): the frame's UI state still ends.
    ui_draw_list_.clear();
    ui_clips_.clear();
    ui_filters_.clear();
  }
  bool ok = false;
  if (readback_requested_ && readback_tb_) {
    // The fence of the previous readback is released before the member is overwritten, or it would
    // leak.
    if (readback_fence_) device_->release_fence(readback_fence_);
    readback_fence_ = device_->submit_and_acquire_fence(cb);
    ok = static_cast<bool>(readback_fence_);
  } else {
    ok = device_->submit(cb);
  }
  // A failed submit is reported and ends here: the frame does not count as presented, and the
  // completion flags keep their earlier values.
  if (!ok) {
    report_gpu_failure("SDL_SubmitGPUCommandBuffer (end_frame)");
    return;
  }
  failures_.note_success();
  if (presented_this_frame_) {
    ++frames_presented_;
    // The capture is complete if the frame was composed in the capture target itself or if the
    // copy pass drew.
    capture_complete_ = capture_composite || capture_made;
    display_complete_ = display != -1;
  }
}

// Records a download of the image into a transfer buffer. The bytes are there only once the GPU
// has finished the submitted work, which read_back_last_frame waits for.
void SDLGpuRenderer::keep_readback_copy(gpu::Texture source, uint32_t w, uint32_t h) {
  if (!source || w == 0 || h == 0) return;
  // Four-byte formats only (the SDR images); a float HDR image is skipped.
  const gpu::TextureFormat f = device_->texture_format(source);
  if (f != gpu::TextureFormat::B8G8R8A8_UNORM && f != gpu::TextureFormat::B8G8R8A8_UNORM_SRGB &&
      f != gpu::TextureFormat::R8G8B8A8_UNORM && f != gpu::TextureFormat::R8G8B8A8_UNORM_SRGB) {
    return;
  }
  const uint32_t bytes = w * h * 4;
  // The buffer is reused while the size stays the same; 1280x720 takes 3,686,400 bytes. If
  // creating it fails, the empty handle makes the next call try again.
  if (!readback_tb_ || readback_w_ != w || readback_h_ != h) {
    device_->release_transfer_buffer(readback_tb_);
    readback_tb_ = device_->create_transfer_buffer({gpu::TransferBufferUsage::Download, bytes});
    readback_w_ = w;
    readback_h_ = h;
    if (!readback_tb_) return;
  }
  readback_format_ = device_->texture_format(source);
  gpu::CopyPass* copy = gpu::begin_copy_pass(command_buffer_);
  if (copy == nullptr) return;
  gpu::TextureRegion region;
  region.texture = source;
  region.w = w;
  region.h = h;
  gpu::download_from_texture(copy, region, {readback_tb_, 0, 0, 0});
  gpu::end_copy_pass(copy);
}

// Returns the last copied image as tightly packed rows of four-byte pixels, whose channel order is
// given by format. It works only between frames and after a submit with a fence. On failure it
// returns false and leaves the outputs unchanged.
bool SDLGpuRenderer::read_back_last_frame(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
                                          gpu::TextureFormat& format) {
  if (device_ == nullptr || frame_active_ || !readback_tb_ || !readback_fence_) return false;
  // Blocks until the GPU is done. The fence is kept, so the same image can be read again; the next
  // readback submit in end_frame releases it.
  if (!device_->wait_for_fences(true, &readback_fence_, 1)) return false;
  const void* map = device_->map_transfer_buffer(readback_tb_, false);
  if (map == nullptr) return false;
  pixels.assign(static_cast<const uint8_t*>(map), static_cast<const uint8_t*>(map) + readback_w_ * readback_h_ * 4);
  device_->unmap_transfer_buffer(readback_tb_);
  width = readback_w_;
  height = readback_h_;
  format = readback_format_;
  return true;
}

}  // namespace game
