/*
 * Turns the 3D features into frame graph passes: each builder wraps module textures in graph
 * handles, then adds passes whose bodies call one module step with the frame's command buffer.
 * Nothing is drawn while declaring; the bodies run later, so modules, captured by pointer, must
 * outlive the graph's run. The builders talk through the shared handles: the screen-space builder
 * has to run before the reflection builder, which needs its prepass handles, and the reflection
 * builder before the capture, which needs its history handle. The other results go back to the
 * caller as return values, with -1 for a feature that gives none.
 */
#include "renderer/post/feature_pass_graphs.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace game {
namespace {

using gpu::TextureFormat;

// Every feature texture belongs to the scene stage, single-sampled and not pooled.
RGTextureDesc scene_desc(TextureFormat format, bool depth = false) {
  // Mode 1 carries no width or height here, unlike the explicit sizes of fixed_desc. What is not
  // set keeps the defaults of RGTextureDesc, so changing those defaults changes the textures
  // declared here too.
  RGTextureDesc d;
  d.format = format;
  d.depth = depth;
  d.size.mode = 1;
  return d;
}

// Mode 0 takes the size from width and height, for textures whose size the module picks itself.
RGTextureDesc fixed_desc(TextureFormat format, uint32_t width, uint32_t height) {
  RGTextureDesc d;
  d.format = format;
  d.size.mode = 0;
  d.size.width = width;
  d.size.height = height;
  return d;
}

int32_t import(const FeatureGraphFrame& frame, const char* name, gpu::Texture texture, const RGTextureDesc& desc) {
  return frame.graph->import_texture(name, texture, desc, false);
}

// Drops -1, the mark of an absent resource, so optional inputs can be pushed without a test at
// each call and no invalid handle gets into a pass's list.
void push_declared(std::vector<int32_t>& list, int32_t handle) {
  if (handle >= 0) list.push_back(handle);
}

// An index of -1 marks a pass that occurs once under its name; the fog filter and the denoise
// passes share a name and count from 0.
void add_pass(const FeatureGraphFrame& frame, const char* name, int32_t index, std::vector<int32_t> reads,
              std::vector<int32_t> writes, std::function<void()> body) {
  RGPass pass;
  pass.name = name;
  pass.index = index;
  pass.reads = std::move(reads);
  pass.writes = std::move(writes);
  pass.execute = std::move(body);
  frame.graph->add_pass(std::move(pass));
}

}  // namespace

