// Shader loading: engine shaders from the shader directory, project fragment
// shaders ("project/" stems) from the project's compiled-shader folder, each a
// SPIR-V blob "<dir><stem>.spv" with its ".samplers" / ".ubuffers" side files.
// Fragment shaders are cached by stem; a stem that failed to load is
// remembered and not read, created and reported again every frame.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

constexpr const char* kBlobExtension = ".spv";
constexpr const char* kProjectPrefix = "project/";
constexpr const char* kEncodedSuffix = ".srgb_encoded.frag";

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool read_bytes(const std::string& path, std::vector<uint8_t>& out) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out.empty();
}

// Leading white space, an optional sign (minus negates modulo 2^32), then
// digits; saturates at 2^32-1. False when there is no digit.
bool parse_u32(const std::string& text, uint32_t& out) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  uint64_t v = 0;
  bool saturated = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    if (v > 0xFFFFFFFFull) saturated = true, v = 0xFFFFFFFFull;
  }
  uint32_t r = static_cast<uint32_t>(v);
  if (negative && !saturated) r = static_cast<uint32_t>(0u - r);
  out = r;
  return true;
}

}  // namespace

void SDLGpuRenderer::set_project_shader_dir(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  if (dir != project_shader_dir_) clear_shader_failures();
  project_shader_dir_ = std::move(dir);
}

void SDLGpuRenderer::clear_shader_failures() {
  failed_shaders_.clear();
  failed_pipelines_.clear();
}

std::string SDLGpuRenderer::shader_path(const std::string& stem, const char* suffix) const {
  if (starts_with(stem, kProjectPrefix)) {
    // A project stem stays inside the project's compiled-shader folder.
    if (has_unsafe_segment(stem)) return {};
    return project_shader_dir_ + stem.substr(8) + suffix;
  }
  return shader_root_ + stem + suffix;
}

