// Multimesh instance sets in the renderer: the store of uploaded instance
// buffers, the per-chunk draw submission (band test, level of detail,
// shadows, colour draw), the binding and drawing of instanced draws in the
// passes, the instanced vertex shaders and the "multimesh" statistics.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/device/gpu_tiers.h"
#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/draw_values_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A valid first cascade or one positional slot in use is enough; with neither, draw_multimesh
// skips its whole shadow step.
bool frame_casts_shadows(const FrameEnvironment3D& env) { return env.cascade0.valid != 0 || env.positional.used > 0; }

}  // namespace

// The tables are function statics because the state is built on them and callers get a reference
// to it: they must last as long as the program. Locations 4 to 9 step by 16 bytes, which fills the
// 96-byte record exactly.
const gpu::VertexInputState& instanced_vertex_input() {
  static const gpu::VertexBufferDescription buffers[2] = {
      {0, sizeof(MeshVertex3D), gpu::VertexInputRate::Vertex, 0},
      {1, sizeof(MultiMeshGpuInstance3D), gpu::VertexInputRate::Instance, 0},
  };
  static const gpu::VertexAttribute attributes[10] = {
      {0, 0, gpu::VertexElementFormat::Float3, 0},  {1, 0, gpu::VertexElementFormat::Float3, 12},
      {2, 0, gpu::VertexElementFormat::Float2, 24}, {3, 0, gpu::VertexElementFormat::Ubyte4Norm, 32},
      {4, 1, gpu::VertexElementFormat::Float4, 0},  {5, 1, gpu::VertexElementFormat::Float4, 16},
      {6, 1, gpu::VertexElementFormat::Float4, 32}, {7, 1, gpu::VertexElementFormat::Float4, 48},
      {8, 1, gpu::VertexElementFormat::Float4, 64}, {9, 1, gpu::VertexElementFormat::Float4, 80},
  };
  static const gpu::VertexInputState state{buffers, 2, attributes, 10};
  return state;
}

// Converts the instances to GPU records, uploads them and files the buffer under a new id. Bad
// arguments, a renderer without device or depth format, and a failed upload all return 0, which is
// never a set's id because ids start at 1.
int Render3D::create_multimesh(const MultiMeshInstanceData3D* instances, int count) {
  if (scene_depth_.chosen == gpu::TextureFormat::Invalid || setup_.device == nullptr || instances == nullptr ||
      count < 1) {
    return 0;
  }
  const auto start = Clock::now();
  // Without a tier table the feature counts as allowed. The answer is stored with the set because
  // it also decides the buffer's usage flags, which are fixed when the buffer is created.
  const bool cull_capable = setup_.tiers == nullptr || setup_.tiers->allows("multimesh_gpu_cull");
  const gpu::BufferUsageFlags usage =
      gpu::BufferUsage::Vertex | (cull_capable ? gpu::BufferUsage::ComputeStorageRead : 0u);
  // In 64 bits: a set past the GPU layer's 32-bit sizes fails at the
  // upload's set-up before any memory is taken for it.
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(count)} * sizeof(MultiMeshGpuInstance3D);
  // At 96 bytes each, 44,739,242 instances still fit in 32 bits and one more does not.
  // instance_stream relies on this limit when it computes byte offsets in 32 bits.
  if (bytes > std::numeric_limits<uint32_t>::max()) {
    upload_gpu_buffer(*setup_.device, nullptr, bytes, "multimesh instances", usage);
    return 0;
  }
  std::vector<MultiMeshGpuInstance3D> gpu_instances(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    gpu_instances[static_cast<size_t>(i)] = build_gpu_instance(instances[i], setup_.convert_color);
  }
  const gpu::Buffer buffer = upload_gpu_buffer(*setup_.device, gpu_instances.data(), bytes, "multimesh instances", usage);
  if (!buffer) return 0;
  // The id is taken only after the upload has succeeded, so a failed one uses up no id.
  const int id = multimesh_.next_id++;
  multimesh_.sets[id] = MultiMeshSet3D{buffer, static_cast<uint32_t>(count), cull_capable};
  ++multimesh_.uploads;
  const double ms = elapsed_ms(start);
  multimesh_.upload_ms += ms;
  multimesh_.upload_max_ms = std::max(multimesh_.upload_max_ms, ms);
  return id;
}

