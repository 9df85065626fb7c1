// The depth and normal-roughness prepass of the screen-space effects: the
// frame's switches, the marking of the draws that receive the effects, the
// occlusion and reflection modules' frame set-up, the pass and its pipelines.
#include <algorithm>

#include "assets/texture.h"
#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/meshes/mesh_geometry_3d.h"
#include "renderer/render3d/meshes/mesh_vertex_input_3d.h"
#include "renderer/render3d/effects/prepass_draw_uniforms.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/water/water_waves_3d.h"

namespace game {
namespace {

// Draws the frame's opaque and alpha-tested meshes into a depth and a normal-roughness target,
// which the occlusion and reflection modules read. choose_screen_effects settles which effects
// run, and the later steps depend on that choice. prepare_occlusion_frame must precede
// prepare_reflection_frame, which takes its working size and targets from the occlusion module,
// and a failure in the first switches the effects off for the rest. prepass() then records the
// pass and hands its result to the occlusion module. prepass_pipeline finds or starts building the
// pipeline for each draw; a draw without one is left out.
constexpr uint32_t kPrepassPlainSlot = 9;
constexpr uint32_t kPrepassFrameParamsBytes = 144;

// The flag is shared by all callers, so only the first missing shader is logged in a process,
// whatever name later calls pass.
void log_ssfx_unavailable(const char* what) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.ssfx.unavailable")
      .str("what", what)
      .str("message",
           "the screen-space occlusion's prepass shader could not be loaded: the 3D world is drawn without the AO / "
           "contact shadow")
      .str("fix", "rebuild the engine so build/shaders holds prepass3d.frag (CMakeLists.txt compile_hlsl_shader)");
  platform::log_error("%s", line.build().c_str());
}

}  // namespace

// Either pointer may be null, and the methods here test for that. The choice is cleared because it
// was made with the previous modules; effects stay off until choose_screen_effects runs again.
void Render3D::set_screen_effect_modules(OcclusionModule3D* occlusion, ReflectionModule3D* reflection) {
  occlusion_module_ = occlusion;
  reflection_module_ = reflection;
  screen_effects_ = {};
}

void Render3D::choose_screen_effects(const EnvironmentSettings& environment) {
  screen_effects_ = {};
  ssfx_environment_ = environment.ssao;
  ssfx_contact_ = environment.contact_shadow;
  // The reflection module is asked first because the occlusion module takes the answer into
  // account when it chooses the tier for both.
  const bool reflection_wanted = reflection_module_ != nullptr && reflection_module_->choose_tier(environment);
  if (occlusion_module_ != nullptr) {
    screen_effects_ = occlusion_module_->choose_tier(environment, frame_env_.has_directional != 0, reflection_wanted);
  }
  // The reflection needs the prepass targets. If the occlusion module is absent or grants no
  // reflection, the reflection module is told to drop the tier it has just chosen.
  if (reflection_wanted && screen_effects_.reflection == 0) reflection_module_->drop_without_prepass();
}

void Render3D::mark_draw_for_screen_effects(DrawRecord3D& record) const {
  // This is the same filter that prepass() applies to its draws, so keep the two in step: a marked
  // draw missing from the prepass would look up effects computed for the surface behind it. It
  // also needs choose_screen_effects to have run.
  const bool receives = screen_effects_.any() && record.kind == 0 && record.alpha_class != 2;
  record.fragment0.set(132, receives ? 1.0f : 0.0f);
}

// Both effect set-ups take their projection from here, so occlusion and reflection interpret the
// same depth in the same way.
Mat4d Render3D::effect_projection() const {
  // Reversed depth in [0, 1], no y flip, and this frame's TAA jitter (zero
  // without TAA): the projection the prepass drew with.
  return jitter_matrix(Mat4d::clip_correction(false, true, true) * frame_env_.camera.projection, jitter_.first,
                       jitter_.second);
}

