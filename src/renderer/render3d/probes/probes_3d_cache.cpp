// The probes' side of the bake cache: deciding between the cache file and a
// bake, loading a cache straight into the atlas, and reading a finished
// bake back into cache-file bytes.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/probes/probes_3d.h"
#include "renderer/render3d/texture_read_back_3d.h"

namespace game {
namespace {

// Takes milliseconds from the steady clock, so a change of the system time during a load cannot
// make the figure negative.
double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Gives the log code of a cache that is not used. The default branch stands for Invalid alone:
// resolve_cache turns a Hit or Unverified whose load failed into Invalid before it logs, and it
// skips the line for Ignored.
const char* verdict_code(ProbeCacheVerdict verdict) {
  switch (verdict) {
    case ProbeCacheVerdict::Missing:
      return "probes.cache.missing";
    case ProbeCacheVerdict::Stale:
      return "probes.cache.stale";
    default:
      return "probes.cache.invalid";
  }
}

}  // namespace

// Runs the choice in three steps: validate_probe_cache judges the bytes against the current key,
// platform, atlas and grid, load_cache uploads a usable file, and start_bake takes over in every
// other case. The atlas layout and the grid must therefore be laid out before the call.
bool Probes3D::resolve_cache(uint64_t key, const std::vector<uint8_t>* bytes, uint8_t mode, const std::string& path,
                             double key_ms) {
  cache_key_ = key;
  key_ms_ = key_ms;
  cache_path_ = path;
  // The results of an earlier attempt are cleared first, so the accessors cannot report an old
  // stored key or load time when this attempt ends in a bake.
  header_ = ProbeCacheHeader{};
  loaded_ = false;
  load_ms_ = 0.0;
  key_computed_ = true;
  verdict_ = validate_probe_cache(bytes, key, platform_, atlas_, grid_, static_cast<ProbeCacheMode>(mode), header_,
                                  cache_detail_);
  if (verdict_ == ProbeCacheVerdict::Hit || verdict_ == ProbeCacheVerdict::Unverified) {
    // The pointer is dereferenced without a check here, which relies on validate_probe_cache
    // giving Hit or Unverified only when there are bytes.
    if (load_cache(*bytes)) {
      if (verdict_ == ProbeCacheVerdict::Unverified && !unverified_logged_) {
        unverified_logged_ = true;
        JsonLine line = JsonLine::in_order();
        line.str("code", "probes.cache.unverified")
            .str("path", path)
            .str("message", cache_detail_);
        platform::log_info("%s", line.build().c_str());
      }
      return true;
    }
    // The header passed the check but the load did not, so the verdict is lowered. The warning
    // below then carries the reason load_cache left in cache_detail_.
    verdict_ = ProbeCacheVerdict::Invalid;
  }
  // An ignored cache or an empty path bakes without a line; neither of them prevents the bake.
  if (verdict_ != ProbeCacheVerdict::Ignored && !path.empty()) {
    JsonLine line = JsonLine::in_order();
    line.str("code", verdict_code(verdict_))
        .str("path", path)
        .str("message", cache_detail_ + ": the probes are baked at load (a few seconds for a landscape)")
        .str("fix",
             "tavric gi bake --project <project> --scene <scene> writes the cache; commit it with the scene "
             "(docs/3d-look.md PROBES)");
    // A missing file is logged as information, while a file that exists but cannot be used is a
    // warning.
    if (verdict_ == ProbeCacheVerdict::Missing) {
      platform::log_info("%s", line.build().c_str());
    } else {
      platform::log_warning("%s", line.build().c_str());
    }
  }
  return start_bake();
}

// Decodes on the CPU, creates the atlas texture, copies the texels through an upload buffer and
// submits. The state turns Ready only after the submit succeeded; each earlier exit returns false
// with cache_detail_ set, and resolve_cache then bakes instead.
bool Probes3D::load_cache(const std::vector<uint8_t>& bytes) {
  const auto start = std::chrono::steady_clock::now();
  ProbeCacheHeader header;
  std::vector<uint16_t> texels;
  // Decoding comes before release_textures, so a file that cannot be decoded costs no existing
  // texture.
  if (!decode_probe_cache(bytes.data(), bytes.size(), atlas_, header, texels, cache_detail_)) return false;
  release_textures();
  gpu::Device* device = config_.device;
  const uint32_t width = std::max(atlas_.width, 1u), height = std::max(atlas_.height, 1u);
  if (device != nullptr) {
    gpu::TextureCreateInfo t;
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    // Sampler use is enough because this atlas is filled by a copy; the atlases that a bake draws
    // into need to be colour targets as well.
    t.usage = gpu::TextureUsage::Sampler;
    t.width = width;
    t.height = height;
    t.label = "probes atlas (cache)";
    atlases_[0].texture = device->create_texture(t);
    atlases_[0].width = width;
    atlases_[0].height = height;
  }
  // Loading does not pass through integrate_pipeline, which otherwise makes the samplers, so they
  // are requested here.
  if (device == nullptr || !atlases_[0].texture || !ensure_samplers()) {
    cache_detail_ = "the atlas could not be created: " + (device != nullptr ? device->error() : std::string("no GPU"));
    release_textures();
    return false;
  }
  // An atlas without probes (width or height 0) uploads one zero texel.
  const size_t texel_bytes = static_cast<size_t>(width) * height * 8;
  // A texel is four 16-bit halves, 8 bytes, so the vector holds texel_bytes / 2 values: a 1 x 1
  // atlas has 8 bytes and 4 values. The resize also guarantees that the memcpy below has enough to
  // read.
  texels.resize(texel_bytes / 2, 0);
  gpu::TransferBufferCreateInfo tb_info;
  tb_info.usage = gpu::TransferBufferUsage::Upload;
  tb_info.size = static_cast<uint32_t>(texel_bytes);
  gpu::TransferBuffer tb = device->create_transfer_buffer(tb_info);
  void* mapped = tb ? device->map_transfer_buffer(tb, false) : nullptr;
  gpu::CommandBuffer* cb = mapped != nullptr ? device->acquire_command_buffer() : nullptr;
  // One branch handles a failed buffer, mapping or command buffer. It undoes just the steps that
  // succeeded, and reads the device's error before the releases.
  if (cb == nullptr) {
    cache_detail_ = "the cache's upload could not start: " + device->error();
    if (mapped != nullptr) device->unmap_transfer_buffer(tb);
    if (tb) device->release_transfer_buffer(tb);
    release_textures();
    return false;
  }
  std::memcpy(mapped, texels.data(), texel_bytes);
  device->unmap_transfer_buffer(tb);
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::TextureRegion region;
  region.texture = atlases_[0].texture;
  region.w = width;
  region.h = height;
  gpu::upload_to_texture(copy, {tb, 0, 0, 0}, region, false);
  gpu::end_copy_pass(copy);
  const bool submitted = device->submit(cb);
  // The upload buffer is released before the result is looked at, so both outcomes give it back.
  device->release_transfer_buffer(tb);
  if (!submitted) {
    cache_detail_ = "the cache's upload could not be submitted: " + device->error();
    release_textures();
    return false;
  }
  // The file was uploaded to slot 0, so the final atlas must point there even if an earlier bake
  // ended in slot 1.
  final_atlas_ = 0;
  state_ = ProbeBakeState::Ready;
  loaded_ = true;
  error_.clear();
  bake_ms_ = 0.0;
  bake_frames_ = 0;
  // Covers decoding up to the submit; the GPU is not waited for.
  load_ms_ = ms_since(start);
  return true;
}

// Works for a baked and for a loaded atlas alike, since both leave the state Ready and
// final_atlas_ on the filled slot. On failure `out` stays empty and `error` tells which stage
// stopped.
bool Probes3D::export_bake(ProbeCacheHeader header, std::vector<uint8_t>& out, std::string& error) const {
  out.clear();
  gpu::Device* device = config_.device;
  const ProbeTexture3D& atlas = atlases_[static_cast<size_t>(final_atlas_)];
  if (state_ != ProbeBakeState::Ready || !atlas.texture || device == nullptr) {
    error = std::string("no finished bake (the probes are ") + probe_bake_state_name(state_) + ")";
    return false;
  }
  const TextureDownload d = download_texture(*device, atlas.texture, atlas.width, atlas.height);
  if (d.stop == TextureDownload::Stop::Start) {
    error = "GPU: " + d.text;
    return false;
  }
  // A copy that was submitted without a fence cannot be waited for, so it counts as a failed
  // read-back, with the submit's own text.
  if (d.stop == TextureDownload::Stop::Copy || !d.fenced) {
    error = "the atlas could not be read back: " + (d.stop == TextureDownload::Stop::Copy ? d.text : d.submit_text);
    return false;
  }
  if (d.stop == TextureDownload::Stop::Wait) {
    error = "the atlas's read-back did not finish: " + d.text;
    return false;
  }
  if (d.stop == TextureDownload::Stop::Map) {
    error = "MapGPUTransferBuffer: " + d.text;
    return false;
  }
  // These fields are overwritten from the current bake whatever the caller put in them, because
  // they are what a later load is validated against. The header's other fields pass through as
  // given.
  header.key = cache_key_;
  header.platform = platform_;
  header.gi_count = static_cast<uint32_t>(atlas_.gi_count);
  header.reflection_count = static_cast<uint32_t>(atlas_.reflection_count);
  header.grid_x = static_cast<uint32_t>(grid_.counts[0]);
  header.grid_y = static_cast<uint32_t>(grid_.counts[1]);
  header.grid_z = static_cast<uint32_t>(grid_.counts[2]);
  // A layout without probes has a 1 x 1 texture and writes no texel.
  out = write_probe_cache(header, atlas_, reinterpret_cast<const uint8_t*>(d.texels.data()));
  return true;
}

}  // namespace game