// An unknown id, 0 included, does nothing. Ids are not given out twice, so a stale one cannot
// release another set's buffer.
void Render3D::destroy_multimesh(int id) {
  auto it = multimesh_.sets.find(id);
  if (it == multimesh_.sets.end()) return;
  if (setup_.device != nullptr) setup_.device->release_buffer(it->second.buffer);
  multimesh_.sets.erase(it);
}

// The sideways reach of the sway in world units, with y always 0: wind 0.5, amplitude 0.2 and
// direction (1, 0) give (0.1, 0, 0). The negated tests also send NaN to the zero result.
Vec3d Render3D::wind_sway_offset(const DrawParams3D& params) const {
  const double w = frame_env_.wind_now, a = params.sway.amplitude;
  if (!(a > 0.0) || !(w > 0.0)) return {};
  return {w * a * frame_env_.wind_x, 0.0, w * a * frame_env_.wind_z};
}

// Builds the previous-frame block from the history kept under draw_key, then stores the current
// transform and sway for the next frame. A second call with the same key in a frame gets the
// cached block and leaves the history alone; key 0 is never cached. Without a history entry the
// current values stand in for the previous ones, so the chunk shows no movement of its own.
UniformBlock3D<96> Render3D::chunk_motion_block(const Transform3D& transform, uint64_t draw_key, const Vec3d& sway) {
  if (draw_key != 0) {
    const auto cached = multimesh_.motion_cache.find(draw_key);
    if (cached != multimesh_.motion_cache.end()) return cached->second;
  }
  const MotionEntry3D* e = motion_history_.find(draw_key);
  const UniformBlock3D<96> block = motion_block(motion_history_.previous(), e != nullptr ? e->transform : transform,
                                                e != nullptr ? e->sway : sway, jitter_);
  // Stored only after the block is built, because the block reads the old entry of this same key
  // through e.
  motion_history_.store(draw_key, transform, sway, nullptr, 0);
  if (draw_key != 0) multimesh_.motion_cache[draw_key] = block;
  return block;
}

