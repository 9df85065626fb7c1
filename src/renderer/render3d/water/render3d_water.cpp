// Water surfaces in the 3D renderer: their uniforms, the opaque world's copy
// they refract, and the water pass after the colour pass's split.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "assets/texture.h"
#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/meshes/motion_history_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {

namespace {

constexpr size_t kMaterialWords = 48;  // the draw's 192-byte material block
constexpr size_t kWaveWords = 48;      // the packed waves at byte 192
// Word indices count floats, so word 116 is byte 116 x 4 = 464.
constexpr size_t kTimeWord = 116;      // byte 464
constexpr uint32_t kSkyBlockBytes = 320;

// Without a converter the colour goes to the shader unchanged.
Color convert_or_same(const ColorConverter3D& convert, const Color& c) { return convert ? convert(c) : c; }

Mat4d translation(const Vec3d& origin) {
  Mat4d t;
  t.at(0, 3) = origin.x;
  t.at(1, 3) = origin.y;
  t.at(2, 3) = origin.z;
  return t;
}

// Narrows to float only here, after the matrix products were done in doubles, and fills 16 words
// from `word` on.
void put_matrix(WaterUniforms& out, size_t word, const Mat4d& m) {
  const Mat4 f = m.to_float();
  std::memcpy(out.f.data() + word, f.m.data(), sizeof(float) * 16);
}

}  // namespace

// Fills words 119 to 151 and no others; build_water_uniforms writes the rest around them. The
// indices are the shader's layout, so moving one here means moving it there too.
void write_water_material_uniforms(const WaterSurfaceState& state, Vec2 wave_direction,
                                   const ColorConverter3D& convert, WaterUniforms& out) {
  const WaterSurfaceSettings& s = state.settings;
  float* f = out.f.data();
  f[119] = state.ripple_texture != nullptr ? 1.0f : 0.0f;
  std::array<float, 4> high{}, low{};
  // One float cannot hold a large world coordinate finely enough, so the corner is split into a
  // coarse part and a small remainder. The remainders of x and z go into the spare words 127 and
  // 131; y is sent with its high part alone.
  split_double_to_floats(state.world_corner, high, low);
  f[120] = high[0];
  f[121] = high[1];
  f[122] = high[2];
  f[123] = 0.0f;
  f[124] = static_cast<float>(state.world_edge_x.x);
  f[125] = static_cast<float>(state.world_edge_x.y);
  f[126] = static_cast<float>(state.world_edge_x.z);
  f[127] = low[0];
  f[128] = static_cast<float>(state.world_edge_z.x);
  f[129] = static_cast<float>(state.world_edge_z.y);
  f[130] = static_cast<float>(state.world_edge_z.z);
  f[131] = low[2];
  const Color scatter = convert_or_same(convert, s.scattering_color);
  f[132] = scatter.r;
  f[133] = scatter.g;
  f[134] = scatter.b;
  f[135] = std::clamp(s.roughness, 0.0f, 1.0f);
  const Color refraction = convert_or_same(convert, s.refraction_color);
  // Kept above zero because the absorption below divides by it.
  const float distance = std::max(s.absorption_distance, 0.001f);
  const float channels[3] = {refraction.r, refraction.g, refraction.b};
  // Turns a colour into an absorption rate, so that light is dimmed to that colour after
  // `distance`. A channel of 0.5 at distance 2 gives 0.693 / 2 = 0.347, and exp(-0.347 x 2) is 0.5
  // again. A channel of 1 absorbs nothing; the lower clamp keeps log(0) from giving infinity.
  for (int c = 0; c < 3; ++c) f[136 + c] = -std::log(std::clamp(channels[c], 0.001f, 1.0f)) / distance;
  f[139] = std::max(s.refraction_strength, 0.0f);
  f[140] = std::max(s.shore_foam, 0.0f);
  f[141] = std::clamp(s.crest_foam, 0.0f, 1.0f);
  f[142] = std::max(s.ripple_strength, 0.0f);
  // Stored as a factor to multiply by: a scale of 4 becomes 0.25. Zero or a negative scale gives 1
  // instead of a division by zero.
  f[143] = s.ripple_scale > 0.0f ? 1.0f / s.ripple_scale : 1.0f;
  const Color foam = convert_or_same(convert, s.foam_color);
  f[144] = foam.r;
  f[145] = foam.g;
  f[146] = foam.b;
  f[147] = 0.0f;
  f[148] = s.flow.x;
  f[149] = s.flow.y;
  const Vec2 d = normalize_direction_or(wave_direction, {1.0f, 0.0f});
  f[150] = d.x;
  f[151] = d.y;
}

