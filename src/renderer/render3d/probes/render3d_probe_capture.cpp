// The renderer's half of the probe bake's GPU steps: the capture's sun
// shadow map, the scene drawn into a probe's cube faces with the core's own
// per-draw colour path, and the integration step's sky inputs.
#include <cstring>

#include "assets/texture.h"
#include "core/mesh_vertex_3d.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/meshes/mesh_geometry_3d.h"
#include "renderer/render3d/pipelines/pipeline_recipe_3d.h"
#include "renderer/render3d/probes/probe_uniforms_3d.h"
#include "renderer/render3d/probes/probe_views_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

// Records the probe bake's GPU work from the recorded state in probe_capture_: a depth-only sun
// shadow map, the recorded draws rendered into cube faces, and the sky and ambient inputs of the
// integration step. The shadow pass has to come before the captures it should affect, because it
// sets shadow_ready and begin_capture reads that flag. CaptureDrawer is handed to probes_ and puts
// shared renderer state into capture mode from begin_capture until end_capture. Its draws go
// through the renderer's normal culling and mesh path, with only the view, targets and block
// values changed.
constexpr uint32_t kForwardBytes = 7184;
constexpr uint32_t kSkyBlockBytes = 320;

}  // namespace

// Returns false when there is no command buffer, map or valid first cascade, or when the pass
// cannot begin. Both shadow flags then stay as they were. A draw that is culled or has no geometry
// is skipped without failing the pass.
bool Render3D::draw_probe_shadow_map(gpu::CommandBuffer* cb) {
  const ProbeTexture3D& map = probes_.capture_shadow();
  const FrameEnvironment3D& env = probe_capture_.frame;
  if (cb == nullptr || !map.texture || !env.cascade0.valid) return false;
  gpu::DepthStencilTargetInfo depth;
  depth.texture = map.texture;
  depth.clear_depth = 0.0f;
  depth.load_op = gpu::LoadOp::Clear;
  depth.store_op = gpu::StoreOp::Store;
  gpu::RenderPass* pass = gpu::begin_render_pass(cb, nullptr, 0, &depth);
  if (pass == nullptr) return false;
  const float s = static_cast<float>(map.width);
  gpu::set_viewport(pass, {0.0f, 0.0f, s, s, 0.0f, 1.0f});
  gpu::set_scissor(pass, {0, 0, static_cast<int32_t>(map.width), static_cast<int32_t>(map.height)});
  gpu::GraphicsPipeline current{};
  gpu::TextureSamplerBinding bound{};
  for (const ProbeCaptureDraw& d : probe_capture_.draws) {
    // Kind 0 looks its mesh up by id; any other kind uses the shared quad.
    const GpuMesh3D* mesh = d.kind == 0 ? find_mesh(static_cast<int>(d.mesh_id)) : &quad_;
    if (mesh == nullptr || !mesh->vertex_buffer || !mesh->index_buffer || mesh->index_count == 0) continue;
    ShadowCaster3D caster;
    if (!cull_shadow_draw(env, d.transform, d.local_bounds, d.params, d.uv, caster, d.vertex_colored != 0, Vec3d{})) {
      continue;
    }
    // One common bit is enough to cast: mask 2 against caster mask 5 gives 0 and is skipped, mask
    // 4 against 5 is kept.
    if ((caster.layer_mask & env.shadow_caster_mask) == 0) continue;
    ShadowDraw3D draw;
    if (!caster.draw_for_view(env.cascade0.view_projection, env.cascade0.planes, draw)) continue;
    const gpu::GraphicsPipeline pipeline =
        shadow_pipeline(draw.cull, false, false, 0, false, false, draw.fragment.f[0] >= 0.5f);
    if (!pipeline) continue;
    if (pipeline != current) {
      gpu::bind_graphics_pipeline(pass, pipeline);
      current = pipeline;
      // Forgetting the remembered texture and sampler makes the comparison below fail, so they are
      // bound again after a pipeline change.
      bound = {};
    }
    const gpu::BufferBinding vertices{mesh->vertex_buffer, 0};
    gpu::bind_vertex_buffers(pass, 0, &vertices, 1);
    gpu::bind_index_buffer(pass, {mesh->index_buffer, 0}, gpu::IndexElementSize::Bits32);
    const gpu::Texture white = setup_.white_texture;
    const gpu::TextureSamplerBinding sampler{
        draw.albedo_texture != nullptr && draw.albedo_texture->texture ? draw.albedo_texture->texture : white,
        get_sampler(draw.nearest ? 1 : 0, draw.clamp ? 1 : 0)};
    if (!(sampler.texture == bound.texture) || !(sampler.sampler == bound.sampler)) {
      gpu::bind_fragment_samplers(pass, 0, &sampler, 1);
      bound = sampler;
    }
    // Sizes are in bytes: 32 floats for the vertex stage and 12 for the fragment stage, pushed
    // again for each caster.
    gpu::push_vertex_uniform_data(cb, 0, draw.vertex.f.data(), 128);
    gpu::push_fragment_uniform_data(cb, 0, draw.fragment.f.data(), 48);
    gpu::draw_indexed_primitives(pass, mesh->index_count, 1, 0, 0, 0);
  }
  gpu::end_render_pass(pass);
  probes_.set_shadow_pending(false);
  probe_capture_.shadow_ready = true;
  return true;
}

