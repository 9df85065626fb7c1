// The colour pass "scene3d": the sorted walk of the frame's draw list and
// the recording of one mesh draw.
#include <algorithm>
#include <cstring>

#include "assets/texture.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/device/gpu_tiers.h"
#include "renderer/render3d/draw_batch_3d.h"
#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/meshes/mesh_geometry_3d.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/pipelines/shader_features_3d.h"

namespace game {
namespace {

constexpr uint32_t kForwardEnvironmentBytes = 7184;
constexpr uint32_t kSkyBlockBytes = 320;

uint64_t pipeline_id(gpu::GraphicsPipeline p) { return (uint64_t{p.generation} << 32) | p.index; }

uint32_t pipeline_index_of(const DrawRecord3D& r) {
  const uint32_t cull = r.cull < 3 ? r.cull : 2;
  if (r.alpha_class != 2) return cull;
  return 3 + 3 * (r.blend_mode < 4 ? r.blend_mode : 3) + cull;
}

}  // namespace

void Render3D::bind_draw_samplers(gpu::RenderPass* pass, const gpu::TextureSamplerBinding* bindings, uint32_t count) {
  // Draws sorted by texture share their samplers: each new set of bindings
  // costs the device a descriptor set, so an unchanged one is not rebound.
  bool same = bound_sampler_count_ == count;
  for (uint32_t i = 0; same && i < count; ++i) {
    same = bound_samplers_[i].texture == bindings[i].texture && bound_samplers_[i].sampler == bindings[i].sampler;
  }
  if (same) return;
  gpu::bind_fragment_samplers(pass, 0, bindings, count);
  for (uint32_t i = 0; i < count; ++i) bound_samplers_[i] = bindings[i];
  bound_sampler_count_ = count;
}

uint32_t Render3D::draw_features(const DrawRecord3D& r, bool cluster_lit) const {
  if (all_shader_features_) return kShaderAllFeatures;
  const double lo[3] = {r.world_bounds[0] - frame_env_.origin.x, r.world_bounds[1] - frame_env_.origin.y,
                        r.world_bounds[2] - frame_env_.origin.z};
  // A draw only a clustered decal sends to the clustered shaders takes its
  // lights from the forward rows, as a forward draw does: they hold every
  // light that reaches it.
  uint32_t f = cluster_lit ? clustered_draw_shader_features(pass_features_, frame_env_.block, r, lo, r.world_bounds + 3,
                                                            lamps_need_clusters(r), decals_clustered_)
                          : draw_shader_features(pass_features_, frame_env_.block, r, lo, r.world_bounds + 3, false);
  // The forward slots copy clustered decals too: a forward draw no decal
  // reaches needs none of them.
  if (!cluster_lit && decals_clustered_ && !decal_reaches(r)) f &= ~kShaderDecals;
  return f;
}

bool Render3D::draw_takes_clusters_now(const DrawRecord3D& r) const {
  return clusters_.pass_ran && !probe_capture_.capturing && draw_takes_clusters(r);
}

bool Render3D::joins_mesh_batch(const DrawRecord3D& first, const DrawRecord3D& next) const {
  if (!draws_batch_together(first, next)) return false;
  // The lights and decals that reach each draw pick its pipeline.
  const bool clustered = draw_takes_clusters_now(first);
  return clustered == draw_takes_clusters_now(next) && draw_features(first, clustered) == draw_features(next, clustered);
}

void Render3D::draw_mesh_list(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D& r,
                              gpu::GraphicsPipeline& current) {
  const DrawRecord3D* one = &r;
  draw_mesh_records(pass, cb, &one, 1, current);
}

void Render3D::draw_mesh_records(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D* const* records,
                                 uint32_t count, gpu::GraphicsPipeline& current) {
  if (count == 0) return;
  const DrawRecord3D& r = *records[0];
  const GpuMesh3D* mesh = r.kind == 1 ? &quad_ : find_mesh(static_cast<int>(r.mesh_id));
  if (mesh == nullptr || !mesh->vertex_buffer || !mesh->index_buffer || mesh->index_count == 0) return;
  const bool skinned = r.palette_index >= 0 && mesh->skin_buffer;
  const bool instanced = r.instance_range >= 0;
  const bool terrain = r.terrain_vertex_record >= 0;
  const bool pbr = r.pbr != 0;
  const bool capturing = probe_capture_.capturing;
  bool clustered = draw_takes_clusters_now(r);
  const uint32_t index = pipeline_index_of(r);
  // A layered terrain's kind carries its layers and paths, a water
  // surface's its ripple path, as their warm-ups' did.
  const uint32_t kind = with_water_features(
      with_terrain_features(
          kind_shader_features(frame_env_.shader_features, r.fragment0.at(112) != 0.0f, r.fragment0.at(64) >= 1.0f),
          terrain, r.terrain_layers),
      r.water_surface);
  gpu::GraphicsPipeline pipeline =
      capturing ? (skinned || instanced || terrain ? gpu::GraphicsPipeline{} : capture_pipeline(index, pbr))
                : draw_pipeline(index, pbr, skinned, r.surface_shader, clustered, instanced, terrain,
                                draw_features(r, clustered), kind);
  if (!pipeline && clustered) {
    // The forward features of the draws may differ where the clustered ones
    // did not: each draw picks its own.
    if (count > 1) {
      for (uint32_t i = 0; i < count; ++i) draw_mesh_records(pass, cb, records + i, 1, current);
      return;
    }
    pipeline = draw_pipeline(index, pbr, skinned, r.surface_shader, false, instanced, terrain, draw_features(r, false),
                             kind);
    if (pipeline) {
      clustered = false;
      report_cluster_shader_unavailable(r.surface_shader, pbr);
    }
  }
  if (!pipeline) return;
  if (clustered) clusters_.clustered_draws += count;
  if (pipeline != current) {
    gpu::bind_graphics_pipeline(pass, pipeline);
    current = pipeline;
    if (clustered) {
      // The decal slot holds the cluster lists when decals are not clustered.
      const LightClusters3D& c = clusters_;
      const gpu::Buffer buffers[3] = {c.light_buffer, c.cluster_list_buffer,
                                      decal_buffer_ ? decal_buffer_ : c.cluster_list_buffer};
      gpu::bind_fragment_storage_buffers(pass, 0, buffers, 3);
    }
  }
  // The rows of every draw of an instanced draw, one after the other.
  const auto push_rows = [&]<typename Block>(uint32_t slot, Block DrawRecord3D::*block) {
    constexpr uint32_t bytes = Block::size();
    if (count == 1) {
      gpu::push_vertex_uniform_data(cb, slot, (r.*block).data(), bytes);
      return;
    }
    batch_rows_.resize(static_cast<size_t>(count) * bytes);
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(batch_rows_.data() + static_cast<size_t>(i) * bytes, (records[i]->*block).data(), bytes);
    }
    gpu::push_vertex_uniform_data(cb, slot, batch_rows_.data(), count * bytes);
  };
  const bool motion = motion_this_frame_ && motion_pipelines_.count(pipeline_id(pipeline)) != 0;
  // The instanced motion variant reads its previous-frame block at slot 3.
  if (motion && instanced) gpu::push_vertex_uniform_data(cb, 3, r.motion.f.data(), 96);
  else if (motion && count > 1) push_rows(2, &DrawRecord3D::motion);
  else if (motion) push_motion_uniforms(cb, r, skinned);
  const IndexRange3D range = bind_mesh_geometry(pass, *mesh, r.lod_level);
  if (instanced) bind_instanced_colour(pass, cb, r, mesh->vertex_buffer);
  if (skinned) {
    const gpu::BufferBinding skin{mesh->skin_buffer, 0};
    gpu::bind_vertex_buffers(pass, 1, &skin, 1);
    push_palette_block(cb, r.palette_index);
    ++counters_.skin_draws;
  }
  if (r.surface_params_index >= 0) push_hook_block(cb, r.surface_params_index);

