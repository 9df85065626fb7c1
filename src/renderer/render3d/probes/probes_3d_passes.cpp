// The probe bake's capture and integration steps: the scene into cube faces,
// the faces into irradiance and distance tiles, a reflection probe's faces
// into an equirect mip chain packed into its atlas tile.
#include <algorithm>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/probes/probe_views_3d.h"
#include "renderer/render3d/probes/probes_3d.h"

namespace game {
namespace {

// Keeps the failure messages usable without a device, where there is no error text to ask for.
std::string device_error(const Probes3DConfig& config) {
  return config.device != nullptr ? config.device->error() : std::string("no device");
}

}  // namespace

void Probes3D::fill_gi_uniforms(float energy, EnvironmentBlock3D& block, const Vec3d& origin) const {
  // The bias is read from the first record, so an empty list has to leave before front(); without
  // a grid the block keeps the values the caller gave it.
  if (grid_.total <= 0 || gi_records_.empty()) return;
  grid_.fill_uniforms(atlas_, energy, grid_.bias_distance(gi_records_.front().bias), grid_.max_distance(), block,
                      origin);
}

// Depends on the volume's size alone. capture_pass draws with this value and integrate_pass hands
// the same one to the shader, so the captured depth is read back with the range it was written
// with.
float Probes3D::gi_far_plane() const { return gi_capture_far(bounds_.size); }

// Draws what this frame's plan asks for: one reflection probe, or a run of GI probes stacked one
// per row. Returns false without failing the bake when the textures or the work are missing; only
// a pass that cannot begin calls fail.
bool Probes3D::capture_pass(gpu::CommandBuffer* cb, ProbeCaptureDrawer& drawer) {
  const bool reflection = plan_.reflection_capture;
  const ProbeTexture3D& colour = reflection ? reflection_capture_ : gi_capture_;
  const ProbeTexture3D& depth = reflection ? reflection_capture_depth_ : gi_capture_depth_;
  if (cb == nullptr || !colour.texture || !depth.texture) return false;
  if (!reflection && !(plan_.gi_batch && plan_.probe_count > 0)) return false;
  gpu::ColorTargetInfo target;
  target.texture = colour.texture;
  target.load_op = gpu::LoadOp::Clear;
  target.store_op = gpu::StoreOp::Store;
  target.clear_color = {0.0f, 0.0f, 0.0f, 0.0f};
  gpu::DepthStencilTargetInfo d;
  d.texture = depth.texture;
  d.clear_depth = 0.0f;
  d.load_op = gpu::LoadOp::Clear;
  // Depth is stored, not discarded after the pass, because the integration samples it next to the
  // colour.
  d.store_op = gpu::StoreOp::Store;
  d.stencil_load_op = gpu::LoadOp::DontCare;
  d.stencil_store_op = gpu::StoreOp::DontCare;
  gpu::RenderPass* pass = gpu::begin_render_pass(cb, &target, 1, &d);
  if (pass == nullptr) {
    fail("the capture pass could not begin: " + device_error(config_));
    return false;
  }
  drawer.begin_capture(reflection);
  if (reflection) {
    const ReflectionProbeRecord3D& r = reflection_records_[static_cast<size_t>(plan_.reflection_index)];
    // A reflection probe fills its target alone, in row 0: six faces of 256 texels make the width
    // of 1536.
    drawer.draw_probe(pass, r.capture_position(), 0, static_cast<int32_t>(kReflectionCaptureHeight), r.capture_far());
  } else {
    const float far_plane = gi_far_plane();
    for (int32_t j = 0; j < plan_.probe_count; ++j) {
      // The row is the position in the batch, not the grid index, and integrate_gi_batch reads the
      // rows the same way. With faces of 16 texels, six fill the width of 96 and the height of
      // 1024 holds 64 rows, so a batch must not exceed 64 probes.
      drawer.draw_probe(pass, grid_.probe_position(plan_.first_probe + j), j, 16, far_plane);
    }
  }
  // The drawer is closed while the pass is still open, and writes both counts for this capture.
  drawer.end_capture(capture_draws_, culled_small_);
  gpu::end_render_pass(pass);
  return true;
}

// Must follow capture_pass with the same plan, because it reads the faces that pass drew. The bake
// advances only after the step recorded its work; a step that cannot run fails the whole bake, and
// a plan without work returns false and changes nothing.
bool Probes3D::integrate_pass(gpu::CommandBuffer* cb, const ProbeIntegrateSky& sky) {
  if (plan_.reflection_capture) {
    const ReflectionPrefilterUniforms u = build_reflection_prefilter_uniforms(sky.inputs, kReflectionCaptureWidth,
                                                                              kReflectionCaptureHeight);
    if (!prefilter_reflection(cb, u, sky)) {
      fail("a reflection probe could not be prefiltered: " + device_error(config_));
      return false;
    }
    advance_reflection();
    return true;
  }
  if (plan_.gi_batch) {
    const ProbeIntegrateUniforms u = build_probe_integrate_uniforms(sky.inputs, gi_far_plane(), grid_.max_distance(),
                                                                    kGiCaptureWidth, kGiCaptureHeight);
    if (!integrate_gi_batch(cb, u, sky)) {
      fail("the GI integration could not run: " + device_error(config_));
      return false;
    }
    advance_gi();
    return true;
  }
  return false;
}

// Draws the quad twice for each probe of the batch, once into its irradiance tile and once into
// its distance tile, all in one render pass over the bake's target atlas.
bool Probes3D::integrate_gi_batch(gpu::CommandBuffer* cb, const ProbeIntegrateUniforms& uniforms,
                                  const ProbeIntegrateSky& sky) {
  const gpu::Texture target = bake_atlas_target();
  if (state_ != ProbeBakeState::Baking || cb == nullptr || !target || !plan_.gi_batch || !integrate_ ||
      !quad_vertices_ || !quad_indices_) {
    return false;
  }
  // The slot is found by comparing handles, because the target may be either atlas and the clear
  // flag belongs to the slot.
  const int which = atlases_[0].texture == target ? 0 : 1;
  gpu::ColorTargetInfo t;
  t.texture = target;
  // The first batch into an atlas clears it and later ones load it. Clearing each time would wipe
  // the tiles written by earlier frames.
  t.load_op = atlas_cleared_[static_cast<size_t>(which)] ? gpu::LoadOp::Load : gpu::LoadOp::Clear;
  t.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
  t.store_op = gpu::StoreOp::Store;
  gpu::RenderPass* pass = gpu::begin_render_pass(cb, &t, 1, nullptr);
  if (pass == nullptr) return false;
  // Set only after the pass has begun, so a failed begin leaves the clear still to be done.
  atlas_cleared_[static_cast<size_t>(which)] = true;
  gpu::bind_graphics_pipeline(pass, integrate_);
  const gpu::BufferBinding vertices{quad_vertices_, 0};
  gpu::bind_vertex_buffers(pass, 0, &vertices, 1);
  gpu::bind_index_buffer(pass, {quad_indices_, 0}, gpu::IndexElementSize::Bits32);
  // The captures use the point sampler, so neighbouring faces and rows are not blended into each
  // other. The sky slot falls back to the configured texture and the linear sampler, so all three
  // slots are bound even without a sky.
  const gpu::TextureSamplerBinding samplers[3] = {
      {gi_capture_.texture, samplers_[0]},
      {gi_capture_depth_.texture, samplers_[0]},
      {sky.texture ? sky.texture : config_.fallback_texture, sky.sampler ? sky.sampler : samplers_[1]}};
  gpu::bind_fragment_samplers(pass, 0, samplers, 3);
  ProbeIntegrateUniforms u = uniforms;
  for (int32_t j = 0; j < plan_.probe_count; ++j) {
    // Two indices are in play: g names the probe in the grid and picks its atlas tiles, j names
    // its row in the capture. With first_probe 64 and j 3, row 3 of the capture goes into the
    // tiles of probe 67.
    const int32_t g = plan_.first_probe + j;
    for (int kind = 0; kind < 2; ++kind) {
      const ProbeTileRect r = kind == 0 ? atlas_.irradiance_tile(g) : atlas_.distance_tile(g);
      // The viewport shrinks the full quad to the tile, and the scissor keeps the draw from
      // touching neighbouring tiles.
      gpu::set_viewport(pass, {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                               static_cast<float>(r.height), 0.0f, 1.0f});
      gpu::set_scissor(pass, {r.x, r.y, r.width, r.height});
      // The header is the only part of the block that differs between draws, so it is set and
      // pushed again before each one.
      set_integrate_header(u, kind, j);
      gpu::push_fragment_uniform_data(cb, 0, u.data(), ProbeIntegrateUniforms::size());
      gpu::draw_indexed_primitives(pass, 6, 1, 0, 0, 0);
    }
  }
  gpu::end_render_pass(pass);
  return true;
}

// Draws the quad over one mip level of one equirect texture. It checks only whether the pass could
// begin; the pipeline, quad and textures must have been checked by prefilter_reflection. `source`
// must not be the target, since a texture cannot be read in the pass that writes it.
bool Probes3D::draw_equirect_level(gpu::CommandBuffer* cb, gpu::Texture target, uint32_t level, uint32_t width,
                                   uint32_t height, gpu::Texture source, const ReflectionPrefilterUniforms& uniforms,
                                   gpu::Texture sky_texture, gpu::Sampler sky_sampler) {
  gpu::ColorTargetInfo t;
  t.texture = target;
  t.mip_level = level;
  // The old contents need no load because the quad covers the whole level.
  t.load_op = gpu::LoadOp::DontCare;
  t.store_op = gpu::StoreOp::Store;
  gpu::RenderPass* pass = gpu::begin_render_pass(cb, &t, 1, nullptr);
  if (pass == nullptr) return false;
  gpu::bind_graphics_pipeline(pass, equirect_);
  const gpu::BufferBinding vertices{quad_vertices_, 0};
  gpu::bind_vertex_buffers(pass, 0, &vertices, 1);
  gpu::bind_index_buffer(pass, {quad_indices_, 0}, gpu::IndexElementSize::Bits32);
  // All four slots are bound for every draw. Level 0 is made from the capture and passes no
  // source, so the fallback texture fills the last slot.
  const gpu::TextureSamplerBinding samplers[4] = {
      {reflection_capture_.texture, samplers_[0]},
      {reflection_capture_depth_.texture, samplers_[0]},
      {sky_texture ? sky_texture : config_.fallback_texture, sky_sampler ? sky_sampler : samplers_[1]},
      {source ? source : config_.fallback_texture, samplers_[2]}};
  gpu::bind_fragment_samplers(pass, 0, samplers, 4);
  gpu::set_viewport(pass, {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f});
  gpu::push_fragment_uniform_data(cb, 0, uniforms.data(), ReflectionPrefilterUniforms::size());
  gpu::draw_indexed_primitives(pass, 6, 1, 0, 0, 0);
  gpu::end_render_pass(pass);
  return true;
}

// Turns the captured faces into level 0 of the first equirect texture, blurs that down level by
// level with the second as a spare, and has the sky's callback pack the chain into the probe's
// atlas tile. False at any point makes integrate_pass fail the bake.
bool Probes3D::prefilter_reflection(gpu::CommandBuffer* cb, const ReflectionPrefilterUniforms& uniforms,
                                    const ProbeIntegrateSky& sky) {
  const gpu::Texture target = bake_atlas_target();
  const gpu::Texture e0 = equirect_textures_[0].texture, e1 = equirect_textures_[1].texture;
  if (state_ != ProbeBakeState::Baking || cb == nullptr || !target || !plan_.reflection_capture || !equirect_ ||
      !quad_vertices_ || !quad_indices_ || !e0 || !e1) {
    return false;
  }
  // The flag is looked up by final_atlas_, so bake_atlas_target has to return that same atlas
  // during a reflection step.
  const size_t which = static_cast<size_t>(final_atlas_);
  // A pass without draws clears the atlas when no GI batch or earlier reflection probe did. Once
  // the flag is set the clear is skipped, as it would erase finished tiles.
  if (!atlas_cleared_[which]) {
    gpu::ColorTargetInfo t;
    t.texture = target;
    t.load_op = gpu::LoadOp::Clear;
    t.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
    t.store_op = gpu::StoreOp::Store;
    gpu::RenderPass* pass = gpu::begin_render_pass(cb, &t, 1, nullptr);
    if (pass == nullptr) return false;
    gpu::end_render_pass(pass);
    atlas_cleared_[which] = true;
  }
  ReflectionPrefilterUniforms u = uniforms;
  set_prefilter_header(u, 0.0f, 0.0f);
  if (!draw_equirect_level(cb, e0, 0, kEquirectWidth, kEquirectHeight, {}, u, sky.texture, sky.sampler)) {
    return false;
  }
  // Each level halves the size down to 1: level 1 is 512 x 256, level 9 is 2 x 1, and level 10 is
  // 1 x 1 because 512 >> 10 gives 0 and is raised to 1.
  for (uint32_t i = 1; mip_rendering_supported_ && i < kEquirectLevels; ++i) {
    const uint32_t w = std::max(kEquirectWidth >> i, 1u), h = std::max(kEquirectHeight >> i, 1u);
    // Two passes a level: a horizontal blur from the level above into the
    // spare texture, then back at the same level.
    set_prefilter_header(u, 1.0f, static_cast<float>(i - 1));
    if (!draw_equirect_level(cb, e1, i, w, h, e0, u, sky.texture, sky.sampler)) {
      // A failure at level 1, the first draw into a mip, is taken as a backend without mip
      // rendering. Past that level mips have already worked, so a failure is a real error and ends
      // the step.
      if (i > 1) return false;
      mip_rendering_supported_ = false;
      if (!mip_warning_logged_) {
        mip_warning_logged_ = true;
        JsonLine line = JsonLine::in_order();
        line.str("code", "render3d.probes.reflection_mips")
            .str("message",
                 "this GPU backend cannot render into a texture's mip levels: the reflection probes are prefiltered "
                 "from their capture's level 0 only (rough reflections are noisier)")
            .str("fix",
                 "none needed on the web tier (WebGL2 via tgpu gles3); elsewhere report it (every native backend "
                 "renders into mips)");
        platform::log_warning("%s", line.build().c_str());
      }
      // Level 0 is complete by now and is enough to go on with. The support flag stays false, so
      // later probes skip this loop without trying again.
      break;
    }
    set_prefilter_header(u, 1.0f, static_cast<float>(i));
    if (!draw_equirect_level(cb, e0, i, w, h, e1, u, sky.texture, sky.sampler)) return false;
  }
  const ProbeTileRect tile = atlas_.reflection_tile(plan_.reflection_index);
  // Without the callback nothing can reach the atlas, so the step counts as failed.
  if (!sky.prefilter_into_atlas) return false;
  // The level count passed on must match what was drawn: 11 with mips, or 1 when only level 0 has
  // contents.
  return sky.prefilter_into_atlas(cb, e0, static_cast<int32_t>(kEquirectWidth), static_cast<int32_t>(kEquirectHeight),
                                  mip_rendering_supported_ ? static_cast<int32_t>(kEquirectLevels) : 1, target, tile.x,
                                  tile.y);
}

}  // namespace game
