// The GPU half of the 3D particle batch: the shader, samplers and shared
// index buffer made once, the vertex buffer that doubles as it grows, the
// frame's upload, the pipelines per blend and the recording of one draw.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "assets/texture.h"
#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/particles/particle_batch_3d.h"

namespace game {
namespace {

constexpr const char* kBlendNames[4] = {"normal", "additive", "multiply", "screen"};

// Unless a case changes the alpha factors, the target's alpha builds up as coverage: src + dst *
// (1 - src).
gpu::ColorTargetBlendState blend_state(bool trail, int32_t blend) {
  using F = gpu::BlendFactor;
  gpu::ColorTargetBlendState s;
  s.enable_blend = true;
  s.src_alpha_blendfactor = F::One;
  s.dst_alpha_blendfactor = F::OneMinusSrcAlpha;
  // These factors expect colour already multiplied by its alpha, unlike the default case below,
  // where the blending itself multiplies.
  if (trail) {
    s.src_color_blendfactor = F::One;
    s.dst_color_blendfactor = F::OneMinusSrcAlpha;
    return s;
  }
  switch (blend) {
    case 1:
      s.src_color_blendfactor = F::SrcAlpha;
      s.dst_color_blendfactor = F::One;
      s.src_alpha_blendfactor = F::Zero;
      s.dst_alpha_blendfactor = F::One;
      break;
    // The result is src * dst + dst * (1 - alpha): at alpha 1, 0.5 over 0.8 gives 0.4.
    case 2:
      s.src_color_blendfactor = F::DstColor;
      s.dst_color_blendfactor = F::OneMinusSrcAlpha;
      break;
    // The result is src + dst * (1 - src): 0.5 over 0.5 gives 0.75, and with inputs from 0 to 1
    // the sum stays within 1.
    case 3:
      s.src_color_blendfactor = F::One;
      s.dst_color_blendfactor = F::OneMinusSrcColor;
      break;
    default:
      s.src_color_blendfactor = F::SrcAlpha;
      s.dst_color_blendfactor = F::OneMinusSrcAlpha;
      break;
  }
  return s;
}

}  // namespace

// Emptying the handles is what makes pipeline_for build again on the next request.
void ParticleBatch3D::release_pipelines() {
  gpu::Device* device = setup_.device;
  for (gpu::GraphicsPipeline& p : pipelines_) {
    if (device != nullptr && p) device->release_graphics_pipeline(p);
    p = {};
  }
  if (device != nullptr && trail_pipeline_) device->release_graphics_pipeline(trail_pipeline_);
  trail_pipeline_ = {};
}

// Drops the GPU objects and the queued draws but keeps the supplied functions. device is cleared
// last, because the releases need it, and setup must then run again before anything can be
// created. Clearing unavailable_ lets the next device try where an earlier one failed.
void ParticleBatch3D::release_gpu_resources() {
  release_pipelines();
  gpu::Device* device = setup_.device;
  if (device != nullptr) {
    device->release_shader(vertex_shader_);
    device->release_sampler(nearest_);
    device->release_sampler(linear_);
    device->release_sampler(trail_sampler_);
    device->release_buffer(index_buffer_);
    device->release_buffer(vertex_buffer_);
    device->release_transfer_buffer(transfer_);
  }
  vertex_shader_ = {};
  nearest_ = linear_ = trail_sampler_ = {};
  index_buffer_ = vertex_buffer_ = {};
  transfer_ = {};
  index_uploaded_ = false;
  capacity_ = 0;
  resources_ready_ = unavailable_ = frame_ready_ = false;
  draws_.clear();
  staging_.clear();
  setup_.device = nullptr;
}

// The release comes first because it needs the device that clearing setup_ would lose.
void ParticleBatch3D::shutdown() {
  release_gpu_resources();
  setup_ = ParticleBatchSetup3D{};
}

// Makes the objects that last across frames when upload or warm_pipelines first has work to do.
// The result is latched both ways: success sets resources_ready_, failure sets unavailable_, so
// the error is logged once and later calls return at once until release_gpu_resources. A null
// device returns false without latching.
bool ParticleBatch3D::ensure_resources() {
  if (resources_ready_) return true;
  if (unavailable_ || setup_.device == nullptr) return false;
  gpu::Device* device = setup_.device;
  if (!vertex_shader_ && setup_.vertex_shader) {
    vertex_shader_ = setup_.vertex_shader("particles3d.vert", gpu::ShaderStage::Vertex, 0, 1);
  }
  const auto sampler = [device](gpu::Filter filter, gpu::SamplerAddressMode u) {
    gpu::SamplerCreateInfo info;
    info.min_filter = info.mag_filter = filter;
    info.address_mode_u = u;
    info.address_mode_v = info.address_mode_w = gpu::SamplerAddressMode::ClampToEdge;
    return device->create_sampler(info);
  };
  if (!nearest_) nearest_ = sampler(gpu::Filter::Nearest, gpu::SamplerAddressMode::ClampToEdge);
  if (!linear_) linear_ = sampler(gpu::Filter::Linear, gpu::SamplerAddressMode::ClampToEdge);
  // Repeat applies to u alone: a trail's coordinates may run past 1 there and tile the texture,
  // while v stays at the edge.
  if (!trail_sampler_) trail_sampler_ = sampler(gpu::Filter::Linear, gpu::SamplerAddressMode::Repeat);
  if (!index_buffer_) {
    index_buffer_ = device->create_buffer({gpu::BufferUsage::Index, kParticleIndexBytes3D, "particle3d indices"});
  }
  const bool samplers = nearest_ && linear_ && trail_sampler_;
  if (vertex_shader_ && samplers && index_buffer_) {
    resources_ready_ = true;
    return true;
  }
  unavailable_ = true;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.particles.unavailable")
      .boolean("particles3d_vert", static_cast<bool>(vertex_shader_))
      .boolean("sampler", samplers)
      .boolean("index_buffer", static_cast<bool>(index_buffer_))
      .str("message", "Particles3D cannot draw")
      .str("fix",
           "rebuild the engine so that its built shader folder holds particles3d.vert / particles3d.frag / "
           "trail3d.frag; a pack must ship them too");
  platform::log_error("%s", line.build().c_str());
  return false;
}

// capacity_ counts vertices, not bytes. It starts at 1024 and doubles until the frame fits, so
// 5000 vertices lead to 8192. Doubling keeps new buffers rare as a scene grows.
bool ParticleBatch3D::ensure_buffers() {
  const size_t needed = staging_.size();
  if (needed <= capacity_ && vertex_buffer_ && transfer_) return true;
  gpu::Device* device = setup_.device;
  uint64_t cap = capacity_ == 0 ? kParticleFirstCapacity3D : capacity_;
  while (cap < needed) cap *= 2;
  device->release_buffer(vertex_buffer_);
  device->release_transfer_buffer(transfer_);
  capacity_ = static_cast<uint32_t>(cap);
  vertex_buffer_ =
      device->create_buffer({gpu::BufferUsage::Vertex, capacity_ * static_cast<uint32_t>(sizeof(ParticleVertex3D)),
                             "particle3d vertices"});
  // The upload buffer has room for the indexes behind capacity_ vertices; upload relies on that
  // layout for index_offset.
  transfer_ = device->create_transfer_buffer(
      {gpu::TransferBufferUsage::Upload, capacity_ * static_cast<uint32_t>(sizeof(ParticleVertex3D)) +
                                             kParticleIndexBytes3D});
  if (vertex_buffer_ && transfer_) return true;
  platform::log_error("[render3d] particle buffers (%u vertices) could not be created: %s", capacity_,
                      device->error().c_str());
  device->release_buffer(vertex_buffer_);
  device->release_transfer_buffer(transfer_);
  vertex_buffer_ = {};
  transfer_ = {};
  // Zero capacity sends the next upload through creation again; unlike in ensure_resources, a
  // failure here is not latched.
  capacity_ = 0;
  return false;
}

// Copies all staged vertices at once, so it must run after the frame's last push. frame_ready_
// goes false first and true only at the end: an early return leaves draw with nothing to record,
// instead of drawing from old vertices.
void ParticleBatch3D::upload(gpu::CommandBuffer* cb) {
  frame_ready_ = false;
  if (staging_.empty() || cb == nullptr || !ensure_resources()) return;
  const int64_t start = steady_now_ns();
  if (!ensure_buffers()) return;
  gpu::Device* device = setup_.device;
  auto* mapped = static_cast<uint8_t*>(device->map_transfer_buffer(transfer_, true));
  if (mapped == nullptr) {
    platform::log_error("[render3d] map particle staging failed: %s", device->error().c_str());
    return;
  }
  const auto vertex_bytes = static_cast<uint32_t>(staging_.size() * sizeof(ParticleVertex3D));
  std::memcpy(mapped, staging_.data(), vertex_bytes);
  const uint32_t index_offset = capacity_ * static_cast<uint32_t>(sizeof(ParticleVertex3D));
  if (!index_uploaded_) {
    auto* indices = reinterpret_cast<uint16_t*>(mapped + index_offset);
    for (uint32_t i = 0; i < static_cast<uint32_t>(kParticleBatchMaxQuads3D); ++i) {
      // Quad 1 gets 4, 5, 6 and 4, 6, 7: two triangles sharing the diagonal from corner 0 to
      // corner 2. The largest index is 4 * 3999 + 3 = 15999, which fits 16 bits.
      const auto k = static_cast<uint16_t>(4 * i);
      const uint16_t six[6] = {k, static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 2),
                               k, static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 3)};
      std::memcpy(indices + 6 * i, six, sizeof(six));
    }
  }
  device->unmap_transfer_buffer(transfer_);
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  // If the first copy pass cannot begin, index_uploaded_ is still false, so the next upload writes
  // the indexes again.
  if (copy == nullptr) return;
  gpu::upload_to_buffer(copy, {transfer_, 0}, {vertex_buffer_, 0, vertex_bytes}, true);
  if (!index_uploaded_) {
    gpu::upload_to_buffer(copy, {transfer_, index_offset}, {index_buffer_, 0, kParticleIndexBytes3D}, false);
    index_uploaded_ = true;
  }
  gpu::end_copy_pass(copy);
  frame_ready_ = true;
  stats_.upload_ms += elapsed_ms_since(start);
}

