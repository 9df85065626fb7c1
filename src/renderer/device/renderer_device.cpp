// SDLGpuRenderer::initialize: the stage formats, the HDR decision and the
// core GPU objects (unit quad, samplers, white texture).
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/asset_read.h"
#include "assets/project_roots.h"
#include "core/command_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/probes/probe_key_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using gpu::TextureFormat;

// An unsigned base-10 reading that stops at the first non-digit; 0 when
// unset.
uint64_t env_u64(const char* name, uint64_t fallback) {
  const std::optional<std::string> v = env_value(name);
  // The fallback applies to an unset variable alone; one set to text without leading digits parses
  // as 0.
  if (!v) return fallback;
  return std::strtoull(v->c_str(), nullptr, 10);
}

void log_sdl_failure(const char* call, const std::string& detail) {
  platform::log(platform::LogCategory::Render, platform::LogPriority::Error, "[SDL] %s failed: %s", call,
                detail.c_str());
}

// Stage targets are drawn into and then sampled, so a format has to support both uses at once.
constexpr gpu::TextureUsageFlags kTargetUsage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget;

}  // namespace

// The debug variable is searched for the format's name as a substring, so it can list several
// formats in any layout. It is consulted in this function alone; the support check in
// build_stage_table asks the device directly.
bool SDLGpuRenderer::float_render_target_ok(const gpu::Device& device, TextureFormat format) {
  if (const std::optional<std::string> deny = env_value("TAVRIC_DEBUG_DENY_SCENE_FORMATS")) {
    if (deny->find(texture_format_name(format)) != std::string::npos) return false;
  }
  return device.texture_supports_format(format, gpu::TextureType::Tex2D, kTargetUsage);
}

// The order of steps carries data forward. choose_scene_format and setup_hdr_output must come
// before build_stage_table, which reads their results, and setup_render3d comes after the table
// and the white texture because it passes both on. A false return means the renderer is not ready
// for use; the steps after the failing one have not run.
bool SDLGpuRenderer::initialize(gpu::Device* device, SDL_Window* window, const std::string& shader_dir,
                                Vec2 design_size, const RenderingConfig& config) {
  device_ = device;
  window_ = window;
  shader_root_ = shader_dir;
  design_size_ = design_size;
  hdr_requested_ = config.hdr;
  if (device_ == nullptr) {
    platform::log(platform::LogCategory::Render, platform::LogPriority::Error, "[renderer] no GPU device");
    return false;
  }
  // Has to precede setup_render3d, which hands the 3D renderer a pointer to these tiers.
  gpu_tiers_.set_device(device_tier_for_driver(device_->driver_name()), device_->driver_name());
  texture_filter_ = config.texture_filter;
  snap_2d_ = config.snap_2d_transforms_to_pixel;

  gpu_fail_after_frames_ = env_u64("TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES", 0);

  if (!choose_shader_format()) return false;
  // Read by build_stage_table to decide whether a swapchain format can be asked for.
  has_swapchain_ = device_->has_window();
  choose_scene_format();
  hdr_output_.requested = config.hdr_output == 1;
  if (!setup_hdr_output()) return false;
  if (!build_stage_table()) return false;

  queue_command_warn_ = env_u64("TAVRIC_RENDER_QUEUE_COMMAND_WARN", 50000);
  staging_warn_bytes_ = env_u64("TAVRIC_RENDER_STAGING_WARN_BYTES", 16777216);
  if (const std::optional<std::string> v = env_value("TAVRIC_RENDER_DISABLE_SPRITE_BATCHING")) {
    // The variable names the disabling, so the test is inverted: a value starting with '0' keeps
    // batching on, any other turns it off. Only the first character counts, so "01" also keeps it
    // on.
    sprite_batching_ = (*v)[0] == '0';
  }

  if (!create_core_pipelines()) return false;
  if (!create_core_objects()) return false;

  post_settings_ = config.post;
  anti_aliasing_ = config.anti_aliasing;
  project_anti_aliasing_ = config.anti_aliasing;
  dof_pass_.initialize(dof_pass_context());
  setup_render3d(config);
  gpu_timer_.initialize(device_);
  // Taken from the failure counter's clock, so a clock set there also drives these stamps. Both
  // start from one reading, which makes the time elapsed between them zero at first.
  start_time_ns_ = failures_.clock().now_ns();
  previous_frame_ns_ = start_time_ns_;
  return true;
}