bool SDLGpuRenderer::read_text_file(const std::string& path, std::string& out) const {
  std::vector<uint8_t> bytes;
  if (!read_bytes(path, bytes)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

uint32_t SDLGpuRenderer::read_sampler_count(const std::string& stem) const {
  std::string text;
  if (!read_text_file(shader_path(stem, ".samplers"), text)) return 1;
  uint32_t v = 0;
  if (!parse_u32(text, v)) {
    platform::log(platform::LogCategory::Application, platform::LogPriority::Warning,
                  "[shader] invalid sampler metadata for %s", stem.c_str());
    return 1;
  }
  if (v > 16) {
    platform::log(platform::LogCategory::Application, platform::LogPriority::Warning,
                  "[shader] sampler metadata for %s exceeds renderer limit: %lu", stem.c_str(),
                  static_cast<unsigned long>(v));
    return 16;
  }
  return v;
}

uint32_t SDLGpuRenderer::read_uniform_buffer_count(const std::string& stem) const {
  std::string text;
  if (!read_text_file(shader_path(stem, ".ubuffers"), text)) {
    platform::log(platform::LogCategory::Application, platform::LogPriority::Warning,
                  "[shader] no uniform-buffer metadata for %s \xE2\x80\x94 assuming 1", stem.c_str());
    return 1;
  }
  uint32_t v = 0;
  if (!parse_u32(text, v)) {
    platform::log(platform::LogCategory::Application, platform::LogPriority::Warning,
                  "[shader] invalid uniform-buffer metadata for %s \xE2\x80\x94 assuming 1", stem.c_str());
    return 1;
  }
  if (v > 1) {
    platform::log(platform::LogCategory::Application, platform::LogPriority::Warning,
                  "[shader] uniform-buffer metadata for %s exceeds 1: %lu", stem.c_str(),
                  static_cast<unsigned long>(v));
    return 1;
  }
  return v;
}

gpu::Shader SDLGpuRenderer::load_shader(const std::string& path, gpu::ShaderStage stage, uint32_t samplers,
                                        uint32_t uniform_buffers, uint32_t storage_buffers, bool fragment_source) {
  if (device_ == nullptr) return {};
  ++shader_load_attempts_;
  std::vector<uint8_t> bytes;
  if (!read_bytes(path, bytes)) {
    platform::log_error("[shader] failed to read %s", path.c_str());
    return {};
  }
  gpu::ShaderCreateInfo info;
  info.code = bytes.data();
  info.code_size = bytes.size();
  info.stage = stage;
  info.num_samplers = samplers;
  info.num_uniform_buffers = uniform_buffers;
  info.num_storage_buffers = storage_buffers;
  gpu::Shader shader = device_->create_shader(info);
  if (!shader && fragment_source) {
    platform::log_error("[shader] SDL_CreateGPUShader failed for %s: %s", path.c_str(), device_->error().c_str());
  } else if (!shader) {
    platform::log_error("[SDL] %s failed: %s", "SDL_CreateGPUShader", device_->error().c_str());
  }
  return shader;
}

gpu::Shader SDLGpuRenderer::engine_vertex_shader(const char* stem, uint32_t uniform_buffers) {
  auto it = vertex_shaders_.find(stem);
  if (it != vertex_shaders_.end()) return it->second;
  if (failed_shaders_.count(stem)) return {};
  gpu::Shader s = load_shader(shader_path(stem, kBlobExtension), gpu::ShaderStage::Vertex, 0, uniform_buffers, 0);
  if (!s) {
    failed_shaders_.insert(stem);
    return {};
  }
  vertex_shaders_[stem] = s;
  return s;
}

std::pair<std::string, bool> SDLGpuRenderer::resolve_fragment_stem(const std::string& stem) {
  const std::string suffix = kEncodedSuffix;
  if (stem.size() > suffix.size() && ends_with(stem, suffix)) {
    return {stem.substr(0, stem.size() - suffix.size()) + ".frag", true};
  }
  return {stem, false};
}

std::string SDLGpuRenderer::srgb_variant_stem(const std::string& stem, RenderStage stage) const {
  if (!stage_encoded(stage) || !ends_with(stem, ".frag")) return stem;
  return stem.substr(0, stem.size() - 5) + kEncodedSuffix;
}

gpu::Shader SDLGpuRenderer::material_shader(const std::string& stem, uint32_t uniform_buffers,
                                            uint32_t storage_buffers) {
  auto it = fragment_shaders_.find(stem);
  if (it != fragment_shaders_.end()) return it->second.shader;
  if (device_ == nullptr || failed_shaders_.count(stem)) return {};
  if (starts_with(stem, kProjectPrefix) && uniform_buffers <= 1) {
    uniform_buffers = std::max<uint32_t>(read_uniform_buffer_count(stem), 1);
  }
  FragmentInfo info;
  info.samplers = read_sampler_count(stem);
  info.uniform_buffers = uniform_buffers;
  info.storage_buffers = storage_buffers;
  info.shader = load_shader(shader_path(stem, kBlobExtension), gpu::ShaderStage::Fragment, info.samplers,
                            uniform_buffers, storage_buffers, true);
  if (!info.shader) {
    // Remembered: a missing or broken shader is not reread every frame.
    failed_shaders_.insert(stem);
    const auto [base, variant] = resolve_fragment_stem(stem);
    if (variant && reported_keys_.insert(stem).second) {
      platform::log_error(
          "[shader] %s has no sRGB-encoded target variant (%s): it cannot be drawn into the overlay (above_ui / UI "
          "material). #include \"tavric_target.hlsli\" (or tavric_material.hlsli / tavric_ui_material.hlsli) and "
          "sample colour textures with TAVRIC_SAMPLE_COLOR so the build emits it (docs/rendering.md)",
          base.c_str(), stem.c_str());
    }
    return {};
  }
  fragment_shaders_[stem] = info;
  return info.shader;
}

gpu::Shader SDLGpuRenderer::stage_fragment_shader(const std::string& base_stem, RenderStage stage) {
  return material_shader(srgb_variant_stem(base_stem, stage), 1, 0);
}

uint32_t SDLGpuRenderer::registered_samplers(const std::string& stem) const {
  auto it = fragment_shaders_.find(stem);
  return it != fragment_shaders_.end() ? it->second.samplers : 1;
}

std::shared_ptr<FragmentShaderJob3D> SDLGpuRenderer::material_shader_job(const std::string& stem,
                                                                         uint32_t uniform_buffers,
                                                                         uint32_t storage_buffers) {
  auto job = std::make_shared<FragmentShaderJob3D>();
  job->stem = stem;
  auto it = fragment_shaders_.find(stem);
  if (it != fragment_shaders_.end()) {
    job->shader = it->second.shader;
    return job;
  }
  if (device_ == nullptr || failed_shaders_.count(stem)) return nullptr;
  FragmentInfo info;
  info.samplers = read_sampler_count(stem);
  info.uniform_buffers = uniform_buffers;
  info.storage_buffers = storage_buffers;
  // The worker only reads the file and creates the shader; the caches are
  // the render thread's.
  gpu::Device* device = device_;
  const std::string path = shader_path(stem, kBlobExtension);
  job->compile = [device, path, info]() -> gpu::Shader {
    std::vector<uint8_t> bytes;
    if (!read_bytes(path, bytes)) {
      platform::log_error("[shader] failed to read %s", path.c_str());
      return {};
    }
    gpu::ShaderCreateInfo create;
    create.code = bytes.data();
    create.code_size = bytes.size();
    create.stage = gpu::ShaderStage::Fragment;
    create.num_samplers = info.samplers;
    create.num_uniform_buffers = info.uniform_buffers;
    create.num_storage_buffers = info.storage_buffers;
    const gpu::Shader shader = device->create_shader(create);
    if (!shader) platform::log_error("[shader] SDL_CreateGPUShader failed for %s: %s", path.c_str(), "see the [gpu] line");
    return shader;
  };
  job->adopt = [this, stem, info](gpu::Shader compiled) -> gpu::Shader {
    auto found = fragment_shaders_.find(stem);
    if (found != fragment_shaders_.end()) {
      if (device_ != nullptr && compiled != found->second.shader) device_->release_shader(compiled);
      return found->second.shader;
    }
    FragmentInfo kept = info;
    kept.shader = compiled;
    fragment_shaders_[stem] = kept;
    ++shader_load_attempts_;
    return compiled;
  };
  return job;
}

}  // namespace game