// Takes one chunk through the band test, then records its draw, then offers it to the shadows, and
// last tests it against the camera. The order matters: the shadow and colour records both refer to
// the chunk draw by index, and a chunk outside the view can still cast a shadow into it.
void Render3D::draw_multimesh(const Transform3D& transform, uint32_t mesh_id, const DrawParams3D& params,
                              const UvTransform3D& uv, const MultiMeshDrawArgs3D& args, uint64_t draw_key) {
  if (!scene_open_ || args.count == 0) return;
  // Comes before the hidden test, so a hidden draw has its pipeline warmed as well.
  warm_pipeline_for_draw(params, false, false, true, false);
  if (params.hidden) {
    ++counters_.visibility_hidden;
    return;
  }
  const GpuMesh3D* mesh = find_mesh(static_cast<int>(mesh_id));
  auto set_it = multimesh_.sets.find(args.multimesh_id);
  if (mesh == nullptr || set_it == multimesh_.sets.end()) return;
  const MultiMeshSet3D& set = set_it->second;
  // The sum is taken in 64 bits: first 4294967295 plus count 1 would wrap to 0 in 32 bits and
  // pass. The error is logged once, and release_multimesh_store does not reset that flag.
  if (uint64_t{set.count} < uint64_t{args.first} + uint64_t{args.count}) {
    if (!multimesh_.range_reported) {
      multimesh_.range_reported = true;
      JsonLine line = JsonLine::in_order();
      line.str("code", "render3d.multimesh.range")
          .integer("first", args.first)
          .integer("count", args.count)
          .integer("instances", set.count)
          .str("message", "a MultiMesh draw names instances past its stream: not drawn")
          .str("fix", "an engine bug (MultiMeshInstance3D chunks its own instances): report it with the scene");
      platform::log_error("%s", line.build().c_str());
    }
    return;
  }
  const auto start = Clock::now();
  MultiMeshCounters3D& c = multimesh_.counters;
  ++c.chunk_draws;
  const Vec3d camera = frame_env_.camera.camera.origin;
  const VisibilityRange3D band = chunk_band(args);
  // Measures to the instance origins, not the mesh extents, as cull_instance does for one
  // instance. The chunk goes only when its whole nearest-to-farthest span misses the band.
  const std::array<float, 2> span = chunk_origin_distances(transform, args.origins, camera);
  if (!band_reaches(band, args.fade_self, span[0], span[1])) {
    ++c.band_culled;
    c.ms += elapsed_ms(start);
    return;
  }
  const AABB local{{mesh->bounds[0], mesh->bounds[1], mesh->bounds[2]},
                   {mesh->bounds[3], mesh->bounds[4], mesh->bounds[5]}};
  const Vec3d offset = wind_sway_offset(params);
  MultiMeshDraw3D draw;
  draw.instance_buffer = set.buffer;
  draw.first = args.first;
  draw.count = args.count;
  draw.block = instanced_vertex_block(transform, camera, args, frame_env_.time, multimesh_.previous_time,
                                      params.sway.frequency, frame_env_.origin);
  draw.cull_entry = register_cull_entry(args.multimesh_id, set, transform, args, local, offset.length());
  // The draw is copied into the vector, so command indices found later must be written to
  // draws[d], not to the local. The entry stays even if the camera test fails, because a shadow
  // draw may already hold d.
  const int32_t d = static_cast<int32_t>(multimesh_.draws.size());
  multimesh_.draws.push_back(draw);

  // Chosen once per chunk, from the bounds of all its instances, and used for both the shadow and
  // the colour draw.
  const uint8_t level = select_mesh_lod(*mesh, transform, args.bounds, params);
  const LodIndexRange3D range = lod_index_range(*mesh, level);
  const bool vertex_colored = mesh->vertex_color != 0 || args.instances_coloured;
  // The chunk's sway is the wind's reach; each instance swings it with its
  // own phase in the vertex shader.
  DrawParams3D still = params;
  still.sway.amplitude = 0.0f;
  const std::array<float, 4> weighting = sway_weighting(params.sway.kind, local);

  if (frame_casts_shadows(frame_env_)) {
    const auto shadow_start = Clock::now();
    // offer_shadow_caster may add nothing; comparing sizes shows whether a shadow draw exists that
    // needs a command.
    const size_t before = shadow_draws_.size();
    ShadowCaster3D caster;
    if (cull_shadow_draw(frame_env_, transform, args.bounds, still, uv, caster, vertex_colored, offset)) {
      // Testing x and z is enough, since wind_sway_offset leaves y at 0.
      if (offset.x != 0.0 || offset.z != 0.0) {
        caster.sway = offset;
        caster.has_sway = 1;
        caster.sway_weight = weighting;
      }
      ShadowDraw3D shadow;
      shadow.mesh_id = mesh_id;
      shadow.instance_buffer = d;
      shadow.lod_level = level;
      offer_shadow_caster(caster, shadow, params.render_layers);
    }
    // One command serves all the shadow draws just added, as they share index d and draw_indexed
    // looks the command up there.
    if (shadow_draws_.size() > before && draw.cull_entry != -1) {
      multimesh_.draws[static_cast<size_t>(d)].shadow_command =
          add_cull_command(draw.cull_entry, 1, range.count, range.first);
    }
    shadow_counters_.cpu_ms += elapsed_ms(shadow_start);
  }

  // The previous-frame block comes first: a culled chunk keeps its key's
  // history too, so it has current motion when it comes back into view.
  UniformBlock3D<96> motion{};
  if (motion_wanted_) motion = chunk_motion_block(transform, draw_key, offset);

  // The reference points into draws_, so nothing may be appended to that vector while it is in
  // use. The pop_back below also relies on this record being the last.
  DrawRecord3D& record = draws_.emplace_back();
  record.kind = 0;
  record.mesh_id = mesh_id;
  if (!cull_draw(frame_env_, transform, args.bounds, still, uv, setup_.convert_color, record, vertex_colored, offset)) {
    draws_.pop_back();
    ++c.frustum_culled;
    ++counters_.culled;
    c.ms += elapsed_ms(start);
    return;
  }
  if (offset.x != 0.0 || offset.z != 0.0) {
    // With w 0 the offset is a direction, so the camera's translation stays out of it and the
    // result can be scaled and added to a clip position.
    const Vec4d clip = frame_env_.view_projection * Vec4d{offset.x, 0.0, offset.z, 0.0};
    record.vertex1.set4(80, static_cast<float>(clip.x), static_cast<float>(clip.y), static_cast<float>(clip.z),
                        static_cast<float>(clip.w));
    // The fourth float of this vec4 lies at 96 + 12 = 108 and belongs to something else, so its
    // present value is read and written back.
    record.vertex1.set4(96, static_cast<float>(offset.x), 0.0f, static_cast<float>(offset.z), record.vertex1.at(108));
    record.vertex1.set4(112, weighting[0], weighting[1], weighting[2], weighting[3]);
    record.swaying = 1;
  }
  record.fragment0.set(136, lod_.dither[0]);
  record.fragment0.set(140, lod_.dither[1]);
  if (motion_wanted_) record.motion = motion;
  record.instance_range = d;
  record.lod_level = level;
  // An instanced record takes no hook; this says so once.
  surface_vertex_hook(record, transform, params, draw_key, false);
  // Requested only now that the record has passed the camera test, so a culled chunk leaves no
  // camera command behind.
  if (draw.cull_entry != -1) {
    multimesh_.draws[static_cast<size_t>(d)].camera_command =
        add_cull_command(draw.cull_entry, 0, range.count, range.first);
  }
  draw_record_fixup(record);
  ++counters_.meshes;
  push_draw();
  c.ms += elapsed_ms(start);
}