// Returns true only when the module has accepted the frame's resources. The draws must already be
// recorded, because the thin-occluder switch is derived from them.
bool Render3D::prepare_occlusion_frame(uint32_t width, uint32_t height) {
  if (occlusion_module_ == nullptr) return false;
  if (!core_ready_ || !screen_effects_.any() || width == 0 || height == 0) {
    occlusion_module_->declare_resources(0, 0, {}, SsfxUniforms{});
    return false;
  }
  SsfxUniformInputs in;
  const std::array<float, 4>& v = viewport_;
  in.viewport_x = v[0];
  in.viewport_y = v[1];
  // A viewport extent of zero or less stands for the whole render size: with a stored width of 0
  // and a 1280 pixel target the width becomes 1280.
  in.viewport_width = v[2] > 0.0f ? v[2] : static_cast<float>(width);
  in.viewport_height = v[3] > 0.0f ? v[3] : static_cast<float>(height);
  in.render_width = width;
  in.render_height = height;
  in.projection = effect_projection();
  in.ao_radius = ssfx_environment_.radius;
  in.ao_intensity = ssfx_environment_.intensity;
  in.ao_power = ssfx_environment_.power;
  in.ao_sharpness = ssfx_environment_.sharpness;
  in.settings = setup_.settings.ssao;
  in.contact_length = ssfx_contact_.length;
  in.contact_thickness = ssfx_contact_.thickness;
  in.sun_present = frame_env_.has_directional != 0;
  if (in.sun_present) {
    // The direction is read only when a directional light exists, and is turned into view space
    // with the frame's camera.
    const std::array<float, 4>& sun = frame_env_.draw_template[2];
    in.sun_view_direction = to_view_space(frame_env_.camera.camera, Vec3d{sun[0], sun[1], sun[2]});
  }
  const bool taa = aa_settings_.use_taa && motion_wanted_;
  // The index has already moved past this frame's jitter.
  in.noise_seed = taa && taa_frame_index_ != 0 ? static_cast<uint32_t>((taa_frame_index_ - 1) & 63) : 0;
  in.ao_active = screen_effects_.occlusion != 0;
  SsfxUniforms parameters = make_ssfx_uniforms(in);
  parameters.taa_active = taa ? 1.0f : 0.0f;
  parameters.contact_steps = reduce_contact_steps(cpu_effects_, parameters.contact_steps);
  bool thin = false;
  // One qualifying draw is enough. Draws that the prepass skips do not count, since they leave
  // nothing in its targets.
  for (const DrawRecord3D& r : draws_) thin = thin || (r.kind == 0 && r.alpha_class != 2 && r.thin_occluder != 0);
  set_thin_occluder_uniforms(parameters, thin);
  if (!occlusion_module_->declare_resources(width, height, viewport_, parameters)) {
    // Clearing the choice makes prepass() and prepare_reflection_frame leave early, so neither
    // works with targets that were not set up.
    screen_effects_ = {};
    return false;
  }
  return true;
}

// Call this after prepare_occlusion_frame: the working size and both prepass textures come from
// the occlusion module, and a failure there has already cleared the reflection choice tested here.
bool Render3D::prepare_reflection_frame(uint32_t width, uint32_t height) {
  if (reflection_module_ == nullptr) return false;
  if (!core_ready_ || screen_effects_.reflection == 0 || width == 0 || height == 0 || occlusion_module_ == nullptr) {
    // Zero sizes release what the reflection keeps for the frame.
    reflection_module_->drop_without_prepass();
    reflection_module_->prepare_frame(ReflectionFrameInputs3D{});
    return false;
  }
  ReflectionFrameInputs3D in;
  in.render_width = width;
  in.render_height = height;
  in.viewport = viewport_;
  const std::array<uint32_t, 2> work = occlusion_module_->effect_resolution();
  in.work_width = work[0];
  in.work_height = work[1];
  in.prepass_depth = occlusion_module_->prepass_depth();
  in.prepass_normal_roughness = occlusion_module_->prepass_normal_roughness();
  in.projection = effect_projection();
  // World space on both sides: the reprojection takes the camera's motion
  // between two frames into last frame's picture.
  in.camera = frame_env_.camera.camera;
  // The view matrix is the inverse of the camera's transform. Unlike in.projection, this product
  // is not given the frame's jitter.
  in.view_projection = make_view_projection(frame_env_.camera.projection, in.camera.affine_inverse());
  return reflection_module_->prepare_frame(in);
}

