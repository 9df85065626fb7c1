// The probes' GPU objects: the bake's textures, the integrate and equirect
// pipelines with their shared vertex shader, and three samplers.
#include "core/json_line.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/probes/probes_3d.h"

namespace game {
namespace {

// Only u takes the caller's address mode; v and w clamp. A max_lod of 0 holds sampling at level 0,
// while a large one leaves a whole mip chain reachable.
gpu::Sampler make_sampler(gpu::Device& device, gpu::Filter filter, gpu::SamplerAddressMode u, float max_lod) {
  gpu::SamplerCreateInfo s;
  s.min_filter = s.mag_filter = filter;
  s.mipmap_mode = gpu::SamplerMipmapMode::Nearest;
  s.address_mode_u = u;
  s.address_mode_v = s.address_mode_w = gpu::SamplerAddressMode::ClampToEdge;
  s.min_lod = 0.0f;
  s.max_lod = max_lod;
  return device.create_sampler(s);
}

}  // namespace

// The old objects must go before config_ is replaced, because destroy releases them through the
// device stored there.
void Probes3D::release(const Probes3DConfig& config) {
  destroy();
  config_ = config;
}

// Can be called repeatedly: every handle is emptied after its release, so a second call finds
// nothing to hand to the device. The failure flags are cleared too, which lets the pipelines be
// tried again. The configuration and the frame's records are kept.
void Probes3D::destroy() {
  release_textures();
  // Only handles that exist reach the device: a destructor after teardown
  // has none left and must not touch a device that may be gone.
  if (config_.device != nullptr) {
    if (integrate_) config_.device->release_graphics_pipeline(integrate_);
    if (equirect_) config_.device->release_graphics_pipeline(equirect_);
    if (vertex_shader_) config_.device->release_shader(vertex_shader_);
    for (gpu::Sampler& s : samplers_) {
      if (s) config_.device->release_sampler(s);
    }
  }
  integrate_ = equirect_ = {};
  vertex_shader_ = {};
  samplers_ = {};
  integrate_failed_ = equirect_failed_ = false;
  state_ = ProbeBakeState::None;
  // With the signature back at 0, the state no longer refers to the records of the destroyed bake.
  signature_ = 0;
}

// Replaces whatever `out` held. On failure `out` is left with an empty handle and size 0, since
// the size is written only once the texture exists.
bool Probes3D::make_texture(ProbeTexture3D& out, gpu::TextureFormat format, bool depth, uint32_t width,
                            uint32_t height, uint32_t levels, const char* label) {
  release_texture(out);
  if (config_.device == nullptr) return false;
  gpu::TextureCreateInfo t;
  t.format = format;
  // Sampler use is added to both kinds because a later step reads what was drawn: integration
  // samples the capture's depth as well as its colour.
  t.usage = gpu::TextureUsage::Sampler | (depth ? gpu::TextureUsage::DepthStencilTarget : gpu::TextureUsage::ColorTarget);
  t.width = width;
  t.height = height;
  t.num_levels = levels;
  t.label = label;
  out.texture = config_.device->create_texture(t);
  if (!out.texture) return false;
  out.width = width;
  out.height = height;
  return true;
}

// Resets the whole record, size included, so releasing an empty or already released texture does
// nothing.
void Probes3D::release_texture(ProbeTexture3D& texture) {
  if (config_.device != nullptr && texture.texture) config_.device->release_texture(texture.texture);
  texture = ProbeTexture3D{};
}

// Frees what only the capture and prefilter steps use and leaves both atlases alone, so the baked
// light can outlive its working textures.
void Probes3D::release_capture_textures() {
  release_texture(gi_capture_);
  release_texture(gi_capture_depth_);
  release_texture(reflection_capture_);
  release_texture(reflection_capture_depth_);
  release_texture(equirect_textures_[0]);
  release_texture(equirect_textures_[1]);
  release_texture(capture_shadow_);
}

void Probes3D::release_textures() {
  release_capture_textures();
  release_texture(atlases_[0]);
  release_texture(atlases_[1]);
  // The flags go with the textures: a new atlas has undefined contents, and a flag left true would
  // make the first GI batch load them instead of clearing.
  atlas_cleared_ = {};
}

// Creates only the samplers that are still empty, so a call after a partial failure retries just
// the missing ones.
bool Probes3D::ensure_samplers() {
  if (config_.device == nullptr) return false;
  gpu::Device& device = *config_.device;
  if (!samplers_[0]) samplers_[0] = make_sampler(device, gpu::Filter::Nearest, gpu::SamplerAddressMode::ClampToEdge, 0.0f);
  if (!samplers_[1]) samplers_[1] = make_sampler(device, gpu::Filter::Linear, gpu::SamplerAddressMode::ClampToEdge, 0.0f);
  // An equirect image wraps around horizontally, so u repeats to hide the seam while v clamps at
  // the poles. The high max_lod is needed because the blur passes read from levels above 0.
  if (!samplers_[2]) samplers_[2] = make_sampler(device, gpu::Filter::Linear, gpu::SamplerAddressMode::Repeat, 1000.0f);
  return samplers_[0] && samplers_[1] && samplers_[2];
}

// Both pipelines draw the renderer's unit quad into one RGBA16F target:
// 36-byte vertices with the position at location 0, no culling, no depth.
gpu::GraphicsPipeline Probes3D::make_probe_pipeline(gpu::Shader fragment, const char* label) {
  // The stride is 36 bytes although only the first 12, the Float3 position, are read; it has to
  // match the quad's vertex buffer or every vertex after the first is fetched from the wrong
  // place.
  const gpu::VertexBufferDescription buffer{0, 36, gpu::VertexInputRate::Vertex, 0};
  const gpu::VertexAttribute attribute{0, 0, gpu::VertexElementFormat::Float3, 0};
  gpu::ColorTargetDescription target;
  target.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_shader = vertex_shader_;
  info.fragment_shader = fragment;
  info.vertex_input_state = {&buffer, 1, &attribute, 1};
  info.primitive_type = gpu::PrimitiveType::TriangleList;
  info.rasterizer_state.fill_mode = gpu::FillMode::Fill;
  info.rasterizer_state.cull_mode = gpu::CullMode::None;
  info.rasterizer_state.front_face = gpu::FrontFace::Clockwise;
  info.rasterizer_state.enable_depth_clip = true;
  info.target_info.color_target_descriptions = &target;
  info.target_info.num_color_targets = 1;
  info.label = label;
  return config_.device->create_graphics_pipeline(info);
}

// Builds the pipeline once and remembers a failure, so a broken shader is not compiled and logged
// again each frame. A missing device or shader loader is not remembered, and a later call may
// still succeed.
bool Probes3D::integrate_pipeline() {
  if (integrate_) return true;
  if (integrate_failed_) return false;
  if (config_.device == nullptr || !config_.vertex_shader || !config_.fragment_shader) return false;
  // The vertex shader is kept as a member because equirect_pipeline uses the same one.
  if (!vertex_shader_) vertex_shader_ = config_.vertex_shader("sky3d.vert", gpu::ShaderStage::Vertex, 0, 0);
  const gpu::Shader fragment = config_.fragment_shader("probes_integrate.frag", 1, 0);
  if (!vertex_shader_ || !fragment || !ensure_samplers()) {
    integrate_failed_ = true;
    return false;
  }
  integrate_ = make_probe_pipeline(fragment, "probes integrate");
  if (!integrate_) {
    integrate_failed_ = true;
    platform::log_error("[render3d] probes integrate pipeline: %s", config_.device->error().c_str());
    return false;
  }
  return true;
}

bool Probes3D::equirect_pipeline() {
  if (equirect_) return true;
  if (equirect_failed_) return false;
  // Run first for its side effects: it makes the shared vertex shader and the samplers, and has
  // checked the device and the shader loaders used below. If it fails, equirect_failed_ stays
  // unset.
  if (!integrate_pipeline()) return false;
  const gpu::Shader fragment = config_.fragment_shader("probes_equirect.frag", 1, 0);
  // A missing fragment shader leaves equirect_ empty, so both kinds of failure end in the one
  // branch below.
  if (fragment) equirect_ = make_probe_pipeline(fragment, "probes equirect");
  if (!equirect_) {
    equirect_failed_ = true;
    platform::log_error("[render3d] probes equirect pipeline: %s", config_.device->error().c_str());
    return false;
  }
  return true;
}

}  // namespace game