// Picks the buffer and byte offset that one side reads its instances from. The culled output is
// used only if the dispatch ran and this side has a command; otherwise the set's own buffer is
// bound at the chunk's first instance. A base of 10 gives offset 960.
gpu::BufferBinding Render3D::instance_stream(const MultiMeshDraw3D& d, int side) const {
  // Culled on the GPU: the side's survivors from its base in the output.
  const int32_t command = side == 0 ? d.camera_command : d.shadow_command;
  if (cull_.dispatched && command != -1 && d.cull_entry >= 0 &&
      static_cast<size_t>(d.cull_entry) < cull_.frame.entries.size()) {
    const MultiMeshCullEntry3D& e = cull_.frame.entries[static_cast<size_t>(d.cull_entry)];
    const int32_t base = side == 0 ? e.camera_base : e.shadow_base;
    return {cull_.output_buffer, static_cast<uint32_t>(base) * uint32_t{sizeof(MultiMeshGpuInstance3D)}};
  }
  return {d.instance_buffer, d.first * uint32_t{sizeof(MultiMeshGpuInstance3D)}};
}

// An index out of range binds nothing. draw_indexed finds 0 instances for a non-negative one, so
// no draw follows with stale buffers.
void Render3D::bind_instanced_colour(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D& record,
                                     gpu::Buffer mesh_vertices) {
  if (record.instance_range < 0 || static_cast<size_t>(record.instance_range) >= multimesh_.draws.size()) return;
  const MultiMeshDraw3D& d = multimesh_.draws[static_cast<size_t>(record.instance_range)];
  const gpu::BufferBinding bindings[2] = {{mesh_vertices, 0}, instance_stream(d, 0)};
  gpu::bind_vertex_buffers(pass, 0, bindings, 2);
  gpu::push_vertex_uniform_data(cb, 2, d.block.f.data(), sizeof(InstancedVertexBlock3D));
}

// Binds side 1, whose survivors are separate from the camera's: cull_instance tests shadows
// against the band alone, not against the planes.
void Render3D::bind_instanced_shadow(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const ShadowDraw3D& draw,
                                     gpu::Buffer mesh_vertices) {
  if (draw.instance_buffer < 0 || static_cast<size_t>(draw.instance_buffer) >= multimesh_.draws.size()) return;
  const MultiMeshDraw3D& d = multimesh_.draws[static_cast<size_t>(draw.instance_buffer)];
  const gpu::BufferBinding bindings[2] = {{mesh_vertices, 0}, instance_stream(d, 1)};
  gpu::bind_vertex_buffers(pass, 0, bindings, 2);
  // Slot 1 is declared by the shader but carries nothing for shadows.
  gpu::push_vertex_uniform_data(cb, 1, d.block.f.data(), 16);
  gpu::push_vertex_uniform_data(cb, 2, d.block.f.data(), sizeof(InstancedVertexBlock3D));
}