void ParticleBatch3D::set_target_format(gpu::TextureFormat color, gpu::TextureFormat second, gpu::TextureFormat depth,
                                        gpu::SampleCount samples) {
  // A pipeline is tied to the formats and sample count of its targets, so a change drops them all;
  // the early return keeps them when the same values come again.
  if (color == color_format_ && second == second_format_ && depth == depth_format_ && samples == samples_) return;
  color_format_ = color;
  second_format_ = second;
  depth_format_ = depth;
  samples_ = samples;
  release_pipelines();
}

// Builds for the target formats set last. A failure returns an empty handle, which pipeline_for
// does not take as built, so a later request tries again. Only successful builds count in
// pipeline_builds_ and reach pipeline_created.
gpu::GraphicsPipeline ParticleBatch3D::create_pipeline(const char* stem, const char* name, int32_t blend) {
  gpu::Device* device = setup_.device;
  const auto start = std::chrono::steady_clock::now();
  const gpu::Shader fs = setup_.fragment_shader ? setup_.fragment_shader(stem, 2, 0) : gpu::Shader{};
  if (!fs || !vertex_shader_) {
    platform::log_error("[render3d] particles3d pipeline (%s): %s", name,
                        fs ? "no particles3d.vert" : "fragment shader missing");
    return {};
  }
  const bool trail = std::strcmp(name, "trail") == 0;
  const gpu::VertexBufferDescription buffer{0, sizeof(ParticleVertex3D), gpu::VertexInputRate::Vertex, 0};
  // Position at byte 0, texture coordinates at 12, colour with alpha at 20: this must follow the
  // field order of ParticleVertex3D.
  const gpu::VertexAttribute attributes[3] = {{0, 0, gpu::VertexElementFormat::Float3, 0},
                                              {1, 0, gpu::VertexElementFormat::Float2, 12},
                                              {2, 0, gpu::VertexElementFormat::Float4, 20}};
  gpu::ColorTargetDescription targets[2];
  targets[0].format = color_format_ != gpu::TextureFormat::Invalid ? color_format_ : setup_.scene_format;
  targets[0].blend_state = blend_state(trail, blend);
  const bool second = second_format_ != gpu::TextureFormat::Invalid;
  if (second) {
    // A pipeline must describe the second target when its pass has one; the write mask of 0 keeps
    // particles from changing it.
    targets[1].format = second_format_;
    targets[1].blend_state.enable_color_write_mask = true;
    targets[1].blend_state.color_write_mask = 0;
  }
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_shader = vertex_shader_;
  info.fragment_shader = fs;
  info.vertex_input_state = {&buffer, 1, attributes, 3};
  info.primitive_type = gpu::PrimitiveType::TriangleList;
  info.rasterizer_state.cull_mode = gpu::CullMode::None;
  info.rasterizer_state.front_face = gpu::FrontFace::Clockwise;
  info.multisample_state.sample_count = samples_;
  info.depth_stencil_state.enable_depth_test = depth_format_ != gpu::TextureFormat::Invalid;
  info.depth_stencil_state.compare_op = gpu::CompareOp::GreaterOrEqual;  // reversed depth
  // Nearer geometry hides particles, but they write no depth, so overlapping blended quads do not
  // cut each other out; their order comes from build_draw_list.
  info.depth_stencil_state.enable_depth_write = false;
  info.target_info.color_target_descriptions = targets;
  info.target_info.num_color_targets = second ? 2 : 1;
  info.target_info.depth_stencil_format = depth_format_;
  info.target_info.has_depth_stencil_target = depth_format_ != gpu::TextureFormat::Invalid;
  info.label = "particles3d";
  const gpu::GraphicsPipeline p = device->create_graphics_pipeline(info);
  if (!p) {
    platform::log_error("[render3d] particles3d pipeline (%s): %s", name, device->error().c_str());
    return {};
  }
  ++pipeline_builds_;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (setup_.pipeline_created) setup_.pipeline_created("particles", stem, name, ms);
  return p;
}