int32_t declare_ssfx_graph(const FeatureGraphFrame& frame, bool enabled, OcclusionModule3D& module,
                           const ScreenEffectSwitches3D& switches, int32_t blur_passes,
                           std::function<void()> prepass) {
  // This return leaves the prepass handles as they were, so they must already be reset to -1 for
  // the reflections to see that there is no prepass.
  if (!enabled || !switches.any()) return -1;
  FeatureGraphHandles& h = *frame.handles;
  const bool ao = switches.occlusion != 0;
  const bool cs = switches.contact_shadow != 0;
  gpu::CommandBuffer* cb = frame.command_buffer;
  OcclusionModule3D* m = &module;

  const int32_t depth = import(frame, "prepass3d.depth", module.prepass_depth(),
                               scene_desc(module.prepass_depth_format(), true));
  const int32_t normal =
      import(frame, "prepass3d.normal_roughness", module.prepass_normal_roughness(), scene_desc(TextureFormat::R8G8B8A8_UNORM));
  // Published before the early returns below, so the reflections find the prepass even when
  // neither occlusion nor contact shadows are on.
  h.prepass_depth_handle = depth;
  h.prepass_normal_handle = normal;
  // The prepass reads the clustered decals only when they are drawn this frame.
  std::vector<int32_t> prepass_reads;
  // The decal buffer decides for all three: without it the prepass does not depend on the light
  // clusters, even if their handle is set.
  if (h.decals_buffer_handle >= 0) {
    push_declared(prepass_reads, h.lights_clusters_handle);
    push_declared(prepass_reads, h.decals_buffer_handle);
    push_declared(prepass_reads, h.decals_atlas_handle);
  }
  add_pass(frame, "prepass3d", -1, std::move(prepass_reads), {depth, normal}, std::move(prepass));
  // Some other switch can satisfy any(), and then the prepass stands alone with no texture for the
  // colour pass to sample.
  if (!ao && !cs) return -1;

  // The view depth, edges and terms use the module's effect resolution, while the contact shadow
  // and the final result are declared with the scene description.
  const std::array<uint32_t, 2> e = module.effect_resolution();
  const int32_t view_depth = import(frame, "ssfx.view_depth", module.texture(OcclusionTexture3D::ViewDepth),
                                    fixed_desc(TextureFormat::R32_FLOAT, e[0], e[1]));
  add_pass(frame, "ssfx.depth_mips", -1, {depth, normal}, {view_depth}, [m, cb] { m->pass_depth_mips(cb); });
  int32_t contact = -1;
  if (cs) {
    contact = import(frame, "contact_shadow", module.texture(OcclusionTexture3D::ContactShadow),
                     scene_desc(TextureFormat::R8G8B8A8_UNORM));
    add_pass(frame, "contact_shadow", -1, {view_depth}, {contact}, [m, cb] { m->pass_contact_shadow(cb); });
  }
  if (!ao) return contact;

  const RGTextureDesc term_desc = fixed_desc(TextureFormat::R8_UNORM, e[0], e[1]);
  const int32_t edges = import(frame, "ssao.edges", module.texture(OcclusionTexture3D::Edges), term_desc);
  const std::array<int32_t, 2> terms = {
      import(frame, "ssao.term[0]", module.texture(OcclusionTexture3D::Term0), term_desc),
      import(frame, "ssao.term[1]", module.texture(OcclusionTexture3D::Term1), term_desc)};
  const int32_t result =
      import(frame, "ssfx.result", module.texture(OcclusionTexture3D::Result), scene_desc(TextureFormat::R8G8B8A8_UNORM));
  add_pass(frame, "ssao.gtao", -1, {view_depth, normal}, {terms[0], edges}, [m, cb] { m->pass_gtao(cb); });
  // At least one pass is needed because only the last denoise pass writes "ssfx.result"; a setting
  // of 0 therefore still gives one pass, and 9 gives six.
  const int32_t n = std::max(1, std::min(blur_passes, 6));
  for (int32_t i = 0; i < n; ++i) {
    const bool last = i == n - 1;
    // The two terms swap roles on each pass. With n = 3, pass 0 reads term 0 and writes term 1,
    // pass 1 reads term 1 and writes term 0, and pass 2 reads term 0 and writes the result.
    std::vector<int32_t> reads = {terms[static_cast<size_t>(i % 2)], edges};
    // With both effects on, the caller gets only the result handle, so this read is what ties the
    // contact shadow pass to it in the graph.
    if (last) push_declared(reads, contact);
    add_pass(frame, "ssao.denoise", i, std::move(reads), {last ? result : terms[static_cast<size_t>((i + 1) % 2)]},
             [m, cb, i] { m->pass_denoise(cb, i); });
  }
  return result;
}