// Side 0 is the camera, any other the shadows. A negative index means an ordinary mesh, drawn
// once. For a chunk with a command on this side, the index range and instance count come from the
// command buffer and the arguments here go unused.
void Render3D::draw_indexed(gpu::RenderPass* pass, int32_t index, uint32_t index_count, uint32_t first_index,
                            int side) {
  if (const MultiMeshDraw3D* d = index >= 0 ? culled_draw(index) : nullptr) {
    const int32_t command = side == 0 ? d->camera_command : d->shadow_command;
    if (command != -1) {
      // Commands are 20 bytes each, so command 3 starts at byte 60.
      gpu::draw_indexed_primitives_indirect(pass, cull_.command_buffer, static_cast<uint32_t>(command) * kCullCommandBytes3D,
                                            1);
      ++(side == 0 ? cull_.stats.camera_draws : cull_.stats.shadow_draws);
      return;
    }
    ++cull_.stats.plain_draws;
  }
  const uint32_t instances = index < 0 ? 1 : multimesh_instance_count(index);
  if (instances == 0) return;
  // First instance is 0 because instance_stream has already put the chunk's start into the binding
  // offset; passing it here too would apply it twice.
  gpu::draw_indexed_primitives(pass, index_count, instances, first_index, 0, 0);
}

// The chunk's full count, not what is left after GPU culling. An index out of range gives 0, which
// draw_indexed takes as nothing to draw.
uint32_t Render3D::multimesh_instance_count(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= multimesh_.draws.size()) return 0;
  return multimesh_.draws[static_cast<size_t>(index)].count;
}

// Loads whichever of the three shaders are still missing and succeeds only with all of them.
// Without a loader it returns false but does not mark a failure, so a later call can still
// succeed.
bool Render3D::load_instanced_shaders() {
  MultiMeshStore3D& m = multimesh_;
  if (m.mesh_vs && m.motion_vs && m.shadow_vs) return true;
  if (m.shaders_failed || !setup_.vertex_shader) return false;
  if (!m.mesh_vs) m.mesh_vs = setup_.vertex_shader("mesh3d_instanced.vert", gpu::ShaderStage::Vertex, 0, 3);
  if (!m.motion_vs) m.motion_vs = setup_.vertex_shader("mesh3d_instanced_motion.vert", gpu::ShaderStage::Vertex, 0, 4);
  if (!m.shadow_vs) m.shadow_vs = setup_.vertex_shader("shadow3d_instanced.vert", gpu::ShaderStage::Vertex, 0, 3);
  if (m.mesh_vs && m.motion_vs && m.shadow_vs) return true;
  // Stops further attempts and repeated log lines until release_multimesh_store clears it. Shaders
  // that did load are kept and released there.
  m.shaders_failed = true;
  const auto flag = [](gpu::Shader s) { return s ? "true" : "false"; };
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.multimesh.shaders_unavailable")
      .raw("mesh3d_instanced_vert", flag(m.mesh_vs))
      .raw("mesh3d_instanced_motion_vert", flag(m.motion_vs))
      .raw("shadow3d_instanced_vert", flag(m.shadow_vs))
      .str("message", "MultiMeshInstance3D instances are not drawn")
      .str("fix",
           "rebuild the engine so build/shaders holds mesh3d_instanced.vert / mesh3d_instanced_motion.vert / "
           "shadow3d_instanced.vert (CMakeLists.txt compile_hlsl_shader); an exported game.pak ships them with the "
           "3D shaders (tools/game_pak.py)");
  platform::log_error("%s", line.build().c_str());
  return false;
}