// Returns the pipeline for a blend and cull index, cached in one slot per shading mode and built
// asynchronously on first use. Indices 0 to 2 are opaque, 3 to 14 are four blend modes with three
// cull modes each. Index 10 gives blend (10 - 3) / 3 = 2 and cull 7 % 3 = 1, which is front. The
// handle is empty for an index out of range or a missing device or vertex shader.
gpu::GraphicsPipeline Render3D::capture_pipeline(uint32_t index, bool pbr) {
  if (index >= 15 || setup_.device == nullptr || !mesh_vs_) return {};
  gpu::GraphicsPipeline* slot = &capture_pipelines_[pbr ? 1u : 0u][index];
  if (*slot) return *slot;
  gpu::GraphicsPipeline pending;
  if (take_pending_pipeline(slot, false, pending)) return pending;
  // A slot marked as failed is not built again, so a broken shader does not start a new build with
  // every draw.
  if (failed_pipeline_slots_.count(reinterpret_cast<uintptr_t>(slot)) != 0) return {};
  auto recipe = std::make_shared<PipelineRecipe3D>();
  recipe->label = "mesh";
  recipe->stem = pbr ? "mesh3d_pbr.frag" : "mesh3d.frag";
  recipe->variant = pipeline_kind_name(index, false, false, false, false, false) + " probe_capture";
  recipe->vertex_shader = mesh_vs_;
  recipe->fragment = shared_fragment_shader(recipe->stem, pbr ? 4 : 2, 0);
  const gpu::VertexBufferDescription buffer{0, sizeof(MeshVertex3D), gpu::VertexInputRate::Vertex, 0};
  // The offsets must follow the layout of MeshVertex3D: the last attribute starts at byte 32 and
  // takes four bytes, ending at 36.
  const gpu::VertexAttribute attributes[4] = {
      {0, 0, gpu::VertexElementFormat::Float3, 0},
      {1, 0, gpu::VertexElementFormat::Float3, 12},
      {2, 0, gpu::VertexElementFormat::Float2, 24},
      {3, 0, gpu::VertexElementFormat::Ubyte4Norm, 32},
  };
  // The colour format is fixed in the pipeline and has to match the pass it is used in. Half
  // floats keep light values above 1.
  const gpu::ColorTargetDescription target =
      color_target_for_blend(gpu::TextureFormat::R16G16B16A16_FLOAT, index > 2, (index - 3) / 3);
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_input_state = {&buffer, 1, attributes, 4};
  info.primitive_type = gpu::PrimitiveType::TriangleList;
  info.rasterizer_state.fill_mode = gpu::FillMode::Fill;
  const uint32_t cull = index < 3 ? index : (index - 3) % 3;
  info.rasterizer_state.cull_mode =
      cull == 0 ? gpu::CullMode::Back : cull == 1 ? gpu::CullMode::Front : gpu::CullMode::None;
  info.rasterizer_state.front_face = gpu::FrontFace::Clockwise;
  info.rasterizer_state.enable_depth_clip = true;
  info.depth_stencil_state.enable_depth_test = true;
  // The larger depth value wins, so depth is reversed, and a fragment at equal depth still passes.
  info.depth_stencil_state.compare_op = gpu::CompareOp::GreaterOrEqual;
  // Blended surfaces are tested against depth but do not write it, so they cannot hide something
  // drawn after them.
  info.depth_stencil_state.enable_depth_write = index < 3;
  info.target_info.color_target_descriptions = &target;
  info.target_info.num_color_targets = 1;
  info.target_info.depth_stencil_format = probes_.config().depth_format;
  info.target_info.has_depth_stencil_target = true;
  info.label = "scene3d mesh probe_capture";
  // info points at locals that are gone once this function returns, so the asynchronous build
  // depends on the recipe holding its own copies.
  recipe->create.store(info);
  return build_pipeline_async(slot, recipe, false, [stem = recipe->stem, index](const PipelineBuilt3D& built) {
    if (!built.pipeline) platform::log_error("[render3d] probe capture %s pipeline %u: %s", stem.c_str(), index,
                                             built.error.c_str());
  });
}