// Wherever an occlusion module exists, it receives the result on each way out. On an early exit
// the result still has its defaults; ran is set only after the pass has ended.
PrepassResult3D Render3D::prepass(gpu::CommandBuffer* cb) {
  PrepassResult3D result;
  const gpu::Texture depth = occlusion_module_ != nullptr ? occlusion_module_->prepass_depth() : gpu::Texture{};
  const gpu::Texture normals =
      occlusion_module_ != nullptr ? occlusion_module_->prepass_normal_roughness() : gpu::Texture{};
  // A null module leaves both handles empty and is caught here, so the code below can use
  // occlusion_module_ without another test.
  if (cb == nullptr || !screen_effects_.any() || !depth || !normals) {
    if (occlusion_module_ != nullptr) occlusion_module_->set_frame_inputs(result);
    return result;
  }
  gpu::ColorTargetInfo color;
  color.texture = normals;
  color.load_op = gpu::LoadOp::Clear;
  color.store_op = gpu::StoreOp::Store;
  color.clear_color = {0.5f, 0.5f, 1.0f, 1.0f};
  color.cycle = true;
  gpu::DepthStencilTargetInfo target;
  target.texture = depth;
  target.clear_depth = 0.0f;  // reversed depth: far is 0
  target.load_op = gpu::LoadOp::Clear;
  target.store_op = gpu::StoreOp::Store;
  target.stencil_load_op = gpu::LoadOp::DontCare;
  target.stencil_store_op = gpu::StoreOp::DontCare;
  target.cycle = true;
  gpu::RenderPass* pass = gpu::begin_render_pass(cb, &color, 1, &target);
  if (pass == nullptr) {
    platform::log_error("[render3d] BeginGPURenderPass (prepass3d): %s",
                        setup_.device != nullptr ? setup_.device->error().c_str() : "no device");
    occlusion_module_->set_frame_inputs(result);
    return result;
  }
  uint32_t tw = 1, th = 1;
  // The target's size replaces a viewport extent that is zero or negative, by the same rule as in
  // prepare_occlusion_frame.
  setup_.device->texture_size(normals, &tw, &th);
  const float w = static_cast<float>(tw), h = static_cast<float>(th);
  gpu::set_viewport(pass, {viewport_[0], viewport_[1], viewport_[2] > 0.0f ? viewport_[2] : w,
                           viewport_[3] > 0.0f ? viewport_[3] : h, 0.0f, 1.0f});

  // The decal variant needs clustered decals and the cluster pass's lists.
  bool decal = clusters_.pass_ran && prepass_decals_for_frame();
  // This block serves the whole pass and sits in slot 1; slot 0 is rewritten for each draw.
  if (decal) gpu::push_fragment_uniform_data(cb, 1, prepass_frame_params_.data(), kPrepassFrameParamsBytes);

  sort_draw_order(draws_, draw_order_);
  gpu::GraphicsPipeline current{};
  const gpu::Texture white = setup_.white_texture;
  const auto tex = [white](const Texture* t) { return t != nullptr && t->texture ? t->texture : white; };
  for (uint32_t i : draw_order_) {
    const DrawRecord3D& r = draws_[i];
    if (r.kind != 0 || r.alpha_class == 2) continue;
    const GpuMesh3D* mesh = find_mesh(static_cast<int>(r.mesh_id));
    if (mesh == nullptr || !mesh->vertex_buffer || !mesh->index_buffer || mesh->index_count == 0) continue;
    const bool instanced = r.instance_range >= 0;
    // Instancing takes precedence over skinning. A draw with a palette but no skin buffer on its
    // mesh is drawn as a static mesh.
    const bool skinned = !instanced && r.palette_index >= 0 && mesh->skin_buffer;
    const uint16_t shader = r.surface_params_index >= 0 ? r.surface_shader : 0;
    const bool terrain = r.terrain_vertex_record >= 0;
    // Values above 2 are treated as 2, no culling, because prepass_pipeline refuses them and the
    // draw would be lost.
    const uint32_t cull = std::min<uint32_t>(r.cull, 2);
    bool decal_draw = decal && decal_reaches(r);
    gpu::GraphicsPipeline pipeline = prepass_pipeline(cull, skinned, instanced, shader, decal_draw, terrain, false);
    // The draw is retried without decals. If that works, decals are off for the remaining draws of
    // this pass as well, and the warning is given once. If the plain pipeline is not available
    // either, the decal switch stays on and only this draw is skipped.
    if (!pipeline && decal_draw) {
      pipeline = prepass_pipeline(cull, skinned, instanced, shader, false, terrain, false);
      if (pipeline) {
        decal = decal_draw = false;
        if (!prepass_decals_reported_) {
          prepass_decals_reported_ = true;
          JsonLine line = JsonLine::in_order();
          line.str("code", "render3d.decals.prepass_unavailable")
              .str("shader", "prepass3d.clustered.frag")
              .str("message",
                   "the prepass's decal variant could not be loaded: the AO and the screen-space reflection do not "
                   "see the decals' normal / roughness")
              .str("fix", "rebuild the engine (CMakeLists.txt builds prepass3d.clustered.frag for the standard tier)");
          platform::log_warning("%s", line.build().c_str());
        }
      }
    }
    if (!pipeline) continue;
    // Consecutive draws with the same pipeline skip the bind.
    if (pipeline != current) {
      gpu::bind_graphics_pipeline(pass, pipeline);
      current = pipeline;
      if (decal_draw) {
        const gpu::Buffer buffers[2] = {clusters_.cluster_list_buffer, decal_buffer_};
        gpu::bind_fragment_storage_buffers(pass, 0, buffers, 2);
      }
    }
    const IndexRange3D range = bind_mesh_geometry(pass, *mesh, r.lod_level);
    if (instanced) bind_instanced_colour(pass, cb, r, mesh->vertex_buffer);
    if (skinned) {
      const gpu::BufferBinding skin{mesh->skin_buffer, 0};
      gpu::bind_vertex_buffers(pass, 1, &skin, 1);
      push_palette_block(cb, r.palette_index);
    }
    if (shader != 0) push_hook_block(cb, r.surface_params_index);
    const gpu::Sampler own = get_sampler(r.nearest ? 1 : 0, r.clamp ? 1 : 0);
    // The order is albedo, normal, metallic-roughness, decal atlas. A missing texture is replaced
    // by the white one, so that no slot is left empty.
    const gpu::TextureSamplerBinding samplers[4] = {{tex(r.albedo_texture), own},
                                                    {tex(r.normal_texture), own},
                                                    {tex(r.metallic_roughness_texture), own},
                                                    decal_atlas_binding()};
    if (r.water_surface != nullptr) {
      water_.draw_prepass_item(pass, cb, r);
    } else {
      gpu::bind_fragment_samplers(pass, 0, samplers, 4);
    }
    if (terrain) {
      terrain_.bind_piece(pass, cb, r.terrain_vertex_record, static_cast<const TerrainGpu3D*>(r.terrain_vertex_textures),
                          get_sampler(1, 1), get_sampler(0, 1));
    }
    gpu::push_vertex_uniform_data(cb, 0, r.vertex0.f.data(), 144);
    gpu::push_vertex_uniform_data(cb, 1, r.vertex1.f.data(), 128);
    PrepassDrawInputs in;
    in.albedo_alpha = r.fragment0.at(12);
    in.alpha_tested = r.alpha_class == 1;
    in.alpha_cutoff = r.fragment0.at(72);
    in.vertex_coloured = r.vertex_colored != 0;
    // A scale of 0 goes with the white replacement texture, which is not a usable normal map.
    in.normal_map_scale = r.normal_texture != nullptr ? r.fragment0.at(112) : 0.0f;
    in.pbr_material = r.pbr != 0;
    in.roughness = r.fragment2.at(4);
    in.wetness = r.fragment2.at(12);
    in.metallic_roughness_texture = r.pbr != 0 && r.metallic_roughness_texture != nullptr;
    in.fade[0] = r.fragment0.at(136);
    in.fade[1] = r.fragment0.at(140);
    in.thin_occluder = r.thin_occluder != 0;
    if (r.water_surface != nullptr) {
      // The water's own surface: opaque, PBR, its clamped roughness.
      in = PrepassDrawInputs{};
      in.albedo_alpha = 1.0f;
      in.pbr_material = true;
      in.roughness = std::clamp(r.water_surface->settings.roughness, 0.0f, 1.0f);
    }
    PrepassDrawUniforms block = make_prepass_draw_uniforms(frame_env_.camera.camera, in);
    if (decal_draw) block.decal = r.fragment0.at(108);
    gpu::push_fragment_uniform_data(cb, 0, &block, sizeof block);
    draw_indexed(pass, r.instance_range, range.count, range.first, 0);
    // A terrain block drawn in three parts issues three draws but adds one to the statistics.
    if (r.terrain_part_after_first != 0) continue;  // counted with its block's first part
    ++result.draws;
    result.skinned += skinned ? 1 : 0;
    result.alpha_tested += in.alpha_tested ? 1 : 0;
    if (instanced) {
      ++result.instanced;
      result.instances += multimesh_instance_count(r.instance_range);
    }
    result.thin_occluders += r.thin_occluder != 0 ? 1 : 0;
  }
  gpu::end_render_pass(pass);
  draw_count_ += result.draws;
  // This is set even when no draw qualified: the targets have been cleared and hold a valid empty
  // picture.
  result.ran = true;
  occlusion_module_->set_frame_inputs(result);
  return result;
}