// Builds ahead what draw would otherwise build in the middle of a pass. Call it after the frame's
// push and expect calls. The bits are those of expect: blends 0 and 3 with a trail give 1 + 8 + 16
// = 25.
void ParticleBatch3D::warm_pipelines() {
  uint32_t wanted = expected_;
  for (const ParticleDraw3D& d : draws_) wanted |= d.is_trail ? 16u : 1u << std::clamp(d.blend, 0, 3);
  if (wanted == 0 || !ensure_resources()) return;
  for (int32_t blend = 0; blend < 4; ++blend) {
    if ((wanted & (1u << blend)) != 0) pipeline_for(false, blend);
  }
  if ((wanted & 16u) != 0) pipeline_for(true, 0);
}

gpu::GraphicsPipeline ParticleBatch3D::pipeline_for(bool trail, int32_t blend) {
  if (trail) {
    if (!trail_pipeline_) trail_pipeline_ = create_pipeline("trail3d.frag", "trail", 0);
    return trail_pipeline_;
  }
  const size_t b = static_cast<size_t>(std::clamp(blend, 0, 3));
  if (!pipelines_[b]) pipelines_[b] = create_pipeline("particles3d.frag", kBlendNames[b], blend);
  return pipelines_[b];
}

// The rows are copied, so the pointer need not outlive the call. begin_frame does not reset the
// fog: it holds until the next set_fog.
void ParticleBatch3D::set_fog(const gpu::TextureSamplerBinding& volume, const UniformBlock3D<80>* rows) {
  fog_volume_ = volume;
  fog_on_ = rows != nullptr;
  if (rows != nullptr) fog_rows_ = *rows;
}

