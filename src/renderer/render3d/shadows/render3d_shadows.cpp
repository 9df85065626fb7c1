// The shadow maps of the 3D scene: the sun's shadow map and the positional
// atlas, the two depth-only passes that draw the frame's shadow draw list
// into them, the shadow pipelines, the once-a-renderer limit warnings and
// the "shadow" statistics.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ostream>

#include "assets/texture.h"
#include "core/fnv1a64.h"
#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/draw_batch_3d.h"
#include "renderer/render3d/meshes/mesh_vertex_input_3d.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/shadows/shadow_cascades_3d.h"

namespace game {
namespace {

const char* flag(bool v) { return v ? "true" : "false"; }

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

gpu::Texture create_shadow_texture(gpu::Device& device, gpu::TextureFormat format, int32_t size, const char* label) {
  gpu::TextureCreateInfo t;
  t.format = format;
  t.usage = gpu::TextureUsage::DepthStencilTarget | gpu::TextureUsage::Sampler;
  t.width = t.height = static_cast<uint32_t>(size);
  t.label = label;
  return device.create_texture(t);
}

}  // namespace

bool Render3D::ensure_shadow_map(int32_t size) {
  if (shadow_map_ && shadow_map_size_ == size) return true;
  release_shadow_map();
  if (shadow_depth_.chosen == gpu::TextureFormat::Invalid || setup_.device == nullptr || size <= 0) return false;
  shadow_map_ = create_shadow_texture(*setup_.device, shadow_depth_.chosen, size, "shadow map");
  if (!shadow_map_) {
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.shadow.create_failed")
        .str("format", depth_format_name(shadow_depth_.chosen))
        .integer("size", size)
        .str("sdl", setup_.device->error())
        .str("fix", "lower project.json rendering.shadow.size");
    platform::log_error("%s", line.build().c_str());
    return false;
  }
  shadow_map_size_ = size;
  return true;
}

void Render3D::release_shadow_map() {
  if (setup_.device != nullptr && shadow_map_) setup_.device->release_texture(shadow_map_);
  shadow_map_ = {};
  shadow_map_size_ = 0;
  shadow_map_key_ = 0;
}

bool Render3D::ensure_positional_atlas(int32_t size) {
  if (shadow_atlas_ && shadow_atlas_size_ == size) return true;
  release_positional_atlas();
  if (shadow_depth_.chosen == gpu::TextureFormat::Invalid || setup_.device == nullptr || size <= 0) return false;
  shadow_atlas_ = create_shadow_texture(*setup_.device, shadow_depth_.chosen, size, "positional shadow atlas");
  if (!shadow_atlas_) {
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.shadow.create_failed")
        .str("texture", "positional_atlas")
        .str("format", depth_format_name(shadow_depth_.chosen))
        .integer("size", size)
        .str("sdl", setup_.device->error())
        .str("fix", "lower project.json rendering.shadow.positional_atlas_size");
    platform::log_error("%s", line.build().c_str());
    return false;
  }
  shadow_atlas_size_ = size;
  return true;
}

void Render3D::release_positional_atlas() {
  if (setup_.device != nullptr && shadow_atlas_) setup_.device->release_texture(shadow_atlas_);
  shadow_atlas_ = {};
  shadow_atlas_size_ = 0;
  shadow_atlas_key_ = 0;
}

ShadowRect3D Render3D::cascade_rect_for_view(int32_t view) const {
  if (view <= 0) return frame_env_.cascade0.rect;
  if (view > 3) return {};
  return frame_env_.cascades[static_cast<size_t>(view - 1)].rect;
}

gpu::GraphicsPipeline Render3D::shadow_pipeline(uint32_t cull, bool skinned, bool instanced, uint16_t surface_shader,
                                                bool terrain, bool ahead, bool cutout) {
  if (setup_.device == nullptr || shadow_depth_.chosen == gpu::TextureFormat::Invalid) return {};
  // Terrain and instanced casters come with their own vertex programs.
  if (terrain && (skinned || instanced)) return {};
  if (instanced && !load_instanced_shaders()) return {};
  if (terrain && !terrain_.ensure_pipelines(setup_.vertex_shader)) return {};
  // A hooked caster is a plain one whose surface shader moves its vertices;
  // instances take no hooks.
  const bool hooked = !instanced && !terrain && surface_shader != 0;
  if (hooked && (skinned || !surface_vertex_hook_shader(surface_shader, 2))) return {};
  const uint32_t index = std::min<uint32_t>(cull, 2);
  gpu::GraphicsPipeline* const full = terrain     ? terrain_.shadow_slot(index)
                                     : instanced ? &multimesh_.shadow_pipelines[index]
                                     : hooked    ? &surface_hooks_[surface_shader].pipelines[index]
                                     : skinned   ? &skinned_shadow_pipelines_[index]
                                                 : &shadow_pipelines_[index];
  gpu::GraphicsPipeline* slot = full;
  if (!cutout) {
    const uint64_t key = index | (uint64_t{terrain} << 2) | (uint64_t{instanced} << 3) | (uint64_t{skinned} << 4) |
                         (hooked ? uint64_t{surface_shader} << 8 : 0);
    auto& held = solid_shadow_pipelines_[key];
    if (!held) held = std::make_unique<gpu::GraphicsPipeline>();
    slot = held.get();
  }
  if (*slot) return *slot;
  gpu::GraphicsPipeline pending;
  if (take_pending_pipeline(slot, ahead, pending)) return pending;
  if (failed_pipeline_slots_.count(reinterpret_cast<uintptr_t>(slot)) != 0) return {};
  gpu::Shader vertex_shader = terrain ? terrain_.shadow_vertex_shader() : shadow_vs_;
  if (skinned) vertex_shader = ensure_skinned_shaders() ? skinned_shadow_vs_ : gpu::Shader{};
  if (hooked) vertex_shader = surface_vertex_hook_shader(surface_shader, 2);
  if (instanced) vertex_shader = multimesh_.shadow_vs;
  if (!vertex_shader) return {};

  auto recipe = std::make_shared<PipelineRecipe3D>();
  recipe->label = "shadow";
  recipe->stem = "shadow3d.frag";
  recipe->variant = pipeline_kind_name(index, skinned, instanced, terrain, false, false);
  if (hooked) recipe->variant += " vertex()";
  recipe->vertex_shader = vertex_shader;
  recipe->fragment = shared_fragment_shader("shadow3d.frag", 1, 0);

  MeshVertexInput3D input;
  fill_mesh_vertex_input(skinned, input);
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_input_state = instanced ? instanced_vertex_input() : input.state();
  info.primitive_type = gpu::PrimitiveType::TriangleList;
  info.rasterizer_state.fill_mode = gpu::FillMode::Fill;
  info.rasterizer_state.cull_mode =
      index == 1 ? gpu::CullMode::Front : index == 2 ? gpu::CullMode::None : gpu::CullMode::Back;
  info.rasterizer_state.front_face = gpu::FrontFace::Clockwise;
  // No hardware depth bias: the colour pass applies the biases in metres.
  info.rasterizer_state.enable_depth_clip = true;
  info.depth_stencil_state.enable_depth_test = true;
  info.depth_stencil_state.enable_depth_write = true;
  info.depth_stencil_state.compare_op = gpu::CompareOp::GreaterOrEqual;
  info.target_info.num_color_targets = 0;
  info.target_info.depth_stencil_format = shadow_depth_.chosen;
  info.target_info.has_depth_stencil_target = true;
  info.label = "shadow";
  const uint32_t no_cutout = 0;
  if (!cutout) {
    info.fragment_constants = &no_cutout;
    info.num_fragment_constants = 1;
  }
  recipe->create.store(info);
  if (!cutout) recipe->counted_as = full;

  auto report = [skinned, instanced, index](const PipelineBuilt3D& built) {
    if (!built.fragment_ok || built.pipeline) return;
    platform::log_error("[render3d] %sshadow pipeline %u: %s", skinned ? "skinned " : instanced ? "instanced " : "",
                        index, built.error.c_str());
  };
  return build_pipeline_async(slot, recipe, ahead, report);
}

void Render3D::mark_shadow_receivers() {
  shadow_receivers_.fill(0);
  const FrameEnvironment3D& env = frame_env_;
  // The volumetric fog reads the sun's map along every view ray.
  const bool every_cascade = fog_.active() || probe_capture_.capturing;
  if (every_cascade) std::fill(shadow_receivers_.begin(), shadow_receivers_.begin() + 4, uint8_t{1});
  const Vec3d eye = env.origin;
  const Vec3d forward = -env.camera.camera.basis.column(2).normalized();
  float fars[4] = {};
  for (int32_t i = 0; i < env.cascade_count && i < 4; ++i) {
    fars[i] = i == 0 ? env.cascade0.view_far : env.cascades[static_cast<size_t>(i - 1)].view_far;
  }
  const PositionalShadows3D& pos = env.positional;
  const auto unmarked = [&] {
    size_t n = 0;
    for (int32_t i = 0; env.cascade0.valid && i < env.cascade_count && i < 4; ++i) n += !shadow_receivers_[static_cast<size_t>(i)];
    for (int32_t s = 0; s < pos.used; ++s) {
      const ShadowSlot3D& slot = pos.slots[static_cast<size_t>(s)];
      for (int32_t j = 0; j < slot.faces; ++j) {
        const size_t view = static_cast<size_t>(4 + slot.first_tile + j);
        n += view < shadow_receivers_.size() && !shadow_receivers_[view];
      }
    }
    return n;
  };
  size_t checked = 0;
  for (const DrawRecord3D& r : draws_) {
    // Every view has a receiver: nothing left to find.
    if ((++checked & 63) == 0 && unmarked() == 0) break;
    const AABB box{{r.world_bounds[0], r.world_bounds[1], r.world_bounds[2]},
                   {r.world_bounds[3], r.world_bounds[4], r.world_bounds[5]}};
    if (env.cascade0.valid && !every_cascade) {
      // The box's depth range along the view against each split's, widened
      // by the blend across seams.
      double lo = 1e300, hi = -1e300;
      for (int k = 0; k < 8; ++k) {
        const Vec3d c{k & 1 ? box.position.x + box.size.x : box.position.x,
                      k & 2 ? box.position.y + box.size.y : box.position.y,
                      k & 4 ? box.position.z + box.size.z : box.position.z};
        const double d = (c - eye).dot(forward);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
      for (int32_t i = 0; i < env.cascade_count && i < 4; ++i) {
        const double begin = i == 0 ? -1e300 : 0.8 * fars[i - 1];
        const double end = i == env.cascade_count - 1 ? 1e300 : fars[i];
        if (hi >= begin && lo <= end) shadow_receivers_[static_cast<size_t>(i)] = 1;
      }
    }
    for (int32_t s = 0; s < pos.used; ++s) {
      const ShadowSlot3D& slot = pos.slots[static_cast<size_t>(s)];
      for (int32_t j = 0; j < slot.faces; ++j) {
        const size_t view = static_cast<size_t>(4 + slot.first_tile + j);
        if (view < shadow_receivers_.size() && !shadow_receivers_[view] &&
            !box_outside_planes(box, slot.planes[static_cast<size_t>(j)])) {
          shadow_receivers_[view] = 1;
        }
      }
    }
  }
}

void Render3D::ensure_shadow_receivers() {
  if (shadow_receivers_frame_ == frames_) return;
  shadow_receivers_frame_ = frames_;
  mark_shadow_receivers();
}

void Render3D::drop_empty_shadow_slots() {
  const PositionalShadows3D& pos = frame_env_.positional;
  if (pos.used <= 0) return;
  // Marked afresh, not kept: the splits' marks wait for the frame's fog.
  mark_shadow_receivers();
  std::array<bool, 8> holds{};
  for (const ShadowDraw3D& d : shadow_draws_) {
    if (d.view < 4) continue;
    const size_t view = static_cast<size_t>(d.view);
    const size_t slot = (view - 4) / 6;
    if (slot >= holds.size() || static_cast<int32_t>(slot) >= pos.used) continue;
    if (view < shadow_receivers_.size() && !shadow_receivers_[view]) continue;
    holds[slot] = true;
  }
  const int32_t lights = std::clamp(static_cast<int32_t>(frame_env_.block.at(0)), 0, kMaxForwardLights3D);
  for (int32_t i = 0; i < lights; ++i) {
    const int32_t slot = pos.light_slot[static_cast<size_t>(i)];
    if (slot < 0 || slot >= pos.used || holds[static_cast<size_t>(slot)]) continue;
    // The light's fourth row holds its slot + 1 (0: none), in the block and
    // in its clustered record.
    frame_env_.block.set(640 + 16 * static_cast<uint32_t>(i) + 8, 0.0f);
    if (static_cast<size_t>(i) < clusters_.gpu_lights.size()) clusters_.gpu_lights[static_cast<size_t>(i)].v[14] = 0.0f;
  }
}

uint64_t Render3D::shadow_views_key(int32_t first_view, int32_t end_view, uint64_t layout) {
  ensure_shadow_receivers();
  uint64_t h = fnv1a64(&layout, sizeof layout);
  const size_t end = std::min(shadow_receivers_.size(), static_cast<size_t>(std::max(end_view, first_view)));
  if (end > static_cast<size_t>(first_view)) h = fnv1a64(shadow_receivers_.data() + first_view, end - first_view, h);
  for (const ShadowDraw3D& d : shadow_draws_) {
    if (d.view < first_view || d.view >= end_view) continue;
    if (d.palette_index >= 0 || d.instance_buffer >= 0 || d.terrain_vertex_record >= 0 || d.surface_shader != 0 ||
        d.fragment.f[0] >= 0.5f) {
      return 0;
    }
    const GpuMesh3D* mesh = d.quad ? &quad_ : find_mesh(static_cast<int>(d.mesh_id));
    const uint64_t geometry = mesh != nullptr ? mesh->geometry_hash : 0;
    const gpu::Buffer vertices = mesh != nullptr ? mesh->vertex_buffer : gpu::Buffer{};
    const gpu::Buffer indices = mesh != nullptr ? mesh->index_buffer : gpu::Buffer{};
    const uint32_t buffers[4] = {vertices.index, vertices.generation, indices.index, indices.generation};
    const uint32_t words[4] = {static_cast<uint32_t>(d.view), d.mesh_id, d.cull,
                               uint32_t{d.lod_level} | uint32_t{d.quad} << 8};
    h = fnv1a64(words, sizeof words, h);
    h = fnv1a64(&geometry, sizeof geometry, h);
    h = fnv1a64(buffers, sizeof buffers, h);
    h = fnv1a64(d.vertex.f.data(), d.vertex.f.size() * sizeof(float), h);
  }
  return h == 0 ? 1 : h;
}

bool Render3D::shadow_view_receives(int32_t view) const {
  return static_cast<size_t>(view) >= shadow_receivers_.size() || shadow_receivers_[static_cast<size_t>(view)];
}

uint32_t Render3D::draw_shadow_list(gpu::RenderPass* pass, gpu::CommandBuffer* cb, int32_t first_view,
                                    int32_t end_view, const std::function<ShadowRect3D(int32_t)>& view_rect) {
  // A split or a light's face with nothing in view to cast onto draws no casters.
  ensure_shadow_receivers();
  shadow_order_.clear();
  for (uint32_t i = 0; i < shadow_draws_.size(); ++i) {
    const int32_t v = shadow_draws_[i].view;
    if (v < first_view || v >= end_view) continue;
    if (!shadow_view_receives(v)) {
      ++shadow_counters_.no_receivers;
      continue;
    }
    shadow_order_.push_back(i);
  }
  // Within a view the order cannot change the depth left in the map (the
  // nearest surviving fragment wins), so draws that share a pipeline and a
  // mesh go together: each change of state is paid per draw by a software
  // rasteriser.
  std::stable_sort(shadow_order_.begin(), shadow_order_.end(), [this](uint32_t a, uint32_t b) {
    const ShadowDraw3D& x = shadow_draws_[a];
    const ShadowDraw3D& y = shadow_draws_[b];
    if (x.view != y.view) return x.view < y.view;
    if (x.cull != y.cull) return x.cull < y.cull;
    const bool xc = x.fragment.f[0] >= 0.5f, yc = y.fragment.f[0] >= 0.5f;
    if (xc != yc) return yc;
    if (x.mesh_id != y.mesh_id) return x.mesh_id < y.mesh_id;
    return x.lod_level < y.lod_level;
  });

  uint32_t made = 0;
  int32_t view = -1;
  gpu::GraphicsPipeline current{};
  gpu::TextureSamplerBinding bound{};
  // What is bound already: the vertex and index buffers outlive pipeline
  // changes; a pipeline without the cut-out reads neither its sampler nor its
  // fragment block, so those are bound once after each pipeline change.
  gpu::Buffer bound_vertices{}, bound_indices{};
  bool fragment_pushed = false;
  const gpu::Texture white = setup_.white_texture;
  for (size_t k = 0; k < shadow_order_.size(); ++k) {
    const ShadowDraw3D& d = shadow_draws_[shadow_order_[k]];
    // The casters after it that differ only in their rows go in one instanced draw.
    shadow_batch_.assign(1, shadow_order_[k]);
    while (mesh_batching_ && shadow_batch_.size() < kMeshBatchDraws3D && k + 1 < shadow_order_.size() &&
           shadow_draws_batch_together(d, shadow_draws_[shadow_order_[k + 1]])) {
      shadow_batch_.push_back(shadow_order_[++k]);
    }
    const uint32_t count = static_cast<uint32_t>(shadow_batch_.size());
    if (d.view != view) {
      view = d.view;
      const ShadowRect3D r = view_rect(view);
      gpu::set_viewport(pass, {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                               static_cast<float>(r.height), 0.0f, 1.0f});
      gpu::set_scissor(pass, {r.x, r.y, r.width, r.height});
    }
    const GpuMesh3D* mesh = d.quad ? &quad_ : find_mesh(static_cast<int>(d.mesh_id));
    if (mesh == nullptr || !mesh->vertex_buffer || !mesh->index_buffer || mesh->index_count == 0) continue;
    const bool skinned = d.palette_index >= 0 && mesh->skin_buffer;
    const bool instanced = d.instance_buffer >= 0;
    const bool terrain = d.terrain_vertex_record >= 0;
    const uint16_t hook = d.surface_params_index >= 0 ? d.surface_shader : 0;
    // Casters that are not alpha-tested take the pipeline without a cut-out.
    const bool cutout = d.fragment.f[0] >= 0.5f;
    gpu::GraphicsPipeline pipeline = shadow_pipeline(d.cull, skinned, instanced, hook, terrain, false, cutout);
    const bool pipeline_hooked = pipeline && hook != 0;
    if (!pipeline && d.surface_shader != 0) {
      pipeline = shadow_pipeline(d.cull, skinned, instanced, 0, terrain, false, cutout);
    }
    if (!pipeline) continue;
    if (pipeline != current) {
      gpu::bind_graphics_pipeline(pass, pipeline);
      current = pipeline;
      bound = {};
      fragment_pushed = false;
    }
    if (instanced || skinned) {
      if (instanced) bind_instanced_shadow(pass, cb, d, mesh->vertex_buffer);
      if (skinned) {
        const gpu::BufferBinding vertices[2] = {{mesh->vertex_buffer, 0}, {mesh->skin_buffer, 0}};
        gpu::bind_vertex_buffers(pass, 0, vertices, 2);
        push_palette_block(cb, d.palette_index);
      }
      bound_vertices = {};
    } else if (!(mesh->vertex_buffer == bound_vertices)) {
      const gpu::BufferBinding vertices{mesh->vertex_buffer, 0};
      gpu::bind_vertex_buffers(pass, 0, &vertices, 1);
      bound_vertices = mesh->vertex_buffer;
    }
    const LodIndexRange3D lod = d.quad ? LodIndexRange3D{mesh->index_buffer, 0, mesh->index_count}
                                       : lod_index_range(*mesh, d.lod_level);
    if (!(lod.buffer == bound_indices)) {
      gpu::bind_index_buffer(pass, {lod.buffer, 0}, gpu::IndexElementSize::Bits32);
      bound_indices = lod.buffer;
    }
    const bool reads_fragment = cutout || !fragment_pushed;
    if (reads_fragment) {
      const gpu::Texture tex =
          d.albedo_texture != nullptr && d.albedo_texture->texture ? d.albedo_texture->texture : white;
      const gpu::TextureSamplerBinding sampler{tex, get_sampler(d.nearest ? 1 : 0, d.clamp ? 1 : 0)};
      if (!(sampler.texture == bound.texture) || !(sampler.sampler == bound.sampler)) {
        gpu::bind_fragment_samplers(pass, 0, &sampler, 1);
        bound = sampler;
      }
    }
    if (terrain) {
      terrain_.bind_piece(pass, cb, d.terrain_vertex_record, static_cast<const TerrainGpu3D*>(d.terrain_vertex_textures),
                          get_sampler(1, 1), get_sampler(0, 1));
    }
    constexpr uint32_t kRowBytes = decltype(d.vertex)::size();
    if (count == 1) {
      gpu::push_vertex_uniform_data(cb, 0, d.vertex.f.data(), kRowBytes);
    } else {
      batch_rows_.resize(static_cast<size_t>(count) * kRowBytes);
      for (uint32_t j = 0; j < count; ++j) {
        std::memcpy(batch_rows_.data() + static_cast<size_t>(j) * kRowBytes,
                    shadow_draws_[shadow_batch_[j]].vertex.f.data(), kRowBytes);
      }
      gpu::push_vertex_uniform_data(cb, 0, batch_rows_.data(), count * kRowBytes);
    }
    if (pipeline_hooked) push_hook_block(cb, d.surface_params_index);
    if (reads_fragment) {
      gpu::push_fragment_uniform_data(cb, 0, d.fragment.f.data(), 48);
      fragment_pushed = true;
    }
    if (count == 1) {
      draw_indexed(pass, d.instance_buffer, lod.count, lod.first, 1);
    } else {
      gpu::draw_indexed_primitives(pass, lod.count, count, lod.first, 0, 0);
      ++counters_.shadow_instanced_calls;
      counters_.shadow_instanced_draws += count;
    }
    if (instanced) count_instanced_draw(d.instance_buffer, true);

    // Every caster counts, drawn alone or with others.
    made += count;
    if (skinned) ++counters_.skin_casters;
    count_shadow_casters(d, count);
  }
  return made;
}

void Render3D::count_shadow_casters(const ShadowDraw3D& d, uint32_t count) {
  ShadowCounters3D& c = shadow_counters_;
  c.draws += count;
  if (!d.quad) c.lod_draws[std::min<size_t>(d.lod_level, 7)] += count;
  if (d.view < 4) {
    c.cascade_casters[static_cast<size_t>(d.view)] += count;
  } else {
    const size_t s = static_cast<size_t>((d.view - 4) / 6);
    if (s < c.slot_casters.size()) c.slot_casters[s] += count;
  }
}

int64_t Render3D::draw_shadow_target(gpu::CommandBuffer* cb, const gpu::Texture& target, int32_t first_view,
                                     int32_t end_view, uint64_t layout, uint64_t& held_key,
                                     const std::function<ShadowRect3D(int32_t)>& view_rect, const char* label) {
  // Still lights, camera and casters leave the target as it was drawn; the
  // frame still counts the casters that drew it. The key covers the views'
  // receivers and every draw's view, mesh and level, and a target is kept
  // only when each of those draws made it, so this frame's draws are the ones
  // to count.
  const uint64_t key = shadow_views_key(first_view, end_view, layout);
  if (key != 0 && key == held_key) {
    ++shadow_targets_kept_;
    uint32_t made = 0;
    for (const ShadowDraw3D& d : shadow_draws_) {
      if (d.view < first_view || d.view >= end_view || !shadow_view_receives(d.view)) continue;
      ++made;
      count_shadow_casters(d, 1);
    }
    return made;
  }
  held_key = 0;
  gpu::DepthStencilTargetInfo depth;
  depth.texture = target;
  depth.clear_depth = 0.0f;  // reversed depth: far is 0
  depth.load_op = gpu::LoadOp::Clear;
  depth.store_op = gpu::StoreOp::Store;
  depth.cycle = true;
  gpu::RenderPass* pass = gpu::begin_render_pass(cb, nullptr, 0, &depth);
  if (pass == nullptr) {
    platform::log_error("[render3d] BeginGPURenderPass (%s): %s", label, setup_.device->error().c_str());
    return -1;
  }
  const uint32_t made = draw_shadow_list(pass, cb, first_view, end_view, view_rect);
  gpu::end_render_pass(pass);
  // Kept only when every draw made it (a pipeline that failed leaves a hole).
  if (made == shadow_order_.size()) held_key = key;
  return made;
}

bool Render3D::directional_shadow_pass(gpu::CommandBuffer* cb) {
  const auto start = std::chrono::steady_clock::now();
  const FrameEnvironment3D& env = frame_env_;
  if (cb == nullptr || !scene_open_ || !env.cascade0.valid || !ensure_shadow_map(env.cascade0.shadow_map_size)) {
    return false;
  }
  uint64_t layout = fnv1a64(&env.cascade_count, sizeof env.cascade_count);
  for (int32_t v = 0; v < env.cascade_count && v < 4; ++v) {
    const ShadowRect3D r = cascade_rect_for_view(v);
    const int32_t rect[4] = {r.x, r.y, r.width, r.height};
    layout = fnv1a64(rect, sizeof rect, layout);
  }
  const int64_t made = draw_shadow_target(cb, shadow_map_, 0, env.cascade_count, layout, shadow_map_key_,
                                          [this](int32_t view) { return cascade_rect_for_view(view); }, "shadow");
  if (made < 0) return false;
  shadow_counters_.casters += static_cast<uint64_t>(made);
  draw_count_ += static_cast<uint64_t>(made);
  shadow_counters_.directional_ran = true;
  shadow_counters_.cpu_ms += ms_since(start);
  return true;
}

bool Render3D::positional_shadow_pass(gpu::CommandBuffer* cb) {
  const auto start = std::chrono::steady_clock::now();
  const PositionalShadows3D& pos = frame_env_.positional;
  if (cb == nullptr || !scene_open_ || pos.used == 0 || !ensure_positional_atlas(pos.header.atlas_size)) return false;
  const uint64_t layout = fnv1a64(&pos.used, sizeof pos.used, fnv1a64(&pos.header, sizeof pos.header));
  const ShadowAtlasHeader3D header = pos.header;
  const int64_t made =
      draw_shadow_target(cb, shadow_atlas_, 4, 4 + 6 * pos.used, layout, shadow_atlas_key_,
                         [header](int32_t view) { return positional_tile_rect(header, view); }, "positional shadow");
  if (made < 0) return false;
  shadow_counters_.positional_casters += static_cast<uint64_t>(made);
  draw_count_ += static_cast<uint64_t>(made);
  shadow_counters_.positional_ran = true;
  shadow_counters_.cpu_ms += ms_since(start);
  return true;
}

void Render3D::report_shadow_limits() {
  const PositionalShadows3D& pos = frame_env_.positional;
  if (pos.dropped > 0 && !shadow_limit_reported_) {
    shadow_limit_reported_ = true;
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.shadow.limit")
        .str("kind", "omni_spot")
        .integer("max", pos.header.max_lights)
        .integer("requested", pos.requested)
        .integer("dropped", pos.dropped)
        .str("key", "rendering.shadow.positional_max_lights")
        .str("message",
             "more omni / spot lights with shadow: true than the positional atlas has slots: the farthest from the "
             "camera light without a shadow")
        .str("fix",
             "raise project.json rendering.shadow.positional_max_lights (<= 8; the tiles get smaller), or turn "
             "shadow off on the lights that do not need one");
    platform::log_warning("%s", line.build().c_str());
  }
  if (pos.too_wide > 0 && !shadow_spot_angle_reported_) {
    shadow_spot_angle_reported_ = true;
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.shadow.spot_angle")
        .integer("lights", pos.too_wide)
        .num("max", 90.0)
        .str("message",
             "a SpotLight3D with shadow: true has spot_angle >= 90 degrees (one perspective map cannot see a "
             "180-degree cone): it lights without a shadow")
        .str("fix", "narrow spot_angle below 90, or use an OmniLight3D for a wide light with a shadow");
    platform::log_warning("%s", line.build().c_str());
  }
}

void Render3D::write_shadow_stats(std::ostream& out) const {
  const FrameEnvironment3D& env = frame_env_;
  const ShadowCounters3D& c = shadow_counters_;
  const bool lit = active_;
  const PositionalShadows3D& pos = env.positional;
  const ShadowAtlasHeader3D header = lit ? pos.header : positional_atlas_header(setup_.settings);
  out << ",\"mode\":\"" << shadow_mode_name(lit ? env.shadow_mode : 0) << "\",\"blend_splits\":"
      << flag(lit && env.blend_active) << ",\"cascades\":[";
  const int32_t count = lit && env.cascade0.valid ? env.cascade_count : 0;
  for (int32_t i = 0; i < count; ++i) {
    const RenderView3D& v = i == 0 ? env.cascade0 : env.cascades[static_cast<size_t>(i - 1)];
    out << (i > 0 ? "," : "") << "{\"index\":" << i << ",\"near\":" << v.view_near << ",\"far\":" << v.view_far
        << ",\"rect\":[" << v.rect.x << ',' << v.rect.y << ',' << v.rect.width << ',' << v.rect.height
        << "],\"texel_m\":" << v.texel_m << ",\"blur\":" << v.blur << ",\"spread\":" << v.split_scale
        << ",\"casters\":" << c.cascade_casters[static_cast<size_t>(i)] << '}';
  }
  const int32_t tiles = lit ? count_positional_tiles(pos) : 0;
  out << "],\"passes\":" << (c.directional_ran ? 1 : 0) + (c.positional_ran ? 1 : 0)
      << ",\"views\":" << (c.directional_ran ? count : 0) + (c.positional_ran ? tiles : 0)
      << ",\"cpu_ms\":" << c.cpu_ms;
  out << ",\"positional\":{\"requested\":" << (lit ? pos.requested : 0) << ",\"active\":" << flag(c.positional_ran)
      << ",\"lights\":" << (lit ? pos.used : 0) << ",\"dropped\":" << (lit ? pos.dropped : 0)
      << ",\"too_wide\":" << (lit ? pos.too_wide : 0) << ",\"degraded\":[";
  bool first = true;
  if (lit && pos.dropped > 0) {
    out << "\"positional_max_lights\"";
    first = false;
  }
  if (lit && pos.too_wide > 0) out << (first ? "" : ",") << "\"spot_angle_too_wide\"";
  out << "],\"atlas_size\":" << setup_.settings.positional_atlas_size << ",\"max_lights\":" << header.max_lights
      << ",\"grid\":" << header.grid << ",\"tile_size\":" << header.tile_size << ",\"tiles_used\":" << tiles
      << ",\"tiles_total\":" << header.grid * header.grid << ",\"casters\":" << c.positional_casters
      << ",\"culled\":" << c.positional_culled << ",\"masked\":" << c.positional_masked
      << ",\"allocated\":" << flag(static_cast<bool>(shadow_atlas_)) << ",\"shadows\":[";
  const int32_t used = lit ? pos.used : 0;
  for (int32_t s = 0; s < used; ++s) {
    const ShadowSlot3D& slot = pos.slots[static_cast<size_t>(s)];
    out << (s > 0 ? "," : "") << "{\"slot\":" << s << ",\"light\":" << slot.light << ",\"type\":\""
        << (slot.kind == 1 ? "spot" : "omni") << "\",\"tiles\":" << slot.faces << ",\"first_tile\":" << slot.first_tile
        << ",\"range\":" << slot.far_distance << ",\"texel_m_per_m\":" << slot.texel_per_m << ",\"blur\":" << slot.blur
        << ",\"bias_m\":" << slot.depth_bias << ",\"casters\":" << c.slot_casters[static_cast<size_t>(s)] << '}';
  }
  out << "]}";
}

}  // namespace game