// Puts the whole block together in word order: material, waves, time and flags, surface settings,
// then the matrices and the copy's texel size. It reads no renderer state, so the result depends
// on the arguments alone.
WaterUniforms build_water_uniforms(const WaterSurfaceState& state, const float* material_block,
                                   const WaterFrameInputs& in, const ColorConverter3D& convert) {
  WaterUniforms u;
  // A null block is allowed; the material words then stay as the default construction left them.
  if (material_block != nullptr) std::memcpy(u.f.data(), material_block, kMaterialWords * sizeof(float));
  const PackedWaterWaves waves = pack_water_waves(build_water_waves(state.settings, in.wind));
  // The packed waves have to end at or before word 116, or the time written next would overwrite
  // their tail.
  std::memcpy(u.f.data() + kMaterialWords, waves.f.data(), sizeof(waves.f));
  u.f[kTimeWord] = static_cast<float>(in.time);
  u.f[117] = in.copy_made ? 1.0f : 0.0f;
  // Depth counts only together with a colour copy, so the shader never sees the depth flag set
  // alone.
  u.f[118] = in.copy_made && in.depth_available ? 1.0f : 0.0f;
  // A direction set on the surface wins over the frame's wind.
  write_water_material_uniforms(state, state.settings.wave_direction_set ? state.settings.wave_direction : in.wind,
                                convert, u);
  Mat4d inverse;
  // A matrix that cannot be inverted is replaced by a default one, so no half-written result
  // reaches the shader.
  if (!invert_matrix4(in.view_projection, inverse)) inverse = Mat4d{};
  put_matrix(u, 152, inverse);
  put_matrix(u, 168, in.view_projection);
  // The size of one texel in texture coordinates: a width of 1920 gives about 0.00052. Without a
  // copy it is 0, which also avoids dividing by zero.
  u.f[184] = in.copy_width > 0 ? 1.0f / static_cast<float>(in.copy_width) : 0.0f;
  u.f[185] = in.copy_height > 0 ? 1.0f / static_cast<float>(in.copy_height) : 0.0f;
  static_assert(kMaterialWords + kWaveWords + 20 == kTimeWord, "the time follows the waves");
  return u;
}

// ---- frame preparation -------------------------------------------------------

bool Water3D::needs_scene_copy() const {
  // Water found by ensure_copy_texture answers at once; otherwise the draw list is searched, but
  // only while a scene is open. Without a depth texture that can be sampled the answer is no,
  // whatever is drawn.
  if (!r_.depth_sampleable_) return false;
  if (water_seen_) return true;
  if (!r_.scene_open_) return false;
  return std::any_of(r_.draws_.begin(), r_.draws_.end(),
                     [](const DrawRecord3D& d) { return d.water_surface != nullptr; });
}

// The size is reset with the handle, so the size test in ensure_copy_texture cannot match a
// texture that is gone.
void Water3D::release_copy_texture() {
  if (copy_ && r_.setup_.device != nullptr) r_.setup_.device->release_texture(copy_);
  copy_ = {};
  copy_w_ = copy_h_ = 0;
}