int32_t declare_volumetric_fog_graph(const FeatureGraphFrame& frame, bool enabled, VolumetricFogModule3D& module,
                                     bool use_filter, int32_t shadow_map, int32_t lights_buffer,
                                     int32_t lights_clusters) {
  if (!enabled) return -1;
  gpu::CommandBuffer* cb = frame.command_buffer;
  VolumetricFogModule3D* m = &module;
  const RGTextureDesc grid =
      fixed_desc(TextureFormat::R16G16B16A16_FLOAT, module.grid_width(), module.grid_height());
  // The three volumes share one description, which holds the grid's width and height only. The
  // history is a pure input here: the density pass reads it and no pass of this builder writes it.
  const int32_t density = import(frame, "volfog.density", module.volume(FogVolume3D::Density), grid);
  const int32_t history = import(frame, "volfog.density.history", module.volume(FogVolume3D::DensityHistory), grid);
  const int32_t fog = import(frame, "volfog.fog", module.volume(FogVolume3D::Fog), grid);
  std::vector<int32_t> reads = {history};
  // The decal atlas comes from the shared handles, the other three from the caller; whichever is
  // -1 is left out of the reads.
  for (int32_t handle : {shadow_map, lights_buffer, lights_clusters, frame.handles->decals_atlas_handle}) {
    push_declared(reads, handle);
  }
  add_pass(frame, "volfog.density", -1, std::move(reads), {density}, [m, cb] { m->density_pass(cb); });
  // Integration reads the density directly, or the second filter half when filtering is on:
  // density to filter 0, filter 0 to filter 1, filter 1 to fog.
  int32_t integrate_from = density;
  if (use_filter) {
    const int32_t filter0 = import(frame, "volfog.filter[0]", module.volume(FogVolume3D::Filter0), grid);
    const int32_t filter1 = import(frame, "volfog.filter[1]", module.volume(FogVolume3D::Filter1), grid);
    add_pass(frame, "volfog.filter", 0, {density}, {filter0}, [m, cb] { m->filter_pass(cb, 0); });
    add_pass(frame, "volfog.filter", 1, {filter0}, {filter1}, [m, cb] { m->filter_pass(cb, 1); });
    integrate_from = filter1;
  }
  add_pass(frame, "volfog.integrate", -1, {integrate_from}, {fog}, [m, cb] { m->integrate_pass(cb); });
  return fog;
}

int32_t declare_ssr_graph(const FeatureGraphFrame& frame, bool enabled, ReflectionModule3D& module) {
  FeatureGraphHandles& h = *frame.handles;
  // Cleared before the checks, so that a frame without reflections also declares no capture,
  // whatever an earlier call left here.
  h.ssr_history_handle = -1;
  if (!enabled || h.prepass_depth_handle < 0 || h.prepass_normal_handle < 0) return -1;
  gpu::CommandBuffer* cb = frame.command_buffer;
  ReflectionModule3D* m = &module;
  // Each texture's size is asked of the module, since the members of the chain need not be equally
  // large.
  const auto fixed = [&](const char* name, ReflectionTexture3D which, TextureFormat format) {
    const EffectTexture3D t = module.texture(which);
    return import(frame, name, t.texture, fixed_desc(format, t.width, t.height));
  };
  const int32_t hiz0 = fixed("ssr.hiz0", ReflectionTexture3D::Hiz0, TextureFormat::R32_FLOAT);
  const int32_t hiz1 = fixed("ssr.hiz1", ReflectionTexture3D::Hiz1, TextureFormat::R32_FLOAT);
  const int32_t chain0 = fixed("ssr.chain0", ReflectionTexture3D::Chain0, TextureFormat::R16G16B16A16_FLOAT);
  const int32_t chain1 = fixed("ssr.chain1", ReflectionTexture3D::Chain1, TextureFormat::R16G16B16A16_FLOAT);
  const int32_t aux = fixed("ssr.aux", ReflectionTexture3D::Aux, TextureFormat::R8G8B8A8_UNORM);
  // The history outlives the frame (the trace reads last frame's colour):
  // persistent, so the graph keeps the capture that writes it.
  const EffectTexture3D aux_texture = module.texture(ReflectionTexture3D::Aux);
  // The history is declared with the aux texture's size, so the module has to keep the two equal.
  const int32_t history =
      frame.graph->create_persistent("ssr.history", module.texture(ReflectionTexture3D::History).texture,
                                     fixed_desc(TextureFormat::R16G16B16A16_FLOAT, aux_texture.width, aux_texture.height));
  const int32_t result = import(frame, "ssr.result", module.texture(ReflectionTexture3D::Result).texture,
                                scene_desc(TextureFormat::R16G16B16A16_FLOAT));
  const int32_t depth = h.prepass_depth_handle;
  const int32_t normal = h.prepass_normal_handle;
  add_pass(frame, "ssr.hiz", -1, {depth}, {hiz0, hiz1}, [m, cb] { m->pass_hiz(cb); });
  // The trace reads the history and the later capture pass writes it, so the capture has to be
  // declared after this chain.
  add_pass(frame, "ssr.trace", -1, {depth, normal, hiz0, hiz1, history}, {chain0, aux}, [m, cb] { m->pass_trace(cb); });
  add_pass(frame, "ssr.mips", -1, {chain0}, {chain1}, [m, cb] { m->pass_mips(cb); });
  add_pass(frame, "ssr.resolve", -1, {depth, normal, hiz0, aux, chain0, chain1}, {result},
           [m, cb] { m->pass_resolve(cb); });
  // Set only once the whole chain is declared; declare_ssr_capture_graph takes a valid handle as
  // its sign to add the capture.
  h.ssr_history_handle = history;
  return result;
}