// Returns an empty handle when the combination is not supported, a shader is missing or an earlier
// build failed. Callers must check it and skip the draw or try another variant.
gpu::GraphicsPipeline Render3D::prepass_pipeline(uint32_t cull, bool skinned, bool instanced, uint16_t surface_shader,
                                                 bool decal, bool terrain, bool ahead) {
  if (setup_.device == nullptr || occlusion_module_ == nullptr || cull > 2) return {};
  const bool water = surface_shader == water_fragment_shader();
  // Water has a single fragment shader here, so a decal request falls back to the plain slot
  // instead of filling two slots with the same pipeline.
  if (water) decal = false;
  // Static, skinned, instanced, hooked and terrain geometry is built here,
  // each with its own vertex program.
  if (terrain && (skinned || instanced)) return {};
  if (instanced && !load_instanced_shaders()) return {};
  if (terrain && !terrain_.ensure_pipelines(setup_.vertex_shader)) return {};
  // A surface shader draws its prepass only through its vertex(): the
  // displaced surface is what the effects must see. Instances take no hooks.
  const bool hooked = !instanced && !terrain && surface_shader != 0;
  // A refused surface shader keeps its draw out of the prepass, rather than writing the depth of
  // the undisplaced mesh.
  if (hooked && (skinned || !surface_vertex_hook_shader(surface_shader, 0))) return {};
  // Decal pipelines take the first nine numbers and plain ones the next nine. Cull 1, skinned,
  // without decal gives 1 + 9 + 3 = 13.
  const uint32_t index = cull + (decal ? 0 : kPrepassPlainSlot) + (skinned ? 3 : 0);
  // Each kind of geometry has its own storage. The slot's address is also its key in
  // failed_pipeline_slots_, so a slot that moved would no longer match its entry.
  gpu::GraphicsPipeline* slot = terrain     ? terrain_.prepass_slot(cull, decal)
                                : instanced ? &multimesh_.prepass_pipelines[cull + (decal ? 0 : kPrepassPlainSlot)]
                                : hooked    ? &surface_hooks_[surface_shader].pipelines[(decal ? 6 : 3) + cull]
                                            : &prepass_pipelines_[index];
  if (*slot) return *slot;
  gpu::GraphicsPipeline pending;
  if (take_pending_pipeline(slot, ahead, pending)) return pending;
  // A slot recorded as failed is not built again, which avoids repeating the work and the error on
  // each draw.
  if (failed_pipeline_slots_.count(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(slot))) != 0) return {};
  gpu::Shader vertex_shader = terrain ? terrain_.vertex_shader() : mesh_vs_;
  // An empty shader is assigned on failure so that the test below reports it, instead of drawing
  // skinned vertices with the static program.
  if (skinned) vertex_shader = ensure_skinned_shaders() ? skinned_vs_ : gpu::Shader{};
  if (hooked) vertex_shader = surface_vertex_hook_shader(surface_shader, 0);
  if (instanced) vertex_shader = multimesh_.mesh_vs;
  if (!vertex_shader) {
    log_ssfx_unavailable(terrain ? "mesh3d_terrain.vert" : skinned ? "mesh3d_skinned.vert" : "mesh3d.vert");
    return {};
  }
  const std::string stem = water ? "prepass3d_water.frag" : decal ? "prepass3d.clustered.frag" : "prepass3d.frag";
  auto recipe = std::make_shared<PipelineRecipe3D>();
  recipe->label = "prepass";
  recipe->stem = stem;
  recipe->variant = pipeline_kind_name(cull, skinned, instanced, terrain, decal, false);
  if (hooked) recipe->variant += " vertex()";
  recipe->vertex_shader = vertex_shader;
  recipe->fragment = shared_fragment_shader(stem, water ? 3 : decal ? 2 : 1, decal ? 2 : 0);

  MeshVertexInput3D input;
  fill_mesh_vertex_input(skinned, input);
  gpu::ColorTargetDescription target;
  // Must agree with the format of the colour texture that prepass() binds; the depth format is
  // asked from the module that owns the target.
  target.format = gpu::TextureFormat::R8G8B8A8_UNORM;
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_input_state = instanced ? instanced_vertex_input() : input.state();
  info.primitive_type = gpu::PrimitiveType::TriangleList;
  info.rasterizer_state.fill_mode = gpu::FillMode::Fill;
  info.rasterizer_state.cull_mode = cull == 1 ? gpu::CullMode::Front : cull == 2 ? gpu::CullMode::None : gpu::CullMode::Back;
  info.rasterizer_state.front_face = gpu::FrontFace::Clockwise;
  info.rasterizer_state.enable_depth_clip = true;
  info.depth_stencil_state.enable_depth_test = true;
  info.depth_stencil_state.enable_depth_write = true;
  // Depth is reversed and cleared to 0, so nearer means larger: 0.4 replaces 0.1. Equal depth
  // passes too.
  info.depth_stencil_state.compare_op = gpu::CompareOp::GreaterOrEqual;
  info.target_info.color_target_descriptions = &target;
  info.target_info.num_color_targets = 1;
  info.target_info.depth_stencil_format = occlusion_module_->prepass_depth_format();
  info.target_info.has_depth_stencil_target = true;
  info.label = "prepass3d";
  // info points at the local target description, so it has to be stored while that is still in
  // scope.
  recipe->create.store(info);
  // Instanced slots are named as the mesh kind's third group (6 + cull + plain).
  const uint32_t named = instanced ? index + 6 : index;
  // Captured by value, because the build is asynchronous and the report may run after this method
  // has returned.
  auto report = [decal, skinned, instanced, named, stem](const PipelineBuilt3D& built) {
    if (!built.fragment_ok) {
      // A missing decal variant is reported by the pass, which falls back.
      if (!decal) log_ssfx_unavailable(stem.c_str());
      return;
    }
    if (!built.pipeline) {
      platform::log_error("[render3d] %sprepass pipeline %u: %s",
                          instanced ? "instanced " : skinned ? "skinned " : "", named, built.error.c_str());
    }
  };
  return build_pipeline_async(slot, recipe, ahead, report);
}

// Covers the static, skinned and instanced slots; terrain and hooked pipelines are stored
// elsewhere and are not touched. The emptied slots make prepass_pipeline look past its first test
// the next time.
void Render3D::release_prepass_pipelines() {
  if (setup_.device != nullptr) {
    for (gpu::GraphicsPipeline& p : prepass_pipelines_) setup_.device->release_graphics_pipeline(p);
    for (gpu::GraphicsPipeline& p : multimesh_.prepass_pipelines) setup_.device->release_graphics_pipeline(p);
  }
  prepass_pipelines_ = {};
  multimesh_.prepass_pipelines = {};
}

}  // namespace game