void Water3D::log_unavailable(const char* what) {
  stats_.reason = "unavailable";
  // The reason goes into the statistics on each call, as they are reset with every
  // ensure_copy_texture, but the log line is written once.
  if (unavailable_logged_) return;
  unavailable_logged_ = true;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.water.unavailable")
      .str("what", what)
      .str("message",
           "the water's copy of the opaque world could not be made: the water draws as deep water (no refraction, "
           "no shore foam)")
      .str("fix",
           "rebuild the engine so build/shaders holds water_copy.frag; on WebGL2 the RGBA16F target needs "
           "EXT_color_buffer_half_float or EXT_color_buffer_float (every current browser has one)");
  platform::log_error("%s", line.build().c_str());
}

bool Water3D::ensure_copy_texture(uint32_t width, uint32_t height) {
  // All results of the previous frame are cleared before the first early return. Otherwise a frame
  // without water would keep the old split and run the water pass.
  split_on_ = false;
  copy_made_ = false;
  split_index_ = 0;
  stats_ = WaterStats3D{};
  water_seen_ = r_.scene_open_ && std::any_of(r_.draws_.begin(), r_.draws_.end(), [](const DrawRecord3D& d) {
                  return d.water_surface != nullptr;
                });
  // A frame without water keeps an existing copy texture, so water that comes back at the same
  // size needs no new one.
  if (width == 0 || height == 0 || !water_seen_) return false;
  gpu::Device* device = r_.setup_.device;
  if (device == nullptr) return false;
  const char* what = nullptr;
  if (!copy_ || copy_w_ != width || copy_h_ != height) {
    // The old texture goes first. If creation then fails, the handle stays empty and the next call
    // tries again.
    release_copy_texture();
    const gpu::TextureUsageFlags usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget;
    // The copy is drawn into by pass_copy and sampled by the water afterwards, so the format must
    // support both uses.
    if (!device->texture_supports_format(gpu::TextureFormat::R16G16B16A16_FLOAT, gpu::TextureType::Tex2D, usage)) {
      what = "rgba16_float";
    } else {
      gpu::TextureCreateInfo info;
      info.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
      info.usage = usage;
      info.width = width;
      info.height = height;
      info.label = "water.refraction";
      copy_ = device->create_texture(info);
      if (!copy_) {
        what = "texture";
      } else {
        copy_w_ = width;
        copy_h_ = height;
      }
    }
  }
  // The pipeline is not tried when the texture already failed, so `what` names the first thing
  // that went wrong.
  if (what == nullptr && !ensure_copy_pipeline()) what = "water_copy.frag";
  if (what != nullptr) {
    log_unavailable(what);
    return false;
  }
  // Set last, when texture and pipeline both exist. pass_copy and pass_water do nothing without
  // it.
  split_on_ = true;
  return true;
}