// Draws the recorded scene into the faces of one probe after another.
class Render3D::CaptureDrawer final : public ProbeCaptureDrawer {
 public:
  // Holds a reference and a raw pointer, so the renderer and the command buffer must outlive the
  // drawer.
  CaptureDrawer(Render3D& r, gpu::CommandBuffer* cb) : r_(r), cb_(cb) {}

  // Works on copies of the recorded frame and block, so the changes made for one capture do not
  // reach probe_capture_.frame, which the next capture starts from.
  void begin_capture(bool reflection) override {
    reflection_ = reflection;
    ProbeCaptureState3D& c = r_.probe_capture_;
    env_ = c.frame;
    block_ = c.frame.block;
    const bool shadowed = c.shadow_ready && c.frame.cascade0.valid != 0;
    // Offsets are in bytes. Both flags follow the same condition that chooses between the real map
    // and the placeholder below, so block and binding agree.
    block_.set(8, shadowed ? 1.0f : 0.0f);
    block_.set(896, shadowed ? 1.0f : 0.0f);
    // One fixed view direction with the orthographic flag off serves all six faces, since the
    // block is pushed once per probe.
    block_.set4(32, 0.0f, 0.0f, -1.0f, 0.0f);
    block_.set(208, 1e30f);
    block_.set(212, 2e30f);
    if (!r_.shadow_counters_.positional_ran) {
      // Clears one float in each of eight 16-byte entries, from byte 648 to byte 760.
      for (uint32_t i = 0; i < 8; ++i) block_.set(640 + 16 * i + 8, 0.0f);
      block_.set(1312, 0.0f);
    }
    clear_probe_blocks(block_);
    const Probes3D& p = r_.probes_;
    const ProbeFramePlan& plan = p.plan();
    const gpu::Texture previous = p.bake_output_texture();
    bool gi = false;
    // Bounce 2 and later reads the previous output scaled by bounce_indirect_energy, while a
    // reflection capture reads it at the volume's energy. The first bounce gets no probe light,
    // and the cleared blocks stay as they are.
    if (previous && !p.gi_records().empty()) {
      if (plan.gi_batch && plan.bounce >= 2) {
        p.fill_gi_uniforms(p.gi_records().front().bounce_indirect_energy, block_, env_.origin);
        gi = true;
      } else if (plan.reflection_capture) {
        p.fill_gi_uniforms(p.gi_records().front().energy, block_, env_.origin);
        gi = true;
      }
    }
    if (env_.shading_model == 1) {
      gpu::push_fragment_uniform_data(cb_, 3, r_.sky_.environment_block().data(), kSkyBlockBytes);
    }
    // While this is set, probe_texture_binding returns probe_texture instead of the published
    // atlas, or white if it is empty.
    c.capturing = true;
    c.shadow_texture = shadowed ? p.capture_shadow().texture : r_.shadow_placeholder_;
    c.probe_texture = gi ? previous : gpu::Texture{};
    // The capture's draws are not the scene's: its counters stay as they were.
    saved_counters_ = r_.counters_;
    r_.forget_bound_draw_state();
  }