bool SDLGpuRenderer::choose_shader_format() {
  // SPIR-V is the one shader format of the GPU layer; there is no second
  // format to fall back to.
  const gpu::ShaderFormatFlags formats = device_->shader_formats();
  if (formats & gpu::ShaderFormat::SPIRV) return true;
  platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                "[renderer] the GPU device accepts no SPIR-V shaders (shader formats 0x%x)",
                static_cast<unsigned>(formats));
  return false;
}

void SDLGpuRenderer::choose_scene_format() {
  // Starts from a fresh record, so a second call cannot keep an old fallback reason. Without an
  // HDR request the formats stay at the record's defaults.
  scene_format_ = SceneFormatRecord{};
  scene_format_.hdr_requested = hdr_requested_;
  if (!hdr_requested_) return;
  scene_format_.requested = TextureFormat::R16G16B16A16_FLOAT;
  if (float_render_target_ok(*device_, TextureFormat::R16G16B16A16_FLOAT)) {
    scene_format_.actual = TextureFormat::R16G16B16A16_FLOAT;
    platform::log(platform::LogCategory::Render, platform::LogPriority::Info,
                  "[render] HDR on: scene stage = %s (linear, scene-referred)",
                  texture_format_name(scene_format_.actual));
    return;
  }
  // A missing float target is not an error: the scene stays linear through an sRGB format, which
  // decodes on sampling and encodes on writing, but it is limited to the range 0 to 1.
  scene_format_.actual = TextureFormat::R8G8B8A8_UNORM_SRGB;
  scene_format_.fallback_reason = "float_render_target_unsupported";
  // Tests just whether the variable is set, so the hint in the log appears even when its text
  // names some other format.
  const bool denied = env_value("TAVRIC_DEBUG_DENY_SCENE_FORMATS").has_value();
  platform::log(platform::LogCategory::Render, platform::LogPriority::Warning,
                "[render] HDR requested (project.json rendering.hdr / --render-hdr=on) but GPU backend '%s' cannot "
                "create %s as COLOR_TARGET | SAMPLER%s: the scene stage falls back to %s (reason: %s). Colours and "
                "blending are unchanged; values above 1.0 clip in the scene instead of reaching the output transform",
                driver_label(), texture_format_name(scene_format_.requested),
                denied ? " (see TAVRIC_DEBUG_DENY_SCENE_FORMATS)" : "", texture_format_name(scene_format_.actual),
                scene_format_.fallback_reason.c_str());
}