bool Water3D::ensure_copy_pipeline() {
  if (copy_pipeline_) return true;
  // A failed build is remembered and not repeated on later frames; release() clears the flag.
  if (pipeline_failed_ || r_.setup_.device == nullptr) return false;
  // The build time is reported however the step is left.
  struct Report {
    Water3D& w;
    std::chrono::steady_clock::time_point start;
    ~Report() {
      // Leaving without a pipeline reports nothing. A pipeline that already existed returned
      // before this object was made, so each creation is reported once.
      if (!w.copy_pipeline_) return;
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      w.r_.log_pipeline_created("water", "water_copy.frag", "copy", ms, ms);
    }
  } report{*this, std::chrono::steady_clock::now()};
  // The vertex shader is kept in a member and loaded only while that is empty.
  if (!copy_vs_ && r_.setup_.vertex_shader) {
    copy_vs_ = r_.setup_.vertex_shader("sky3d.vert", gpu::ShaderStage::Vertex, 0, 0);
  }
  const gpu::Shader fs = r_.setup_.fragment_shader ? r_.setup_.fragment_shader("water_copy.frag", 1, 0) : gpu::Shader{};
  if (!copy_vs_ || !fs) {
    pipeline_failed_ = true;
    return false;
  }
  // The stride is a whole mesh vertex although only its first three floats are read, because
  // pass_copy draws the renderer's quad from an ordinary mesh buffer.
  gpu::VertexBufferDescription buffer{0, sizeof(MeshVertex3D), gpu::VertexInputRate::Vertex, 0};
  gpu::VertexAttribute attribute{0, 0, gpu::VertexElementFormat::Float3, 0};
  gpu::ColorTargetDescription target;
  // Must stay the same format as the texture made in ensure_copy_texture, since the pipeline draws
  // into it.
  target.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_shader = copy_vs_;
  info.fragment_shader = fs;
  info.vertex_input_state = {&buffer, 1, &attribute, 1};
  info.primitive_type = gpu::PrimitiveType::TriangleList;
  info.rasterizer_state.fill_mode = gpu::FillMode::Fill;
  // With culling off the winding of the quad does not matter.
  info.rasterizer_state.cull_mode = gpu::CullMode::None;
  info.rasterizer_state.front_face = gpu::FrontFace::Clockwise;
  info.rasterizer_state.enable_depth_clip = true;
  info.multisample_state.sample_count = gpu::SampleCount::x1;
  info.depth_stencil_state.enable_depth_test = false;
  info.depth_stencil_state.enable_depth_write = false;
  info.target_info.color_target_descriptions = &target;
  info.target_info.num_color_targets = 1;
  // pass_copy begins its pass with no depth target, and the pipeline has to agree with that.
  info.target_info.has_depth_stencil_target = false;
  info.label = "water.copy";
  copy_pipeline_ = r_.setup_.device->create_graphics_pipeline(info);
  if (!copy_pipeline_) {
    pipeline_failed_ = true;
    platform::log_error("[render3d] water copy pipeline: %s", r_.setup_.device->error().c_str());
  }
  return static_cast<bool>(copy_pipeline_);
}

// With MSAA the depth is taken from the motion texture, which needs motion to be written this
// frame; without MSAA it is the kept depth texture. An empty handle means no depth, and callers
// must handle it.
gpu::Texture Water3D::copy_depth_source() const {
  if (r_.msaa_on_) return r_.motion_this_frame_ && r_.msaa_motion_ ? r_.motion_texture_ : gpu::Texture{};
  return r_.depth_sampleable_ && r_.depth_kept_ ? r_.depth_texture_ : gpu::Texture{};
}

// Keeps a copy for pass_water to push again later. The size is rounded up to whole floats, so 10
// bytes take 3 words; with size 0 `bytes` is not read and may be null.
void Water3D::keep_scene_uniforms(const void* bytes, uint32_t size) {
  scene_uniforms_.resize((size + 3) / 4);
  if (size > 0) std::memcpy(scene_uniforms_.data(), bytes, size);
}

// ---- the passes --------------------------------------------------------------

