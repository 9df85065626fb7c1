// Shader loading: engine shaders from the shader directory, project fragment
// shaders ("project/" stems) from the project's compiled-shader folder, each a
// SPIR-V blob "<dir><stem>.spv" with its ".samplers" / ".ubuffers" side files.
// Every read goes through the asset service, so a shipped game finds them in
// its game.pak (or the override folder) as well as on disk. Fragment shaders
// are cached by stem; a stem that failed is tried again on the next request
// (a shader build that lands later is picked up).
#include <cctype>

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

// SPIR-V is the one blob format of the GPU layer (it stands for DXIL and
// DXBC), so a project has one compiled-shader folder, not two.
constexpr const char* kBlobExtension = ".spv";
// Eight characters long; shader_path cuts that many off the stem, so the two must change together.
constexpr const char* kProjectPrefix = "project/";
// Takes the place of ".frag": "glow.frag" becomes "glow.srgb_encoded.frag". srgb_variant_stem adds
// it and resolve_fragment_stem takes it off.
constexpr const char* kEncodedSuffix = ".srgb_encoded.frag";

// Searching backwards from position 0 can match at the start alone, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& s, const std::string& suffix) {
  // The size test must come first; for a shorter string the unsigned subtraction would wrap round.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Leading white space, an optional sign (minus negates modulo 2^32), then
// digits; saturates at 2^32-1. False when there is no digit.
bool parse_u32(const std::string& text, uint32_t& out) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // The sign is consumed whichever it is, and just a minus sets the flag. "-1" ends up as
  // 4294967295, which the callers below then cap like any other large count.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Leaves out untouched when it fails, so callers choose their own fallback.
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  uint64_t v = 0;
  bool saturated = false;
  // Stops at the first character that is not a digit, so "4" followed by a line break still reads
  // as 4.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    // Clamping on each digit keeps v small enough that the next v * 10 + 9 fits in 64 bits,
    // however long the number is. Once clamped, further digits overflow and clamp again.
    if (v > 0xFFFFFFFFull) saturated = true, v = 0xFFFFFFFFull;
  }
  uint32_t r = static_cast<uint32_t>(v);
  // A saturated value is not negated, so a huge negative number also gives 4294967295.
  if (negative && !saturated) r = static_cast<uint32_t>(0u - r);
  out = r;
  return true;
}

// Touches no renderer state, which lets load_shader_file use it from a worker. The bytes are
// passed by pointer and must outlive the call.
gpu::Shader create_fragment(gpu::Device& device, const std::vector<uint8_t>& bytes, uint32_t samplers,
                            uint32_t uniform_buffers, uint32_t storage_buffers) {
  gpu::ShaderCreateInfo info;
  info.code = bytes.data();
  info.code_size = bytes.size();
  info.stage = gpu::ShaderStage::Fragment;
  info.num_samplers = samplers;
  info.num_uniform_buffers = uniform_buffers;
  info.num_storage_buffers = storage_buffers;
  return device.create_shader(info);
}

}  // namespace

// A failed read may have left part of the data behind; clearing it lets callers test for an empty
// vector alone.
std::vector<uint8_t> read_blob_bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!read_asset_bytes(path, bytes)) bytes.clear();
  return bytes;
}