  const gpu::Texture white = setup_.white_texture;
  const auto tex = [white](const Texture* t) { return t != nullptr && t->texture ? t->texture : white; };
  const gpu::Sampler own = get_sampler(r.nearest ? 1 : 0, r.clamp ? 1 : 0);
  const gpu::Sampler nearest_clamp = get_sampler(1, 1);
  const gpu::Sampler linear_clamp = get_sampler(0, 1);
  const gpu::TextureSamplerBinding shadow{
      capturing ? probe_capture_.shadow_texture
                : (shadow_counters_.directional_ran ? shadow_map_ : shadow_placeholder_),
      compare_sampler_};
  const gpu::TextureSamplerBinding probe_atlas = probe_texture_binding();
  const gpu::TextureSamplerBinding atlas{shadow_counters_.positional_ran ? shadow_atlas_ : shadow_placeholder_,
                                        compare_sampler_};
  const gpu::TextureSamplerBinding fog = fog_texture_binding();
  // A capture draws another view: the frame's occlusion does not match its pixels.
  const gpu::TextureSamplerBinding occlusion{ssfx_result_ && !capturing ? ssfx_result_ : white, nearest_clamp};
  const gpu::TextureSamplerBinding reflection{ssr_result_ && !capturing ? ssr_result_ : white, nearest_clamp};
  if (pbr) {
    const gpu::TextureSamplerBinding sky{sky_.radiance_texture(),
                                         sky_.linear_clamp_sampler() ? sky_.linear_clamp_sampler() : linear_clamp};
    const gpu::TextureSamplerBinding b[13] = {
        {tex(r.albedo_texture), own},  shadow, {tex(r.normal_texture), own}, {tex(r.metallic_roughness_texture), own},
        {tex(r.emission_texture), own}, {tex(r.occlusion_texture), own}, sky, atlas,
        occlusion,                      fog,    reflection,                   probe_atlas,
        decal_atlas_binding()};
    // A probe capture draws a terrain's proxy meshes with the plain capture
    // pipeline, which reads the standard samplers: the layer arrays would sit
    // in slots it samples as other texture types.
    if (r.terrain_layers != nullptr && !capturing) {
      // The lowest tier allows 15 fragment samplers; a missing tier object counts as above it.
      const bool sixteenth = setup_.tiers == nullptr || setup_.tiers->tier() > 0;
      if (!TerrainRenderer3D::bind_terrain_layers(pass, cb, r, b, own, linear_clamp, white, sixteenth)) return;
      bound_sampler_count_ = 0;
      counters_.terrain_layers_drawn += r.terrain_part_after_first == 0 ? 1 : 0;
    } else if (!water_.draw_item(pass, cb, r, b)) {
      bind_draw_samplers(pass, b, 13);
      gpu::push_fragment_uniform_data(cb, 2, r.fragment2.f.data(), 192);
    }
  } else {
    const gpu::TextureSamplerBinding b[8] = {{tex(r.albedo_texture), own}, shadow, {tex(r.normal_texture), own},
                                             atlas, occlusion, fog, probe_atlas,
                                             decal_atlas_binding()};
    bind_draw_samplers(pass, b, 8);
  }
  if (terrain) {
    terrain_.bind_piece(pass, cb, r.terrain_vertex_record, static_cast<const TerrainGpu3D*>(r.terrain_vertex_textures),
                        nearest_clamp, linear_clamp);
  }
  push_rows(0, &DrawRecord3D::vertex0);
  push_rows(1, &DrawRecord3D::vertex1);
  // Neighbouring draws of one material push the same block: left as it is,
  // the stage's uniforms are not bound (and copied by the driver) again.
  if (!fragment0_held_ || std::memcmp(held_fragment0_.f.data(), r.fragment0.f.data(), sizeof(r.fragment0.f)) != 0) {
    gpu::push_fragment_uniform_data(cb, 0, r.fragment0.f.data(), 144);
    held_fragment0_ = r.fragment0;
    fragment0_held_ = true;
  }
  if (count == 1) {
    draw_indexed(pass, r.instance_range, range.count, range.first, 0);
  } else {
    gpu::draw_indexed_primitives(pass, range.count, count, range.first, 0, 0);
    ++counters_.instanced_calls;
    counters_.instanced_draws += count;
  }
  // Counted as the draws it stands for, one call each, so the stats read
  // as they do when every draw is its own call (and a terrain block drawn
  // in parts as its one call).
  if (r.terrain_part_after_first == 0) counters_.draw_calls += count;
  if (instanced) count_instanced_draw(r.instance_range, false);
  for (uint32_t i = 0; i < count; ++i) count_colour_draw(*records[i], *mesh);
}