bool Water3D::pass_copy(gpu::CommandBuffer* cb, gpu::Texture scene_color) {
  // Stays false on every early return, and uniforms_of then tells the shader there is nothing to
  // refract.
  copy_made_ = false;
  if (!split_on_) return false;
  if (cb == nullptr || !scene_color || !r_.scene_pass_ran_ || !copy_ || !copy_pipeline_ ||
      !r_.quad_.vertex_buffer || !r_.quad_.index_buffer) {
    stats_.reason = "unavailable";
    return false;
  }
  gpu::ColorTargetInfo target;
  target.texture = copy_;
  // The viewport may cover only part of the target; clearing gives the rest a defined content.
  target.load_op = gpu::LoadOp::Clear;
  target.store_op = gpu::StoreOp::Store;
  gpu::RenderPass* pass = gpu::begin_render_pass(cb, &target, 1, nullptr);
  if (pass == nullptr) {
    platform::log_error("[render3d] BeginGPURenderPass (water.copy): %s",
                        r_.setup_.device != nullptr ? r_.setup_.device->error().c_str() : "no device");
    stats_.reason = "unavailable";
    return false;
  }
  // A viewport width or height of 0 or less stands for the full size of the copy.
  const std::array<float, 4>& vp = r_.viewport_;
  gpu::set_viewport(pass, {vp[0], vp[1], vp[2] > 0.0f ? vp[2] : static_cast<float>(copy_w_),
                           vp[3] > 0.0f ? vp[3] : static_cast<float>(copy_h_), 0.0f, 1.0f});
  gpu::bind_graphics_pipeline(pass, copy_pipeline_);
  const gpu::BufferBinding vertices{r_.quad_.vertex_buffer, 0};
  gpu::bind_vertex_buffers(pass, 0, &vertices, 1);
  gpu::bind_index_buffer(pass, {r_.quad_.index_buffer, 0}, gpu::IndexElementSize::Bits32);
  const gpu::Texture depth = copy_depth_source();
  const gpu::Sampler nearest_clamp = r_.get_sampler(1, 1);
  // Slot 1 gets the white texture when there is no depth, so it is never left unbound; the third
  // uniform below tells the shader not to use it.
  const gpu::TextureSamplerBinding b[2] = {{scene_color, nearest_clamp},
                                           {depth ? depth : r_.setup_.white_texture, nearest_clamp}};
  gpu::bind_fragment_samplers(pass, 0, b, 2);
  // The last word tells the shader which channel holds the depth: blue of
  // the motion target, red of a depth texture.
  const float uniforms[4] = {1.0f / static_cast<float>(copy_w_), 1.0f / static_cast<float>(copy_h_),
                             depth ? 1.0f : 0.0f, r_.msaa_on_ ? 2.0f : 0.0f};
  gpu::push_fragment_uniform_data(cb, 0, uniforms, sizeof uniforms);
  gpu::draw_indexed_primitives(pass, r_.quad_.index_count, 1, 0, 0, 0);
  gpu::end_render_pass(pass);
  ++r_.draw_count_;
  // Set only once the copy is recorded: from here on draw_item binds the copy instead of the white
  // texture.
  copy_made_ = true;
  stats_.depth = !depth ? "none" : r_.msaa_on_ ? "motion" : "depth";
  return true;
}