// The result is between 0 and 16. Unreadable text counts as 1, an explicit 0 stays 0, and 20 or
// "-1" is capped to 16 with a warning.
uint32_t parse_sampler_count(const std::string& text, const std::string& stem) {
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

std::string SDLGpuRenderer::default_project_shader_dir() {
  return "generated/shaders/" + std::string(shader_format_dir()) + "/";
}

void SDLGpuRenderer::set_project_shader_dir(std::string dir) {
  // Stems are appended directly to the folder, so the closing slash is ensured here. An empty
  // folder stays empty and does not turn into the root "/".
  if (!dir.empty() && dir.back() != '/') dir += '/';
  project_shader_dir_ = std::move(dir);
}

// With the folder "generated/shaders/x/", "project/fx/glow.frag" and ".spv" give
// "generated/shaders/x/fx/glow.frag.spv". An empty result means the stem was refused, and the
// readers treat it as a file that cannot be read.
std::string SDLGpuRenderer::shader_path(const std::string& stem, const char* suffix) const {
  if (starts_with(stem, kProjectPrefix)) {
    // A project stem stays inside the project's compiled-shader folder, a
    // project-relative path by default, so the override folder and a
    // game.pak answer before the loose project folder.
    if (has_unsafe_segment(stem)) return {};
    return project_shader_dir_ + stem.substr(8) + suffix;
  }
  // Joined without a separator, so shader_root_ has to bring its own closing slash.
  return shader_root_ + stem + suffix;
}

bool SDLGpuRenderer::read_text_file(const std::string& path, std::string& out) const {
  return !path.empty() && read_asset_text(path, out);
}

// A missing side file silently means one sampler, unlike the uniform-buffer count below, which
// warns.
uint32_t SDLGpuRenderer::read_sampler_count(const std::string& stem) const {
  std::string text;
  if (!read_text_file(shader_path(stem, ".samplers"), text)) return 1;
  return parse_sampler_count(text, stem);
}

// Yields 0 or 1 and nothing else: a missing, invalid or larger value becomes 1 with a warning, and
// just a written 0 gives 0.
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

bool SDLGpuRenderer::shader_blob_exists(const std::string& stem) const {
  const std::string path = shader_path(stem, kBlobExtension);
  return !path.empty() && asset_exists(path);
}

// Loads at once and caches nothing; the caller owns the shader and stores it in its own map. The
// vertex shaders and the batch variants come through here, the other fragment shaders through
// load_shader_file.
gpu::Shader SDLGpuRenderer::load_shader(const std::string& path, gpu::ShaderStage stage, uint32_t samplers,
                                        uint32_t uniform_buffers, uint32_t storage_buffers) {
  if (device_ == nullptr) return {};
  // Counts tries and not successes, so a blob that cannot be read is counted as well.
  ++shader_load_attempts_;
  const std::vector<uint8_t> bytes = path.empty() ? std::vector<uint8_t>{} : read_blob_bytes(path);
  if (bytes.empty()) {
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
  if (!shader) platform::log_error("[SDL] %s failed: %s", "SDL_CreateGPUShader", device_->error().c_str());
  return shader;
}

// Cached by stem alone: the uniform-buffer count of the first successful load stands, and a later
// call with another count gets the same shader.
gpu::Shader SDLGpuRenderer::engine_vertex_shader(const char* stem, uint32_t uniform_buffers) {
  auto it = vertex_shaders_.find(stem);
  if (it != vertex_shaders_.end()) return it->second;
  gpu::Shader s = load_shader(shader_path(stem, kBlobExtension), gpu::ShaderStage::Vertex, 0, uniform_buffers, 0);
  if (s) vertex_shaders_[stem] = s;
  return s;
}

std::pair<std::string, bool> SDLGpuRenderer::resolve_fragment_stem(const std::string& stem) {
  const std::string suffix = kEncodedSuffix;
  // Strictly longer, so a stem that is nothing but the suffix is not taken for a variant of an
  // empty name.
  if (stem.size() > suffix.size() && ends_with(stem, suffix)) {
    return {stem.substr(0, stem.size() - suffix.size()) + ".frag", true};
  }
  return {stem, false};
}

// Give it the base stem: a stem that already has the encoded suffix also ends in ".frag" and would
// get the suffix a second time. On a plain stage, or without ".frag", the stem comes back
// unchanged.
std::string SDLGpuRenderer::srgb_variant_stem(const std::string& stem, RenderStage stage) const {
  if (!stage_encoded(stage) || !ends_with(stem, ".frag")) return stem;
  return stem.substr(0, stem.size() - 5) + kEncodedSuffix;
}

// Gathers on the calling thread all that load_shader_file needs (paths, counts and the asset
// snapshot), so the load itself does not have to look at the renderer's changing state.
std::shared_ptr<SDLGpuRenderer::FragmentSource_> SDLGpuRenderer::make_fragment_source(const std::string& stem,
                                                                                     uint32_t uniform_buffers,
                                                                                     uint32_t storage_buffers) {
  auto source = std::make_shared<FragmentSource_>();
  source->stem = stem;
  // A project fragment shader always has its one uniform block (the time
  // block); a missing or bad ".ubuffers" file is reported. A request for two
  // or more is the caller's own layout and stays.
  if (starts_with(stem, kProjectPrefix) && uniform_buffers <= 1) {
    // The reader gives 0 or 1, so the result is 1 either way; the call matters for its warnings.
    uniform_buffers = std::max<uint32_t>(read_uniform_buffer_count(stem), 1);
  }
  source->uniform_buffers = uniform_buffers;
  source->storage_buffers = storage_buffers;
  source->blob_path = shader_path(stem, kBlobExtension);
  source->samplers_path = shader_path(stem, ".samplers");
  source->snapshot = current_asset_snapshot();
  return source;
}

// Runs directly for material_shader and on a worker for a job. It writes to the source and not to
// the caches; caching is left to check_srgb_variant.
gpu::Shader SDLGpuRenderer::load_shader_file(FragmentSource_& source) const {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> samplers_text;
  const bool have_blob =
      source.snapshot != nullptr && !source.blob_path.empty() && source.snapshot->read_bytes(source.blob_path, bytes);
  const bool have_samplers = source.snapshot != nullptr && !source.samplers_path.empty() &&
                             source.snapshot->read_bytes(source.samplers_path, samplers_text);
  // Stored in the source because check_srgb_variant copies it into the cache entry later. It is
  // set even when the blob turns out to be missing.
  source.samplers =
      have_samplers ? parse_sampler_count(std::string(samplers_text.begin(), samplers_text.end()), source.stem) : 1;
  if (!have_blob || bytes.empty()) {
    platform::log_error("[shader] failed to read %s", source.blob_path.c_str());
    return {};
  }
  if (device_ == nullptr) return {};
  const gpu::Shader shader =
      create_fragment(*device_, bytes, source.samplers, source.uniform_buffers, source.storage_buffers);
  if (!shader) {
    platform::log_error("[shader] SDL_CreateGPUShader failed for %s: %s", source.blob_path.c_str(),
                        device_->error().c_str());
  }
  return shader;
}

// The finishing step of both the direct and the worker path, and the one place that fills
// fragment_shaders_. It belongs on the main thread.
gpu::Shader SDLGpuRenderer::check_srgb_variant(const FragmentSource_& source, gpu::Shader shader) {
  if (shader) {
    auto found = fragment_shaders_.find(source.stem);
    if (found != fragment_shaders_.end()) {
      // The same stem may have been loaded twice, say by a job and by a direct request in the
      // meantime. The cached shader wins, since pipelines may already use it, and the newcomer is
      // released unless it is the same handle.
      if (device_ != nullptr && shader != found->second.shader) device_->release_shader(shader);
      return found->second.shader;
    }
    FragmentInfo info;
    info.shader = shader;
    info.samplers = source.samplers;
    info.uniform_buffers = source.uniform_buffers;
    fragment_shaders_[source.stem] = info;
    return shader;
  }
  // Not cached: the next request loads the stem again.
  const auto [base, variant] = resolve_fragment_stem(source.stem);
  // A plain stem gets no extra message, as load_shader_file has already logged the failure. For an
  // encoded variant the hint appears once per stem, although the load is tried again on each
  // request.
  if (variant && reported_keys_.insert(source.stem).second) {
    platform::log_error(
        "[shader] %s has no sRGB-encoded target variant (%s): it cannot be drawn into the overlay (above_ui / UI "
        "material). #include \"tavric_target.hlsli\" (or tavric_material.hlsli / tavric_ui_material.hlsli) and "
        "sample colour textures with TAVRIC_SAMPLE_COLOR so the build emits it (docs/rendering.md)",
        base.c_str(), source.stem.c_str());
  }
  return {};
}

// A hit returns the shader as it was first loaded and ignores the buffer counts passed in. The
// stem is the full variant name, so the plain and the encoded form are cached side by side.
gpu::Shader SDLGpuRenderer::material_shader(const std::string& stem, uint32_t uniform_buffers,
                                            uint32_t storage_buffers) {
  auto it = fragment_shaders_.find(stem);
  if (it != fragment_shaders_.end()) return it->second.shader;
  if (device_ == nullptr) return {};
  ++shader_load_attempts_;
  const std::shared_ptr<FragmentSource_> source = make_fragment_source(stem, uniform_buffers, storage_buffers);
  return check_srgb_variant(*source, load_shader_file(*source));
}

gpu::Shader SDLGpuRenderer::stage_fragment_shader(const std::string& base_stem, RenderStage stage) {
  return material_shader(srgb_variant_stem(base_stem, stage), 1, 0);
}

// Falls back to 1 for a stem that is not loaded yet, the same value a missing side file gives; the
// real count is known once the shader is in the cache.
uint32_t SDLGpuRenderer::registered_samplers(const std::string& stem) const {
  auto it = fragment_shaders_.find(stem);
  return it != fragment_shaders_.end() ? it->second.samplers : 1;
}

uint32_t SDLGpuRenderer::registered_uniform_buffers(const std::string& stem) const {
  auto it = fragment_shaders_.find(stem);
  return it != fragment_shaders_.end() ? it->second.uniform_buffers : 0;
}

// Has three outcomes: a cached stem gives a finished job with its shader set and no steps to run,
// a missing device gives null, and otherwise the job carries compile for the worker and adopt for
// the main thread.
std::shared_ptr<FragmentShaderJob3D> SDLGpuRenderer::load_fragment_source(const std::string& stem,
                                                                          uint32_t uniform_buffers,
                                                                          uint32_t storage_buffers) {
  auto job = std::make_shared<FragmentShaderJob3D>();
  job->stem = stem;
  auto it = fragment_shaders_.find(stem);
  if (it != fragment_shaders_.end()) {
    job->shader = it->second.shader;
    return job;
  }
  if (device_ == nullptr) return nullptr;
  // The worker reads through the source's snapshot and creates the shader;
  // the caches are the main thread's, filled by the finish step.
  const std::shared_ptr<FragmentSource_> source = make_fragment_source(stem, uniform_buffers, storage_buffers);
  // Both steps share one source: compile writes its sampler count and adopt reads it, so adopt may
  // run only after compile has finished. The renderer is captured as a bare pointer and must
  // outlive the job.
  job->compile = [this, source]() -> gpu::Shader { return load_shader_file(*source); };
  // Has to be called for an empty shader too, since that is how a missing encoded variant gets
  // reported. The attempt is counted here and not in compile, which keeps the counter off the
  // worker.
  job->adopt = [this, source](gpu::Shader loaded) -> gpu::Shader {
    ++shader_load_attempts_;
    return check_srgb_variant(*source, loaded);
  };
  return job;
}

}  // namespace game