// Meant to run once per frame: a second call would make the previous time equal to this frame's.
// Calls with 1.0 and then 1.5 leave previous 1.0 and current 1.5. The first call uses t for both,
// so the sway does not jump.
void Render3D::set_sway_time(double t) {
  multimesh_.previous_time = multimesh_.time_valid ? multimesh_.time : t;
  multimesh_.time = t;
  multimesh_.time_valid = true;
}

// Clearing the draws ends the life of every index handed out in the last frame, such as
// instance_range in a colour record. The sets and the upload totals carry on.
void Render3D::begin_multimesh_frame() {
  multimesh_.counters = MultiMeshCounters3D{};
  multimesh_.draws.clear();
  multimesh_.motion_cache.clear();
  lod_.counters = LodCounters3D{};
  begin_multimesh_cull_frame();
}

// Adds the chunk's full instance count, so the instance totals do not go down when the GPU culls
// some of them.
void Render3D::count_instanced_draw(int32_t index, bool shadow) {
  const uint64_t n = multimesh_instance_count(index);
  MultiMeshCounters3D& c = multimesh_.counters;
  if (shadow) {
    ++c.shadow_draws;
    c.shadow_instances += n;
  } else {
    ++c.draws;
    c.instances_drawn += n;
  }
}

// Starts with a comma, so it must follow another member of an open JSON object. The GPU cull
// statistics go inside the same braces, before the closing one.
void Render3D::write_multimesh_stats(std::ostream& out) const {
  uint64_t allocated = 0;
  for (const auto& [id, set] : multimesh_.sets) allocated += set.count;
  const MultiMeshCounters3D& c = multimesh_.counters;
  out << ",\"multimesh\":{\"streams\":" << multimesh_.sets.size() << ",\"instances_allocated\":" << allocated
      << ",\"stream_bytes\":" << allocated * sizeof(MultiMeshGpuInstance3D) << ",\"chunk_draws\":" << c.chunk_draws
      << ",\"band_culled\":" << c.band_culled << ",\"frustum_culled\":" << c.frustum_culled
      << ",\"draws\":" << c.draws << ",\"instances_drawn\":" << c.instances_drawn
      << ",\"shadow_draws\":" << c.shadow_draws << ",\"shadow_instances\":" << c.shadow_instances
      << ",\"cpu_ms\":" << c.ms << ",\"uploads\":" << multimesh_.uploads << ",\"upload_ms\":" << multimesh_.upload_ms
      << ",\"upload_max_ms\":" << multimesh_.upload_max_ms;
  write_gpu_cull_stats(out);
  out << '}';
}

// Each handle is emptied after its release, so a second call releases nothing twice. Without a
// device the handles are just dropped.
void Render3D::release_instanced_pipelines() {
  gpu::Device* device = setup_.device;
  for (auto& shading : multimesh_.mesh_pipelines) {
    for (auto& family : shading) {
      for (gpu::GraphicsPipeline& p : family) {
        if (device != nullptr && p) device->release_graphics_pipeline(p);
        p = {};
      }
    }
  }
  for (gpu::GraphicsPipeline& p : multimesh_.prepass_pipelines) {
    if (device != nullptr && p) device->release_graphics_pipeline(p);
    p = {};
  }
  for (gpu::GraphicsPipeline& p : multimesh_.shadow_pipelines) {
    if (device != nullptr && p) device->release_graphics_pipeline(p);
    p = {};
  }
}

// Returns the store to a state that can load and upload again: the failure mark is cleared, and
// the next set_sway_time starts without a previous time. next_id is left alone, so an id from
// before the teardown cannot name a newer set.
void Render3D::release_multimesh_store() {
  release_multimesh_cull();
  release_instanced_pipelines();
  MultiMeshStore3D& m = multimesh_;
  if (gpu::Device* device = setup_.device) {
    device->release_shader(m.mesh_vs);
    device->release_shader(m.motion_vs);
    device->release_shader(m.shadow_vs);
    for (auto& [id, set] : m.sets) device->release_buffer(set.buffer);
  }
  m.mesh_vs = m.motion_vs = m.shadow_vs = {};
  m.shaders_failed = false;
  m.sets.clear();
  m.draws.clear();
  m.motion_cache.clear();
  m.time_valid = false;
}

}  // namespace game