// Continues the scene after the colour pass, on the same targets. It needs the split and a scene
// pass that ran, but not a successful copy: the water is then drawn without refraction.
bool Water3D::pass_water(gpu::CommandBuffer* cb, gpu::Texture color_target) {
  if (cb == nullptr || !color_target || !split_on_ || !r_.scene_pass_ran_) return false;
  Render3D& r = r_;
  // Pushes the kept scene block again, so the pass does not depend on what was put into slot 1
  // since the colour pass.
  if (!scene_uniforms_.empty()) {
    gpu::push_fragment_uniform_data(cb, 1, scene_uniforms_.data(),
                                    static_cast<uint32_t>(scene_uniforms_.size() * sizeof(float)));
  }
  if (r.frame_env_.shading_model == 1) {
    gpu::push_fragment_uniform_data(cb, 3, r.sky_.environment_block().data(), kSkyBlockBytes);
  }
  gpu::ColorTargetInfo color[2];
  // With MSAA the drawing goes on in the multisampled texture, which still holds the opaque world,
  // and is resolved into color_target at the end. Loading instead of clearing keeps what is
  // already there.
  color[0].texture = r.msaa_on_ ? r.msaa_color_ : color_target;
  color[0].load_op = gpu::LoadOp::Load;
  color[0].store_op = r.msaa_on_ ? gpu::StoreOp::Resolve : gpu::StoreOp::Store;
  if (r.msaa_on_) color[0].resolve_texture = color_target;
  // The second target is attached only if this frame has motion and, with MSAA, a multisampled
  // motion texture to match the colour target's samples.
  const bool motion = r.motion_this_frame_ && (!r.msaa_on_ || r.msaa_motion_);
  if (motion) {
    color[1].texture = r.msaa_on_ ? r.msaa_motion_ : r.motion_texture_;
    color[1].load_op = gpu::LoadOp::Load;
    color[1].store_op = r.msaa_on_ ? gpu::StoreOp::Resolve : gpu::StoreOp::Store;
    if (r.msaa_on_) color[1].resolve_texture = r.motion_texture_;
  }
  gpu::DepthStencilTargetInfo depth;
  depth.texture = r.msaa_on_ ? r.msaa_depth_ : r.depth_texture_;
  depth.load_op = gpu::LoadOp::Load;
  // Depth is written back only when it is to be kept and is not multisampled; otherwise its
  // content is undefined after this pass.
  depth.store_op = r.keep_depth_ && !r.msaa_on_ ? gpu::StoreOp::Store : gpu::StoreOp::DontCare;
  gpu::RenderPass* pass = gpu::begin_render_pass(cb, color, motion ? 2 : 1, &depth);
  if (pass == nullptr) {
    platform::log_error("[render3d] BeginGPURenderPass (scene3d.water): %s",
                        r.setup_.device != nullptr ? r.setup_.device->error().c_str() : "no device");
    return false;
  }
  const std::array<float, 4>& vp = r.viewport_;
  gpu::set_viewport(pass, {vp[0], vp[1], vp[2] > 0.0f ? vp[2] : static_cast<float>(copy_w_),
                           vp[3] > 0.0f ? vp[3] : static_cast<float>(copy_h_), 0.0f, 1.0f});
  const uint64_t calls_before = r.counters_.draw_calls;
  gpu::GraphicsPipeline current{};
  // Bindings do not carry over into a new pass. Without this the renderer could skip a bind it
  // believes is still in place.
  r.forget_bound_draw_state();
  const std::vector<MergedDraw3D>& order = r.merged_order_;
  for (size_t i = 0; i < order.size(); ++i) {
    const MergedDraw3D& entry = order[i];
    // Before the split only water is left to draw; from the split on everything follows in merged
    // order. With a split at 5, an opaque entry 2 is skipped, a water entry 3 is drawn and so is a
    // particle entry 6.
    if (i < split_index_) {
      // The particle test must come first: a particle's index belongs to the particle system and
      // must not be used on draws_.
      if (entry.is_particle || r.draws_[entry.index].water_surface == nullptr) continue;
      r.draw_mesh_list(pass, cb, r.draws_[entry.index], current);
    } else if (entry.is_particle) {
      r.particles_.draw(pass, cb, entry.index, current);
      // Particles bind their own state, so the next mesh has to bind everything afresh.
      r.forget_bound_draw_state();
      ++r.counters_.draw_calls;
    } else {
      r.draw_mesh_list(pass, cb, r.draws_[entry.index], current);
    }
  }
  // The debug lines come last in this pass, after the water, so that it is not painted over them.
  if (r.lines_uploaded_) {
    r.draw_debug_lines(pass, cb, 1);
    r.draw_debug_lines(pass, cb, 0);
  }
  gpu::end_render_pass(pass);
  // Adds only the calls made in this pass, as the counter was already running before it.
  r.draw_count_ += r.counters_.draw_calls - calls_before;
  r.finish_scene_pass();
  return true;
}

// ---- per draw ----------------------------------------------------------------