void Render3D::count_colour_draw(const DrawRecord3D& r, const GpuMesh3D& mesh) {
  if (r.terrain_part_after_first != 0) return;
  const bool instanced = r.instance_range >= 0;
  // A block's first part stands for the block's triangles: its parts share one mesh.
  const uint64_t copies = instanced ? multimesh_instance_count(r.instance_range)
                          : r.terrain_block_parts != 0 ? r.terrain_block_parts
                                                       : 1;
  if (r.kind == 0) count_lod_draw(mesh, r.lod_level, copies);
  ++counters_.drawn;
  if (r.alpha_class == 2) {
    ++counters_.transparent;
    ++counters_.blend[r.blend_mode < 4 ? r.blend_mode : 3];
  } else if (r.alpha_class == 1) {
    ++counters_.alpha_test;
  } else {
    ++counters_.opaque;
  }
  counters_.swaying += r.swaying;
  counters_.uv_animated += r.uv_animated;
  counters_.normal_mapped += r.normal_texture != nullptr ? 1 : 0;
  counters_.specular += r.specular;
  counters_.wet += r.wet;
  counters_.vertex_colored += r.vertex_colored;
  counters_.fog_disabled += r.fog_disabled;
  counters_.thin_occluders += r.thin_occluder;
  if (r.pbr != 0) {
    ++counters_.pbr_drawn;
    counters_.pbr_emissive += r.emissive;
    counters_.pbr_metallic_roughness_textured += r.metallic_roughness_texture != nullptr ? 1 : 0;
    counters_.pbr_emission_textured += r.emission_texture != nullptr ? 1 : 0;
    counters_.pbr_ao_textured += r.occlusion_texture != nullptr ? 1 : 0;
    counters_.pbr_backlit += r.backlit;
    if (r.surface_shader != 0 && r.water_surface == nullptr && r.terrain_layers == nullptr) {
      ++counters_.surface_shader_drawn;
    }
  }
}

