/*
 * Declares a frame's probe work in the render graph without rendering anything itself. The
 * finished atlas is declared first, so a scene pass can read it even when nothing is baked. In a
 * capture frame the passes follow in the order shadow, capture, integrate, tied together by the
 * handles one writes and the next reads. Their bodies are copied from the caller's steps and run
 * when the graph executes.
 */
#include "renderer/graph/probe_graph_passes.h"

#include "renderer/render3d/render3d.h"

namespace game {
namespace {

RGTextureDesc fixed_desc(uint8_t stage, gpu::TextureFormat format, bool depth, uint32_t width, uint32_t height) {
  RGTextureDesc d;
  d.stage = stage;
  d.format = format;
  d.depth = depth;
  d.size.mode = 0;
  d.size.width = width;
  d.size.height = height;
  return d;
}

}  // namespace

int32_t declare_probe_passes(RenderGraph& graph, const Render3D& render3d, const Frame3DFeatures& features,
                             const ProbeGraphPasses& steps) {
  const Probes3D& probes = render3d.probes();
  const ProbeCaptureState3D& capture = render3d.probe_capture();
  constexpr gpu::TextureFormat kHalf = gpu::TextureFormat::R16G16B16A16_FLOAT;
  const gpu::TextureFormat depth = probes.config().depth_format;
  const ProbeAtlasLayout& layout = probes.atlas_layout();
  // An empty layout becomes 1 by 1, so the atlas descriptors below never carry a zero size.
  const uint32_t aw = layout.width > 0 ? layout.width : 1;
  const uint32_t ah = layout.height > 0 ? layout.height : 1;

  // Every probe texture outlives the frame: persistent resources, so the
  // steps that write them are never culled.
  int32_t atlas = -1;
  const ProbeTexture3D& final_atlas = probes.atlas(probes.final_atlas());
  // Declared before the early returns, and only once probes are ready and a texture exists;
  // otherwise the caller gets -1.
  if (capture.probes_ready && final_atlas.texture) {
    atlas = graph.create_persistent("probes.atlas", final_atlas.texture,
                                    fixed_desc(steps.stage, kHalf, false, final_atlas.width, final_atlas.height));
  }
  if (!features.probes && !features.probe_capture) return atlas;
  const ProbeTexture3D& shadow_map = probes.capture_shadow();
  int32_t shadow = -1;
  if (shadow_map.texture) {
    shadow = graph.create_persistent("probes.shadow_map", shadow_map.texture,
                                     fixed_desc(steps.stage, depth, true, shadow_map.width, shadow_map.height));
  }
  // Without features.probes the shadow map is declared but not redrawn. The capture can still read
  // it, because compile() lets a persistent resource be read without a write this frame.
  if (features.probes && shadow >= 0) {
    RGPass pass;
    pass.name = "probes.shadow";
    pass.writes = {shadow};
    pass.execute = steps.shadow;
    graph.add_pass(std::move(pass));
  }
  if (!features.probe_capture) return atlas;

  // One capture frame fills either the reflection or the GI targets, so colour and depth must
  // follow the same flag.
  const bool reflection = probes.plan().reflection_capture;
  const ProbeTexture3D& colour = reflection ? probes.reflection_capture() : probes.gi_capture();
  const ProbeTexture3D& colour_depth = reflection ? probes.reflection_capture_depth() : probes.gi_capture_depth();
  const int32_t target = graph.create_persistent("probes.capture", colour.texture,
                                                 fixed_desc(steps.stage, kHalf, false, colour.width, colour.height));
  const int32_t target_depth =
      graph.create_persistent("probes.capture_depth", colour_depth.texture,
                              fixed_desc(steps.stage, depth, true, colour_depth.width, colour_depth.height));
  int32_t previous = -1;
  if (const gpu::Texture t = probes.bake_output_texture()) {
    previous = graph.create_persistent("probes.atlas.previous", t, fixed_desc(steps.stage, kHalf, false, aw, ah));
  }
  const int32_t bake = graph.create_persistent("probes.atlas.bake", probes.bake_atlas_target(),
                                               fixed_desc(steps.stage, kHalf, false, aw, ah));
  RGPass capture_pass;
  capture_pass.name = "probes.capture";
  // A handle of -1 means not declared; passing one on would make compile() report an undeclared
  // resource.
  for (int32_t h : {shadow, steps.shadow_atlas, steps.sky_atlas, previous}) {
    if (h >= 0) capture_pass.reads.push_back(h);
  }
  capture_pass.writes = {target, target_depth};
  capture_pass.execute = steps.capture;
  graph.add_pass(std::move(capture_pass));

  RGPass integrate;
  integrate.name = "probes.integrate";
  integrate.reads = {target, target_depth};
  if (steps.sky_atlas >= 0) integrate.reads.push_back(steps.sky_atlas);
  const ProbeTexture3D& equirect = probes.equirect(0);
  if (reflection && equirect.texture) {
    integrate.writes.push_back(graph.create_persistent(
        "probes.equirect", equirect.texture, fixed_desc(steps.stage, kHalf, false, equirect.width, equirect.height)));
  }
  integrate.writes.push_back(bake);
  integrate.execute = steps.integrate;
  graph.add_pass(std::move(integrate));
  // The finished atlas goes back to the caller, not the bake target, so reading it records no
  // dependency on this frame's bake.
  return atlas;
}

}  // namespace game
