#include "renderer/render3d/effects/decals_3d.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ostream>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/environment_settings.h"

namespace game {
namespace {

constexpr const char* kUnavailableCode = "render3d.decals.unavailable";
constexpr const char* kUploadMessage = "the decal atlas could not be uploaded";

std::string upload_failed_line(const std::string& detail) {
  return JsonLine::in_order()
      .str("code", kUnavailableCode)
      .str("detail", detail)
      .str("message", kUploadMessage)
      .str("fix", "see the detail")
      .build();
}

}  // namespace

void Decals3D::configure(gpu::Device* device) {
  release();
  device_ = device;
}

void Decals3D::release() {
  destroy();
  device_ = nullptr;
}

void Decals3D::begin_frame() {
  frame_decals_.clear();
  records_.clear();
  gathered_ = DecalGather3D{};
  forward_count_ = 0;
  path_ = "none";
  reason_.clear();
  cloud_active_ = false;
}

void Decals3D::destroy() {
  release_atlas();
  release_buffers();
  frame_decals_.clear();
  records_.clear();
  forward_count_ = 0;
  cloud_active_ = false;
}

void Decals3D::prepare(const EnvironmentSettings& environment) {
  cloud_settings_ = environment.sky.type == SkyType::Atmosphere ? environment.sky.atmosphere.cloud_layer
                                                                 : CloudLayerSettings{};
}

void Decals3D::gather_frame(const DecalFrameInputs& inputs, EnvironmentBlock3D& block) {
  records_.clear();
  forward_count_ = 0;
  cloud_active_ = false;
  write_decal_section(records_, block);
  if (!inputs.has_view || device_ == nullptr) return;
  const bool cloud_wanted = inputs.cloud_settings != nullptr && inputs.cloud_settings->cast_shadows &&
                            inputs.cloud_layer != nullptr && inputs.cloud_layer->active != 0 && inputs.has_sun;
  if (!cloud_wanted && frame_decals_.empty()) {
    if (texture_) release_atlas();
    return;
  }
  bool missing = false;
  for (const DecalRecord3D& decal : frame_decals_) {
    for (const auto& image : decal.images) {
      if (image && image_index_.find(image.get()) == image_index_.end()) missing = true;
    }
  }
  if ((missing || cloud_wanted != has_cloud_block_ || !texture_) && !error_reported_) build_atlas(cloud_wanted);
  if (!texture_) return;
  gathered_ = gather_decals(frame_decals_, inputs.camera.origin, inputs.planes, kDecalsMaxPerView3D);
  const Transform3D view = inputs.camera.affine_inverse();
  records_.reserve(gathered_.candidates.size());
  for (const DecalCandidate3D& c : gathered_.candidates) {
    const DecalRecord3D& decal = frame_decals_[c.index];
    std::array<std::array<float, 4>, 4> rects{};
    for (int k = 0; k < kDecalSlotCount; ++k) rects[k] = atlas_uv(decal.images[k].get());
    records_.push_back(make_gpu_decal(decal, rects, c.fade, inputs.convert, view, inputs.render_origin));
  }
  forward_count_ = write_decal_section(records_, block);
  if (cloud_wanted && has_cloud_block_) update_cloud_shadow(inputs, block);
}

void Decals3D::update_cloud_shadow(const DecalFrameInputs& inputs, EnvironmentBlock3D& block) {
  if (inputs.cloud_settings == nullptr || inputs.cloud_layer == nullptr) return;
  const CloudLayerSettings& settings = *inputs.cloud_settings;
  const CloudLayer3D& layer = *inputs.cloud_layer;
  const SunRayToClouds ray = sun_ray_to_clouds(layer, inputs.sun_direction);
  const std::array<float, 2> center = cloud_shadow_center(layer, inputs.sun_direction, ray.distance);
  std::string key = cloud_shadow_key(layer, settings, settings.texture);
  const float size = settings.shadow_size * 0.001f;
  cloud_texture_mode_ = layer.texture_mode != 0;
  if (cloud_bake_.is_stale(key, center, size)) {
    const auto start = std::chrono::steady_clock::now();
    CloudShadowBake next;
    next.valid = true;
    next.center_x = center[0];
    next.center_z = center[1];
    next.size = size;
    next.key = std::move(key);
    const std::vector<float> grid = bake_cloud_coverage(layer, inputs.cloud_map, next, kCloudShadowResolution);
    double sum = 0.0;
    const std::vector<uint8_t> texels = encode_cloud_texels(grid, sum);
    const std::vector<DecalAtlasRect> regions = write_cloud_block(levels_, cloud_block_rect(), texels.data());
    // A failed upload keeps the old bake: the next frame bakes and tries again.
    if (!(block_upload_ ? block_upload_(regions) : upload_atlas(regions))) return;
    cloud_bake_ = std::move(next);
    cloud_mean_ = grid.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(grid.size()));
    ++cloud_bakes_;
    cloud_bake_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const CloudShadowUniforms u =
      make_cloud_shadow_uniforms(settings, layer, inputs.sun_direction, inputs.camera.origin, ray, cloud_bake_,
                                 packing_.uv_rect(cloud_block_rect()), cloud_mean_, inputs.convert,
                                 inputs.render_origin);
  std::memcpy(&block.f[kCloudShadowOffset3D / 4], u.data(), kCloudShadowBytes3D);
  cloud_active_ = u[15] > 0.5f;
}

bool Decals3D::ensure_buffers(std::string& error) {
  if (decal_buffer_ && decal_transfer_) return true;
  if (device_ == nullptr) {
    error = "decal buffer: no GPU device";
    return false;
  }
  gpu::BufferCreateInfo b;
  b.usage = gpu::BufferUsage::GraphicsStorageRead | gpu::BufferUsage::ComputeStorageRead;
  b.size = kDecalBufferBytes3D;
  b.label = "decals.buffer";
  decal_buffer_ = device_->create_buffer(b);
  if (decal_buffer_) decal_transfer_ = device_->create_transfer_buffer({gpu::TransferBufferUsage::Upload, kDecalBufferBytes3D});
  if (!decal_buffer_ || !decal_transfer_) {
    error = "decal buffer: " + device_->error();
    release_buffers();
    return false;
  }
  buffer_bytes_ = kDecalBufferBytes3D;
  return true;
}

bool Decals3D::upload_records(gpu::CopyPass* copy) {
  if (copy == nullptr || !decal_buffer_ || !decal_transfer_ || records_.empty()) return true;
  void* mapped = device_->map_transfer_buffer(decal_transfer_, true);
  if (mapped == nullptr) return false;
  const uint32_t bytes = static_cast<uint32_t>(records_.size()) * kGpuDecalBytes3D;
  std::memcpy(mapped, records_.data(), bytes);
  device_->unmap_transfer_buffer(decal_transfer_);
  gpu::upload_to_buffer(copy, {decal_transfer_, 0}, {decal_buffer_, 0, bytes}, true);
  return true;
}

void Decals3D::release_buffers() {
  if (device_ != nullptr) {
    device_->release_buffer(decal_buffer_);
    device_->release_transfer_buffer(decal_transfer_);
  }
  decal_buffer_ = {};
  decal_transfer_ = {};
  buffer_bytes_ = 0;
}

void Decals3D::write_stats(std::ostream& out) const {
  out << ",\"decals\":{\"submitted\":" << frame_decals_.size() << ",\"in_view\":" << records_.size()
      << ",\"culled\":" << gathered_.culled << ",\"faded_out\":" << gathered_.faded_out
      << ",\"dropped\":" << gathered_.dropped << ",\"forward\":" << forward_count_ << ",\"path\":\"" << path_
      << '"';
  if (!reason_.empty()) out << ",\"reason\":\"" << reason_ << '"';
  out << ",\"max_per_view\":" << kDecalsMaxPerView3D << ",\"max_per_cluster\":" << kDecalsMaxPerCluster3D
      << ",\"forward_max\":" << kDecalsForwardMax3D << ",\"atlas\":";
  if (texture_) {
    uint64_t bytes = 0;
    for (const DecalAtlasLevel& level : levels_) bytes += level.texels.size();
    out << '[' << packing_.width << ',' << packing_.height << "],\"atlas_levels\":" << levels_.size()
        << ",\"atlas_images\":" << image_count_ << ",\"atlas_bytes\":" << bytes;
  } else {
    out << "null";
  }
  out << ",\"atlas_builds\":" << atlas_builds_ << ",\"atlas_ms\":" << atlas_ms_;
  if (!atlas_error_.empty()) {
    std::string escaped;
    append_json_escaped(escaped, atlas_error_);
    out << ",\"atlas_error\":\"" << escaped << '"';
  }
  out << ",\"buffer_bytes\":" << buffer_bytes_ << ",\"cloud_shadow\":";
  if (!has_cloud_block_) {
    out << "null}";
    return;
  }
  const CloudShadowBake& b = cloud_bake_;
  out << "{\"active\":" << (cloud_active_ ? "true" : "false") << ",\"mode\":\""
      << (cloud_texture_mode_ ? "texture" : "procedural") << "\",\"size_m\":" << b.size * 1000.0f
      << ",\"texel_m\":" << b.size * 1000.0f / static_cast<float>(kCloudShadowResolution)
      << ",\"resolution\":" << kCloudShadowResolution << ",\"center_km\":[" << b.center_x << ',' << b.center_z
      << "],\"mean\":" << cloud_mean_ << ",\"bakes\":" << cloud_bakes_ << ",\"bake_ms\":" << cloud_bake_ms_
      << "}}";
}

void Decals3D::reset_scene() {
  release_atlas();
  error_reported_ = false;
  atlas_error_.clear();
}

void Decals3D::release_atlas() {
  if (texture_ && device_ != nullptr) device_->release_texture(texture_);
  texture_ = {};
  levels_.clear();
  images_.clear();
  image_index_.clear();
  packing_ = {};
  has_cloud_block_ = false;
  image_count_ = 0;
  // A new atlas (or none) always starts a fresh bake.
  cloud_bake_ = CloudShadowBake{};
}

void Decals3D::report_failure(const std::string& line) {
  if (!error_reported_) platform::log_error("%s", line.c_str());
  error_reported_ = true;
}

bool Decals3D::build_atlas(bool with_cloud_block) {
  if (error_reported_) return false;
  const auto start = std::chrono::steady_clock::now();

  std::vector<std::shared_ptr<const DecalImage3D>> images = images_;
  for (const DecalRecord3D& decal : frame_decals_) {
    for (const std::shared_ptr<const DecalImage3D>& image : decal.images) {
      if (!image) continue;
      const bool held = std::any_of(images.begin(), images.end(),
                                    [&](const std::shared_ptr<const DecalImage3D>& have) { return have == image; });
      if (!held) images.push_back(image);
    }
  }
  const size_t n = images.size();
  std::stable_sort(images.begin(), images.end(),
                   [](const std::shared_ptr<const DecalImage3D>& a, const std::shared_ptr<const DecalImage3D>& b) {
                     if (a->path != b->path) return a->path < b->path;
                     return !a->data && b->data;
                   });

  std::vector<DecalAtlasSize> sizes;
  sizes.reserve(n + 1);
  for (const auto& image : images) sizes.push_back({image->width, image->height});
  std::vector<std::shared_ptr<const DecalImage3D>> entries = images;
  if (with_cloud_block) {
    sizes.push_back({kDecalCloudBlockSide, kDecalCloudBlockSide});
    entries.push_back(nullptr);
  }

  DecalAtlasPacking packing = pack_decal_atlas(sizes);
  if (!packing.ok) {
    atlas_error_ = decal_atlas_full_text(images);
    report_failure(JsonLine::in_order()
                       .str("code", "render3d.decals.atlas_full")
                       .integer("images", static_cast<int64_t>(n))
                       .str("detail", atlas_error_)
                       .str("message", "the frame draws no decal")
                       .str("fix", "resample the decal textures (512 or 1024 a side is plenty) or use fewer distinct ones")
                       .build());
    return false;
  }

  std::vector<DecalAtlasLevel> levels = build_atlas_levels(packing, entries);

  gpu::Texture texture{};
  if (device_ != nullptr) {
    gpu::TextureCreateInfo info;
    info.type = gpu::TextureType::Tex2D;
    info.format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
    info.usage = gpu::TextureUsage::Sampler;
    info.width = static_cast<uint32_t>(packing.width);
    info.height = static_cast<uint32_t>(packing.height);
    info.layer_count_or_depth = 1;
    info.num_levels = static_cast<uint32_t>(levels.size());
    info.sample_count = gpu::SampleCount::x1;
    info.label = "decal atlas";
    texture = device_->create_texture(info);
  }
  if (!texture) {
    atlas_error_ = "texture " + std::to_string(packing.width) + " x " + std::to_string(packing.height) + ": " +
                   (device_ != nullptr ? device_->error() : std::string("no GPU device"));
    report_failure(JsonLine::in_order()
                       .str("code", kUnavailableCode)
                       .str("detail", atlas_error_)
                       .str("message", "the decal atlas could not be made: no decal and no cloud shadow is drawn")
                       .str("fix", "fewer / smaller decal textures (the atlas is RGBA8 sRGB with " +
                                       std::to_string(kDecalAtlasLevels) + " mips)")
                       .build());
    return false;
  }

  release_atlas();
  texture_ = texture;
  packing_ = std::move(packing);
  levels_ = std::move(levels);
  images_ = std::move(images);
  for (size_t i = 0; i < images_.size(); ++i) image_index_[images_[i].get()] = i;
  has_cloud_block_ = with_cloud_block;
  image_count_ = n;

  if (!upload_atlas()) {
    release_atlas();
    report_failure(upload_failed_line(atlas_error_));
    return false;
  }
  ++atlas_builds_;
  atlas_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return true;
}

bool Decals3D::upload_atlas(std::span<const DecalAtlasRect> regions) {
  if (device_ == nullptr || !texture_ || levels_.empty()) return false;
  std::vector<DecalAtlasRect> parts(levels_.size());
  uint64_t total = 0;
  for (size_t i = 0; i < levels_.size(); ++i) {
    const DecalAtlasLevel& level = levels_[i];
    DecalAtlasRect r = i < regions.size() ? regions[i] : DecalAtlasRect{0, 0, level.width, level.height};
    // A region reaching past its level is cut to it, so no copy reads or
    // writes outside the level.
    const int32_t x0 = std::clamp(r.x, 0, level.width), y0 = std::clamp(r.y, 0, level.height);
    const int32_t x1 = std::clamp(r.x + std::max(r.w, 0), x0, level.width);
    const int32_t y1 = std::clamp(r.y + std::max(r.h, 0), y0, level.height);
    r = {x0, y0, x1 - x0, y1 - y0};
    parts[i] = r;
    if (r.w > 0 && r.h > 0) total += static_cast<uint64_t>(r.w) * r.h * 4;
  }
  if (total == 0) return true;
  if (total > UINT32_MAX) {
    atlas_error_ = "upload setup: " + std::to_string(total) + " bytes is too large for one transfer buffer";
    return false;
  }

  gpu::TransferBuffer buffer =
      device_->create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(total)});
  auto* mapped = buffer ? static_cast<uint8_t*>(device_->map_transfer_buffer(buffer, false)) : nullptr;
  if (mapped == nullptr) {
    atlas_error_ = "upload setup: " + device_->error();
    device_->release_transfer_buffer(buffer);
    return false;
  }
  size_t offset = 0;
  for (size_t i = 0; i < levels_.size(); ++i) {
    const DecalAtlasRect& r = parts[i];
    if (r.w <= 0 || r.h <= 0) continue;
    const DecalAtlasLevel& level = levels_[i];
    const size_t row_bytes = static_cast<size_t>(r.w) * 4;
    for (int32_t row = 0; row < r.h; ++row) {
      std::memcpy(mapped + offset, level.texels.data() + (static_cast<size_t>(r.y + row) * level.width + r.x) * 4,
                  row_bytes);
      offset += row_bytes;
    }
  }
  device_->unmap_transfer_buffer(buffer);

  gpu::CommandBuffer* cb = device_->acquire_command_buffer();
  gpu::CopyPass* pass = cb ? gpu::begin_copy_pass(cb) : nullptr;
  if (pass == nullptr) {
    atlas_error_ = "upload setup: " + device_->error();
    if (cb) device_->cancel(cb);
    device_->release_transfer_buffer(buffer);
    return false;
  }
  uint32_t source_offset = 0;
  for (size_t i = 0; i < levels_.size(); ++i) {
    const DecalAtlasRect& r = parts[i];
    if (r.w <= 0 || r.h <= 0) continue;
    gpu::TextureTransferInfo source{buffer, source_offset, static_cast<uint32_t>(r.w), static_cast<uint32_t>(r.h)};
    gpu::TextureRegion target;
    target.texture = texture_;
    target.mip_level = static_cast<uint32_t>(i);
    target.layer = 0;
    target.x = static_cast<uint32_t>(r.x);
    target.y = static_cast<uint32_t>(r.y);
    target.z = 0;
    target.w = static_cast<uint32_t>(r.w);
    target.h = static_cast<uint32_t>(r.h);
    target.d = 1;
    gpu::upload_to_texture(pass, source, target, false);
    source_offset += static_cast<uint32_t>(r.w) * static_cast<uint32_t>(r.h) * 4;
  }
  gpu::end_copy_pass(pass);
  const bool submitted = device_->submit(cb);
  if (!submitted) atlas_error_ = "upload submit: " + device_->error();
  device_->release_transfer_buffer(buffer);
  return submitted;
}

std::array<float, 4> Decals3D::atlas_uv(const DecalImage3D* image) const {
  if (image == nullptr) return {0, 0, 0, 0};
  const auto found = image_index_.find(image);
  if (found == image_index_.end() || found->second >= packing_.rects.size()) return {0, 0, 0, 0};
  return packing_.uv_rect(packing_.rects[found->second]);
}

DecalAtlasRect Decals3D::cloud_block_rect() const {
  if (!has_cloud_block_ || image_count_ >= packing_.rects.size()) return {};
  return packing_.rects[image_count_];
}

}  // namespace game