  // The faces lie side by side in the probe's row: with s = 16, row 2 and face 3 start at x = 48,
  // y = 32.
  void draw_probe(gpu::RenderPass* pass, const Vec3d& position, int32_t row, int32_t s, float far_plane) override {
    // The subtraction is done in double before narrowing to float, which keeps precision for
    // probes far from the world origin.
    const Vec3d rel = position - env_.origin;
    block_.set(16, static_cast<float>(rel.x));
    block_.set(20, static_cast<float>(rel.y));
    block_.set(24, static_cast<float>(rel.z));
    gpu::push_fragment_uniform_data(cb_, 1, block_.f.data(), kForwardBytes);
    for (int f = 0; f < 6; ++f) {
      gpu::set_viewport(pass, {static_cast<float>(f * s), static_cast<float>(row * s), static_cast<float>(s),
                               static_cast<float>(s), 0.0f, 1.0f});
      gpu::set_scissor(pass, {f * s, row * s, s, s});
      const RenderView3D view = cube_face_view(position, f, 0.05f, far_plane);
      // Camera, both matrices and frustum planes must all be renewed for the face before cull_draw
      // reads env_, or draws would be culled against the previous face.
      env_.camera = view;
      env_.view_projection = make_view_projection(view.projection, view.camera.affine_inverse());
      Transform3D relative = view.camera;
      relative.origin = position - env_.origin;
      env_.relative_view_projection = make_view_projection(view.projection, relative.affine_inverse());
      Mat4d::get_frustum_planes(view.projection, view.camera, env_.planes);
      for (const ProbeCaptureDraw& d : r_.probe_capture_.draws) {
        record_ = DrawRecord3D{};
        record_.kind = 0;
        record_.mesh_id = d.mesh_id;
        if (!r_.cull_draw(env_, d.transform, d.local_bounds, d.params, d.uv, r_.setup_.convert_color, record_,
                          d.vertex_colored != 0, Vec3d{})) {
          continue;
        }
        // This comes after cull_draw, which fills the record, and replaces the draw's own cull
        // value in captures that are not for reflections.
        if (!reflection_) record_.cull = 2;
        // Only draws that passed cull_draw are counted here, and once per face, so one draw can
        // add up to six for a probe.
        if (capture_draw_too_small(position, record_.world_bounds, s)) {
          ++culled_;
          continue;
        }
        r_.draw_mesh_list(pass, cb_, record_, current_);
        ++drawn_;
      }
    }
  }

  // Undoes begin_capture: leaves capture mode, drops the texture handles and restores the scene's
  // counters. The bound state is forgotten again so that later draws bind their own.
  void end_capture(uint64_t& drawn, uint64_t& culled_small) override {
    ProbeCaptureState3D& c = r_.probe_capture_;
    c.capturing = false;
    c.shadow_texture = {};
    c.probe_texture = {};
    r_.counters_ = saved_counters_;
    r_.forget_bound_draw_state();
    drawn = drawn_;
    culled_small = culled_;
  }

 private:
  Render3D& r_;
  gpu::CommandBuffer* cb_;
  bool reflection_ = false;
  FrameEnvironment3D env_{};
  EnvironmentBlock3D block_{};
  DrawRecord3D record_{};
  Scene3DCounters saved_counters_{};
  gpu::GraphicsPipeline current_{};
  uint64_t drawn_ = 0, culled_ = 0;
};

bool Render3D::probe_capture_pass(gpu::CommandBuffer* cb) {
  // begin_capture does not reset the drawn and culled counts; a new drawer for each pass starts
  // them at zero.
  auto drawer = std::make_unique<CaptureDrawer>(*this, cb);
  return probes_.capture_pass(cb, *drawer);
}

bool Render3D::probe_integrate_pass(gpu::CommandBuffer* cb) {
  ProbeIntegrateSky sky;
  const SkyEnvironmentBlock& block = sky_.environment_block();
  // The sky counts only when its block says so and the atlas exists; otherwise the texture stays
  // empty. The ambient colour is passed in both cases.
  sky.inputs.sky_available = block.at(0) > 0.5f && static_cast<bool>(sky_.atlas_texture());
  sky.inputs.sky_energy = block.at(4);
  // The draw template's second row is the frame's ambient light times its energy.
  const std::array<float, 4>& ambient = frame_env_.draw_template[1];
  sky.inputs.ambient = {ambient[0], ambient[1], ambient[2]};
  // This is a pointer into sky_, not a copy.
  sky.inputs.sky = &block;
  sky.texture = sky.inputs.sky_available ? sky_.atlas_texture() : gpu::Texture{};
  sky.sampler = sky_.linear_clamp_sampler();
  sky.prefilter_into_atlas = [this](gpu::CommandBuffer* c, gpu::Texture source, int32_t w, int32_t h, int32_t levels,
                                    gpu::Texture atlas, int32_t x, int32_t y) {
    return sky_.prefilter_into_atlas(c, source, w, h, levels, atlas, x, y);
  };
  return probes_.integrate_pass(cb, sky);
}

}  // namespace game