// Fills the table in layers: a common default, the scene, the HDR output, then the debug split.
// The two checks come last so that they judge the formats that will really be used.
bool SDLGpuRenderer::build_stage_table() {
  // Without a window there is no swapchain to ask, so a fixed 8-bit format takes its place.
  const TextureFormat swapchain = has_swapchain_ ? device_->swapchain_texture_format() : TextureFormat::B8G8R8A8_UNORM;
  for (StageFormat& s : stages_.stages) s = StageFormat{swapchain, StageEncoding::SrgbEncoded, 0};
  stages_[RenderStage::Scene] = StageFormat{scene_format_.actual, StageEncoding::Linear, 0};
  if (hdr_output_.active) {
    // With HDR output both last stages are float but differ in encoding: Display still holds
    // sRGB-encoded values, while Swapchain holds linear ones.
    stages_[RenderStage::Display] = StageFormat{TextureFormat::R16G16B16A16_FLOAT, StageEncoding::SrgbEncoded, 0};
    stages_[RenderStage::Swapchain] = StageFormat{TextureFormat::R16G16B16A16_FLOAT, StageEncoding::Linear, 0};
  }
  assign_pipeline_slots(stages_);

  if (const std::optional<std::string> split = env_value("TAVRIC_DEBUG_SPLIT_STAGE_FORMATS")) {
    for (RenderStage stage : {RenderStage::Scene, RenderStage::UiOffscreen}) {
      // Stage names are matched as substrings, and just the two stages in this list can be split.
      // Names of other stages have no effect.
      if (split->find(render_stage_name(stage)) == std::string::npos) continue;
      stages_[stage].format = twin_format(stages_[stage].format);
      // Slots were assigned for the earlier formats, so they are worked out again after each
      // change.
      assign_pipeline_slots(stages_);
    }
    platform::log(platform::LogCategory::Render, platform::LogPriority::Info,
                  "[render] TAVRIC_DEBUG_SPLIT_STAGE_FORMATS=%s: %s", split->c_str(), stage_table_text().c_str());
  }

  // A negative result means that no stage is inconsistent; 0 is a valid stage number and counts as
  // a failure.
  if (first_inconsistent_stage(stages_) >= 0) {
    platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                  "[render] stage table is inconsistent (a stage's format cannot hold its colour encoding): %s",
                  stage_table_text().c_str());
    return false;
  }
  for (int i = 0; i < kRenderStageCount; ++i) {
    const TextureFormat f = stages_.stages[i].format;
    // The first unsupported stage ends initialization here, so the log names that stage and not a
    // later texture creation that would fail for the same reason.
    if (device_->texture_supports_format(f, gpu::TextureType::Tex2D, kTargetUsage)) continue;
    platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                  "[render] GPU backend '%s' cannot create the %s stage's colour target: %s (format %d) is not "
                  "supported as COLOR_TARGET | SAMPLER",
                  driver_label(), render_stage_name(static_cast<RenderStage>(i)), texture_format_name(f),
                  static_cast<int>(f));
    return false;
  }
  return true;
}

// Creates a GPU buffer and fills it through a temporary transfer buffer, in a command buffer of
// its own that is submitted at once. The caller must supply at least size readable bytes and owns
// the returned buffer. On failure the result is an empty handle, and each exit releases what was
// created before it.
gpu::Buffer SDLGpuRenderer::upload_buffer(const void* bytes, uint32_t size, gpu::BufferUsageFlags usage) {
  gpu::Buffer buffer = device_->create_buffer({usage, size, "upload_buffer"});
  if (!buffer) {
    log_sdl_failure("SDL_CreateGPUBuffer", device_->error());
    return {};
  }
  gpu::TransferBuffer tb = device_->create_transfer_buffer({gpu::TransferBufferUsage::Upload, size});
  if (!tb) {
    log_sdl_failure("SDL_CreateGPUTransferBuffer (upload_buffer)", device_->error());
    device_->release_buffer(buffer);
    return {};
  }
  void* map = device_->map_transfer_buffer(tb, false);
  if (map == nullptr) {
    log_sdl_failure("SDL_MapGPUTransferBuffer (upload_buffer)", device_->error());
    device_->release_transfer_buffer(tb);
    device_->release_buffer(buffer);
    return {};
  }
  std::memcpy(map, bytes, size);
  // The bytes have to be written and the mapping ended before the copy that reads them is
  // recorded.
  device_->unmap_transfer_buffer(tb);
  gpu::CommandBuffer* cb = device_->acquire_command_buffer();
  if (cb == nullptr) {
    log_sdl_failure("SDL_AcquireGPUCommandBuffer (upload_buffer)", device_->error());
    device_->release_transfer_buffer(tb);
    device_->release_buffer(buffer);
    return {};
  }
  gpu::CopyPass* cp = gpu::begin_copy_pass(cb);
  gpu::upload_to_buffer(cp, {tb, 0}, {buffer, 0, size}, false);
  gpu::end_copy_pass(cp);
  const bool submitted = device_->submit(cb);
  // Released whether or not the submit succeeded, which leaves just the destination buffer to
  // release on the failure path.
  device_->release_transfer_buffer(tb);
  if (!submitted) {
    log_sdl_failure("SDL_SubmitGPUCommandBuffer (upload_buffer)", device_->error());
    device_->release_buffer(buffer);
    return {};
  }
  return buffer;
}