void declare_ssr_capture_graph(const FeatureGraphFrame& frame, ReflectionModule3D& module, int32_t scene_color,
                               gpu::Texture scene_texture, std::function<bool()> scene_pass_began) {
  const int32_t history = frame.handles->ssr_history_handle;
  if (history < 0) return;
  gpu::CommandBuffer* cb = frame.command_buffer;
  ReflectionModule3D* m = &module;
  std::vector<int32_t> reads;
  push_declared(reads, scene_color);
  add_pass(frame, "ssr.capture", -1, std::move(reads), {history},
           [m, cb, scene_texture, began = std::move(scene_pass_began)] {
             // Asked when the pass runs, because at declaration the 3D scene pass has not yet
             // begun. An empty callback counts as no, and the capture step is then not called.
             if (began && began()) m->pass_capture(cb, scene_texture);
           });
}

void declare_water_graph(const FeatureGraphFrame& frame, WaterModule3D& module, WaterGraphInputs in) {
  gpu::CommandBuffer* cb = frame.command_buffer;
  WaterModule3D* m = &module;
  const int32_t refraction =
      import(frame, "water.refraction", module.copy_texture(), scene_desc(TextureFormat::R16G16B16A16_FLOAT));
  // Under MSAA the copy samples the motion target, which then carries the depth.
  std::vector<int32_t> copy_reads;
  push_declared(copy_reads, in.scene_color);
  push_declared(copy_reads, in.msaa ? in.motion : in.depth);
  const gpu::Texture scene = in.scene_texture;
  // Both pass bodies report through the same callback. It can be moved out of `in` only once, so
  // they share ownership of it, and it lives as long as either body.
  auto ran = std::make_shared<std::function<void(const char*, uint64_t)>>(std::move(in.ran));
  add_pass(frame, "water.copy", -1, std::move(copy_reads), {refraction}, [m, cb, scene, ran] {
    if (m->pass_copy(cb, scene) && *ran) (*ran)("water.copy", 0);
  });
  std::vector<int32_t> reads = std::move(in.scene_reads);
  // Reading the refraction copy makes the water pass depend on "water.copy"; the other reads and
  // the writes are those of the 3D scene pass.
  reads.push_back(refraction);
  add_pass(frame, "scene3d.water", -1, std::move(reads), std::move(in.scene_writes),
           [m, cb, scene, ran, counter = std::move(in.draw_counter)] {
             // The draws are the counter's growth over the step: 120 before and 123 after reports
             // 3. Without a counter both values are 0, so the step is reported with no draws, and
             // a step that returns false is not reported at all.
             const uint64_t before = counter ? counter() : 0;
             if (!m->pass_water(cb, scene)) return;
             const uint64_t after = counter ? counter() : before;
             if (*ran) (*ran)("scene3d.water", after - before);
           });
}

}  // namespace game