bool Render3D::scene3d_pass(gpu::CommandBuffer* cb, gpu::Texture scene_target, uint32_t width, uint32_t height) {
  if (cb == nullptr || !scene_target || !scene_depth_target() || !scene_open_) return false;
  EnvironmentBlock3D block = frame_env_.block;
  // A shadow pass that did not run leaves its map unset: the shaders see no cascade or slot.
  if (!shadow_counters_.directional_ran) block.set(8, 0.0f);
  if (!shadow_counters_.positional_ran) block.set(1312, 0.0f);
  // The occlusion result: the draws that receive it read r (ambient
  // occlusion) and g (the sun's contact shadow) at their pixel.
  ssfx_result_ = occlusion_module_ != nullptr ? occlusion_module_->result_texture() : gpu::Texture{};
  block.set(kSsfxRowOffset3D, ssfx_result_ ? 1.0f : 0.0f);
  block.set(kSsfxRowOffset3D + 4, ssfx_result_ ? ssfx_environment_.light_affect : 0.0f);
  block.set(kSsfxRowOffset3D + 8, ssfx_result_ ? ssfx_environment_.ao_channel_affect : 0.0f);
  block.set(kSsfxRowOffset3D + 16, 1.0f / static_cast<float>(std::max(width, 1u)));
  block.set(kSsfxRowOffset3D + 20, 1.0f / static_cast<float>(std::max(height, 1u)));
  // The reflection result: the PBR draws that receive the screen-space
  // effects blend it over their environment specular.
  ssr_result_ = reflection_module().result_texture();
  block.set(kSsfxRowOffset3D + 12, ssr_result_ ? 1.0f : 0.0f);
  fill_probe_uniforms(block, frame_env_.origin);
  // The fog in front of every pixel; zero rows mean none this frame.
  fog_scene_texture_ = fog_.result_texture();
  if (fog_scene_texture_) {
    const FogSamplingUniforms& fs = fog_.sampling_uniforms();
    for (uint32_t i = 0; i < kFogSamplingBytes; i += 4) block.set(kFogSamplingOffset3D + i, fs.at(i));
  }
  // The clustered shaders read the cluster rows behind the forward block.
  const uint32_t block_bytes = clusters_.pass_ran ? kEnvironmentBlockBytes3D : kForwardEnvironmentBytes;
  // What the frame's draws can use, from the block as the shaders read it.
  pass_features_ = with_device_probe_lookup(frame_shader_features(block, clusters_.pass_ran));
  gpu::push_fragment_uniform_data(cb, 1, block.f.data(), block_bytes);
  // Split around the water: the water pass draws the rest over the copy.
  const bool split = water_module_ == nullptr && water_.split_on();
  if (split) water_.keep_scene_uniforms(block.f.data(), block_bytes);
  if (frame_env_.shading_model == 1) {
    gpu::push_fragment_uniform_data(cb, 3, sky_.environment_block().data(), kSkyBlockBytes);
  }
  sky_.set_fog(fog_texture_binding(), static_cast<bool>(fog_scene_texture_), fog_.environment().sky_affect);
  particles_.set_fog(fog_texture_binding(), fog_scene_texture_ ? &fog_.sampling_uniforms() : nullptr);

  // Under MSAA colour and motion resolve into the single-sampled targets in
  // the pass; the multisampled depth is never resolved.
  gpu::ColorTargetInfo color[2];
  color[0].texture = msaa_on_ ? msaa_color_ : scene_target;
  color[0].load_op = gpu::LoadOp::Clear;
  color[0].store_op = msaa_on_ ? gpu::StoreOp::Resolve : gpu::StoreOp::Store;
  if (msaa_on_) color[0].resolve_texture = scene_target;
  const Color& bg = frame_env_.background;
  color[0].clear_color = {bg.r, bg.g, bg.b, 1.0f};
  const bool motion = motion_this_frame_ && (!msaa_on_ || msaa_motion_);
  if (motion) {
    color[1].texture = msaa_on_ ? msaa_motion_ : motion_texture_;
    color[1].load_op = gpu::LoadOp::Clear;
    color[1].store_op = msaa_on_ ? gpu::StoreOp::Resolve : gpu::StoreOp::Store;
    if (msaa_on_) color[1].resolve_texture = motion_texture_;
  }
  gpu::DepthStencilTargetInfo depth;
  depth.texture = msaa_on_ ? msaa_depth_ : depth_texture_;
  depth.clear_depth = 0.0f;  // reversed depth: far is 0
  depth.load_op = gpu::LoadOp::Clear;
  depth.store_op = split || (keep_depth_ && !msaa_on_) ? gpu::StoreOp::Store : gpu::StoreOp::DontCare;
  depth.cycle = true;
  gpu::RenderPass* pass = gpu::begin_render_pass(cb, color, motion ? 2 : 1, &depth);
  if (pass == nullptr) {
    platform::log_error("[render3d] BeginGPURenderPass (scene3d): %s",
                        setup_.device != nullptr ? setup_.device->error().c_str() : "no device");
    return false;
  }
  scene_pass_ran_ = true;
  gpu::set_viewport(pass, {viewport_[0], viewport_[1], viewport_[2] > 0.0f ? viewport_[2] : static_cast<float>(width),
                           viewport_[3] > 0.0f ? viewport_[3] : static_cast<float>(height), 0.0f, 1.0f});

  sort_draw_order(draws_, draw_order_);
  gpu::GraphicsPipeline current{};
  forget_bound_draw_state();
  // The sky goes behind the opaque draws and under the first transparent one.
  bool sky_drawn = false;
  const auto draw_sky = [&] {
    sky_drawn = true;
    sky_.draw_background(pass, cb);
    current = {};
    forget_bound_draw_state();
  };
  // The particle and trail draws go among the blended meshes, back to front.
  particles_.build_draw_list(draws_, draw_order_, merged_order_);
  water_.set_split_index(merged_order_.size());
  for (size_t i = 0; i < merged_order_.size(); ++i) {
    const MergedDraw3D& entry = merged_order_[i];
    const bool blended = entry.is_particle || draws_[entry.index].alpha_class == 2;
    if (split && blended) {
      water_.set_split_index(i);
      break;
    }
    if (!sky_drawn && blended) draw_sky();
    if (entry.is_particle) {
      particles_.draw(pass, cb, entry.index, current);
      forget_bound_draw_state();
    } else if (!split || draws_[entry.index].water_surface == nullptr) {
      // The neighbours that differ only in their rows join this draw.
      const DrawRecord3D& first = draws_[entry.index];
      batch_records_.assign(1, &first);
      while (mesh_batching_ && batch_records_.size() < kMeshBatchDraws3D && i + 1 < merged_order_.size() &&
             !merged_order_[i + 1].is_particle && joins_mesh_batch(first, draws_[merged_order_[i + 1].index])) {
        batch_records_.push_back(&draws_[merged_order_[++i].index]);
      }
      draw_mesh_records(pass, cb, batch_records_.data(), static_cast<uint32_t>(batch_records_.size()), current);
    }
  }
  if (!sky_drawn) draw_sky();

  // With the split the water pass draws the lines and ends the colour pass.
  if (lines_uploaded_ && !split) {
    draw_debug_lines(pass, cb, 1);
    draw_debug_lines(pass, cb, 0);
  }
  gpu::end_render_pass(pass);
  if (!split) finish_scene_pass();
  return true;
}

}  // namespace game