bool SDLGpuRenderer::create_core_objects() {
  // Four x, y pairs in the order top row then bottom row if y points down: (0,0), (1,0), (0,1),
  // (1,1).
  const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  // Two triangles that share the edge between corners 1 and 2. The second runs 1, 3, 2 and not 1,
  // 2, 3 so that both wind the same way; otherwise culling could drop half of the quad.
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  quad_vb_ = upload_buffer(corners, sizeof corners, gpu::BufferUsage::Vertex);
  quad_ib_ = upload_buffer(indices, sizeof indices, gpu::BufferUsage::Index);
  // Both uploads are tried before the test, so a log can show two failures from one start.
  if (!quad_vb_ || !quad_ib_) return false;
  return create_samplers() && create_white_texture();
}

bool SDLGpuRenderer::create_samplers() {
  struct Row {
    gpu::Filter filter;
    gpu::SamplerAddressMode address;
    const char* failure;
  };
  // The row number is the index in samplers_: repeat adds 1 and nearest adds 2, so linear clamp is
  // 0 and nearest repeat is 3. Reordering the rows changes which sampler an index selects.
  const Row rows[4] = {
      {gpu::Filter::Linear, gpu::SamplerAddressMode::ClampToEdge, "SDL_CreateGPUSampler"},
      {gpu::Filter::Linear, gpu::SamplerAddressMode::Repeat, "SDL_CreateGPUSampler (wrap)"},
      {gpu::Filter::Nearest, gpu::SamplerAddressMode::ClampToEdge, "SDL_CreateGPUSampler (nearest)"},
      {gpu::Filter::Nearest, gpu::SamplerAddressMode::Repeat, "SDL_CreateGPUSampler (nearest wrap)"},
  };
  for (int i = 0; i < 4; ++i) {
    gpu::SamplerCreateInfo info;
    info.min_filter = rows[i].filter;
    info.mag_filter = rows[i].filter;
    info.mipmap_mode = gpu::SamplerMipmapMode::Nearest;
    info.address_mode_u = info.address_mode_v = info.address_mode_w = rows[i].address;
    info.min_lod = 0;
    // Equal limits of 0 pin sampling to the base level, so smaller mip levels are not read through
    // these samplers.
    info.max_lod = 0;
    samplers_[i] = device_->create_sampler(info);
    if (!samplers_[i]) {
      log_sdl_failure(rows[i].failure, device_->error());
      return false;
    }
  }
  return true;
}

// Makes a texture whose single texel is 1.0 in all four channels, so multiplying by it leaves a
// colour unchanged. The upload follows the same steps as upload_buffer, but the texture is kept in
// a member, not returned.
bool SDLGpuRenderer::create_white_texture() {
  gpu::TextureCreateInfo info;
  info.format = TextureFormat::R8G8B8A8_UNORM;
  info.usage = gpu::TextureUsage::Sampler;
  info.label = "white_1x1";
  white_texture_ = device_->create_texture(info);
  if (!white_texture_) {
    log_sdl_failure("SDL_CreateGPUTexture (white_1x1)", device_->error());
    return false;
  }
  // One R8G8B8A8 texel takes four bytes, which is also the length of the memset below.
  gpu::TransferBuffer tb = device_->create_transfer_buffer({gpu::TransferBufferUsage::Upload, 4});
  if (!tb) {
    log_sdl_failure("SDL_CreateGPUTransferBuffer (white_1x1)", device_->error());
    return false;
  }
  auto* texel = static_cast<uint8_t*>(device_->map_transfer_buffer(tb, false));
  if (texel == nullptr) {
    log_sdl_failure("SDL_MapGPUTransferBuffer (white_1x1)", device_->error());
    device_->release_transfer_buffer(tb);
    return false;
  }
  std::memset(texel, 255, 4);
  device_->unmap_transfer_buffer(tb);
  gpu::CommandBuffer* cb = device_->acquire_command_buffer();
  if (cb == nullptr) {
    log_sdl_failure("SDL_AcquireGPUCommandBuffer (white_1x1)", device_->error());
    device_->release_transfer_buffer(tb);
    return false;
  }
  gpu::CopyPass* cp = gpu::begin_copy_pass(cb);
  gpu::TextureRegion region;
  region.texture = white_texture_;
  region.w = 1;
  region.h = 1;
  gpu::upload_to_texture(cp, {tb, 0, 0, 0}, region, false);
  gpu::end_copy_pass(cp);
  const bool ok = device_->submit(cb);
  device_->release_transfer_buffer(tb);
  if (!ok) log_sdl_failure("SDL_SubmitGPUCommandBuffer (white_1x1)", device_->error());
  // The texture counts as ready only if its upload was submitted; a failure here passes through
  // create_core_objects and makes initialize fail.
  return ok;
}