// index is the one in a MergedDraw3D with is_particle set. current is the pipeline last bound in
// this pass and is shared with the caller: it must be updated when other pipelines are bound, or
// the bind below is skipped while another one is active.
void ParticleBatch3D::draw(gpu::RenderPass* pass, gpu::CommandBuffer* cb, uint32_t index,
                           gpu::GraphicsPipeline& current) {
  if (!frame_ready_ || index >= draws_.size()) return;
  const ParticleDraw3D& d = draws_[index];
  if (d.quads <= 0) return;
  gpu::Texture texture{};
  if (d.is_trail) {
    texture = d.texture != nullptr && d.texture->texture ? d.texture->texture : setup_.fallback_texture;
  } else {
    if (d.texture == nullptr || !d.texture->texture) return;
    texture = d.texture->texture;
  }
  const gpu::GraphicsPipeline pipeline = pipeline_for(d.is_trail, d.blend);
  if (!pipeline) return;
  if (pipeline != current) {
    gpu::bind_graphics_pipeline(pass, pipeline);
    current = pipeline;
  }
  // Binding at this draw's first vertex lets its indexes start at 0. Indexes of 16 bits could not
  // address the whole staging array once trails take it past 65536 vertices.
  const gpu::BufferBinding vertices{vertex_buffer_, static_cast<uint32_t>(d.first_vertex) *
                                                        static_cast<uint32_t>(sizeof(ParticleVertex3D))};
  gpu::bind_vertex_buffers(pass, 0, &vertices, 1);
  gpu::bind_index_buffer(pass, {index_buffer_, 0}, gpu::IndexElementSize::Bits16);
  const gpu::Sampler sampler = d.is_trail ? trail_sampler_ : d.linear_filter ? linear_ : nearest_;
  // Particles and trails read the fog volume as their second pair.
  const gpu::TextureSamplerBinding bindings[2] = {{texture, sampler}, fog_volume_};
  const bool fogged = fog_volume_.texture && fog_volume_.sampler;
  gpu::bind_fragment_samplers(pass, 0, bindings, 2);
  gpu::push_vertex_uniform_data(cb, 0, d.view_projection.m.data(), 64);
  if (fogged && fog_on_) {
    // The rows go to byte 256 - 80 = 176, which is float 44, where prepare_draw left zeros;
    // without fog those zeros are sent. Patching a copy leaves the queued block unchanged, so the
    // same draw can be recorded again with other fog.
    UniformBlock3D<256> block = d.fragment;
    std::memcpy(block.f.data() + (256 - 80) / 4, fog_rows_.f.data(), 80);
    gpu::push_fragment_uniform_data(cb, 0, block.data(), block.size());
  } else {
    gpu::push_fragment_uniform_data(cb, 0, d.fragment.data(), d.fragment.size());
  }
  gpu::draw_indexed_primitives(pass, static_cast<uint32_t>(d.quads) * 6u, 1, 0, 0, 0);
  // Counted at recording, so draws that returned early above stay out of the totals.
  if (d.is_trail) {
    ++stats_.trail_draws;
  } else {
    ++stats_.draws;
  }
}

}  // namespace game