WaterUniforms Water3D::uniforms_of(const DrawRecord3D& draw) const {
  WaterFrameInputs in;
  const FrameEnvironment3D& env = r_.frame_env_;
  in.wind = {env.wind_x, env.wind_z};
  in.time = env.time;
  in.copy_made = copy_made_;
  // Asks the same function as pass_copy, so the flag agrees with the depth that was copied.
  in.depth_available = copy_made_ && static_cast<bool>(copy_depth_source());
  // The translation is the right-hand factor and so applies first: a point p is projected as p +
  // origin. The product is made in doubles to keep precision far from the world's centre.
  in.view_projection = env.view_projection * translation(env.origin);
  in.copy_width = copy_ ? copy_w_ : 0;
  in.copy_height = copy_ ? copy_h_ : 0;
  // Dereferences water_surface without a test; both callers return first when it is null.
  return build_water_uniforms(*draw.water_surface, draw.fragment2.f.data(), in, r_.setup_.convert_color);
}

bool Water3D::draw_item(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D& draw,
                        const gpu::TextureSamplerBinding* own) {
  // False means this is no water draw, and nothing was bound or counted.
  if (draw.water_surface == nullptr) return false;
  const WaterUniforms u = uniforms_of(draw);
  const gpu::Texture fallback = r_.setup_.white_texture;
  const Texture* ripples = draw.water_surface->ripple_texture;
  gpu::TextureSamplerBinding b[15];
  // `own` must hold 13 bindings. The first 12 keep their slots, the copy and the ripples take 12
  // and 13, and own[12] moves to slot 14.
  for (int i = 0; i < 12; ++i) b[i] = own[i];
  b[12] = {copy_made_ && copy_ ? copy_ : fallback, r_.get_sampler(0, 1)};
  b[13] = {ripples != nullptr && ripples->texture ? ripples->texture : fallback, r_.get_sampler(0, 0)};
  b[14] = own[12];
  r_.bind_draw_samplers(pass, b, 15);
  gpu::push_fragment_uniform_data(cb, 2, u.f.data(), kWaterUniformBytes3D);
  ++stats_.surfaces;
  return true;
}

void Water3D::draw_prepass_item(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D& draw) {
  if (draw.water_surface == nullptr) return;
  const WaterUniforms u = uniforms_of(draw);
  const Texture* ripples = draw.water_surface->ripple_texture;
  const gpu::TextureSamplerBinding b{ripples != nullptr && ripples->texture ? ripples->texture : r_.setup_.white_texture,
                                     r_.get_sampler(0, 0)};
  gpu::bind_fragment_samplers(pass, 0, &b, 1);
  // The sampler was bound directly and not through bind_draw_samplers, so the remembered count no
  // longer describes the pass and is reset.
  r_.bound_sampler_count_ = 0;
  gpu::push_fragment_uniform_data(cb, 2, u.f.data(), kWaterUniformBytes3D);
}

// Starts with a comma, as it continues an open JSON object. The reason appears only when one was
// set.
void Water3D::write_stats(std::ostream& out) const {
  out << ",\"water\":{\"surfaces\":" << stats_.surfaces << ",\"split\":" << (split_on_ ? "true" : "false")
      << ",\"copy\":" << (copy_made_ ? "true" : "false") << ",\"depth\":\"" << stats_.depth << '"'
      << ",\"refraction\":[" << copy_w_ << ',' << copy_h_ << ']';
  if (!stats_.reason.empty()) out << ",\"reason\":\"" << stats_.reason << '"';
  out << '}';
}

// Without a device the handles are only forgotten. The failure flag is cleared too, so a later
// ensure_copy_pipeline can build again.
void Water3D::release() {
  gpu::Device* device = r_.setup_.device;
  if (device != nullptr) {
    if (copy_) device->release_texture(copy_);
    if (copy_pipeline_) device->release_graphics_pipeline(copy_pipeline_);
    if (copy_vs_) device->release_shader(copy_vs_);
  }
  copy_ = {};
  copy_pipeline_ = {};
  copy_vs_ = {};
  copy_w_ = copy_h_ = 0;
  split_on_ = copy_made_ = water_seen_ = false;
  pipeline_failed_ = false;
  split_index_ = 0;
  scene_uniforms_.clear();
  stats_ = WaterStats3D{};
}

}  // namespace game