// Bundles what the 3D renderer needs into one struct of values and callbacks. Most callbacks
// capture this, and the tiers are passed as a pointer to a member, so the SDLGpuRenderer must stay
// at the same address for as long as render3d_ may use them.
void SDLGpuRenderer::setup_render3d(const RenderingConfig& config) {
  Render3DSetup setup;
  setup.device = device_;
  // Taken from the stage table and not from scene_format_, because the debug split may have
  // replaced the scene format after it was chosen.
  setup.scene_format = stages_[RenderStage::Scene].format;
  setup.white_texture = white_texture_;
  // The 3D renderer owns the shaders it loads: they are not the 2D caches'.
  setup.vertex_shader = [this](const std::string& stem, gpu::ShaderStage stage, uint32_t samplers,
                               uint32_t uniform_buffers) -> gpu::Shader {
    return load_shader(shader_path(stem, ".spv"), stage, samplers, uniform_buffers, 0);
  };
  setup.fragment_shader = [this](const std::string& stem, uint32_t uniform_buffers, uint32_t storage_buffers) {
    return material_shader(stem, uniform_buffers, storage_buffers);
  };
  setup.shader_exists = [this](const std::string& stem) { return shader_blob_exists(stem); };
  setup.fragment_job = [this](const std::string& stem, uint32_t uniform_buffers, uint32_t storage_buffers) {
    return load_fragment_source(stem, uniform_buffers, storage_buffers);
  };
  setup.compute_pipeline = [this](const std::string& stem, std::string& error) {
    // A null device gives an empty pipeline and leaves error untouched, so the caller has to test
    // the pipeline and not just the text.
    return device_ != nullptr ? create_compute_pipeline(*device_, shader_root_, stem, error) : gpu::ComputePipeline{};
  };
  setup.tiers = &gpu_tiers_;
  // Colours are converted for the Scene stage, to match the format handed over above.
  setup.convert_color = [this](const Color& c) { return stage_color(c, RenderStage::Scene, 0); };
  setup.settings = config.render_3d;
  setup.read_file = [](const std::string& path, std::string& out) { return read_asset_text(path, out); };
  setup.shader_extension = ".spv";
  setup.shader_blob_hash = [this](const std::string& name) -> uint64_t {
    // The file is read again on each call, so the hash follows the blob now on disk, at the cost
    // of a full read.
    const std::vector<uint8_t> bytes = read_blob_bytes(shader_root_ + name + ".spv");
    // Returns 0 for a blob that yields no bytes, without hashing, so that case does not give the
    // start value of the hash.
    if (bytes.empty()) return 0;
    uint64_t h = kHash64Start;
    hash64_append(h, bytes.data(), bytes.size());
    return h;
  };
  // The struct is moved away here, so nothing after this line may read it.
  render3d_.setup(std::move(setup));
  configure_anti_aliasing_3d();
}

}  // namespace game
