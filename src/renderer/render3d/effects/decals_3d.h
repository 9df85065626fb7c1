#pragma once
// The decal module: the frame's decal records and the decal atlas, the one
// texture that holds every image those decals name (and, when cloud shadows
// are on, the 256 x 256 cloud-shadow block). The atlas is built on demand,
// kept until released, and keeps every image seen since then, so a decal
// that comes and goes does not rebuild it. Render thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/types.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/effects/decal_atlas.h"

namespace game {

namespace gpu {
class Device;
}

class Decals3D {
 public:
  // The GPU objects are not touched on destruction (the device may be gone
  // already): release() frees them.
  Decals3D() = default;
  Decals3D(const Decals3D&) = delete;
  Decals3D& operator=(const Decals3D&) = delete;

  // Releases everything made on the old device, then takes `device`.
  void configure(gpu::Device* device);
  // Renderer teardown: the atlas is released and the device forgotten.
  void release();
  bool configured() const { return device_ != nullptr; }

  // The frame's decal records; each copy holds its own image shares.
  void begin_frame() { frame_decals_.clear(); }
  void submit_decal(const DecalRecord3D& record) { frame_decals_.push_back(record); }
  const std::vector<DecalRecord3D>& frame_decals() const { return frame_decals_; }

  // ---- atlas ----------------------------------------------------------------
  // Builds, installs and uploads a new atlas from the current images and
  // every image of the frame's decals; true when it is in use. A failure
  // logs one line, keeps the previous atlas (or none, when the upload of
  // the new one failed) and latches: no build is tried again until
  // reset_scene.
  bool build_atlas(bool with_cloud_block);
  // Frees the texture and forgets the images, rects and levels. Safe
  // without an atlas.
  void release_atlas();
  // Copies the CPU levels into the texture: every level whole, or level i
  // only inside regions[i] (levels past the list whole). One transfer
  // buffer, one command buffer of its own, submitted at once. A failure
  // leaves its text in atlas_error().
  bool upload_atlas(std::span<const DecalAtlasRect> regions = {});
  // A new scene: no atlas, and builds may be tried again.
  void reset_scene();

  // The atlas rect of an image as {u, v, w, h}; zeros for a null image or
  // one the atlas does not hold.
  std::array<float, 4> atlas_uv(const DecalImage3D* image) const;
  // The texel rect of the cloud block; all zero without one.
  DecalAtlasRect cloud_block_rect() const;

  gpu::Texture atlas_texture() const { return texture_; }
  const DecalAtlasPacking& atlas_packing() const { return packing_; }
  const std::vector<DecalAtlasLevel>& atlas_levels() const { return levels_; }
  std::vector<DecalAtlasLevel>& atlas_levels() { return levels_; }
  const std::vector<std::shared_ptr<const DecalImage3D>>& atlas_images() const { return images_; }
  bool has_cloud_block() const { return has_cloud_block_; }
  uint64_t atlas_image_count() const { return image_count_; }
  bool atlas_error_reported() const { return error_reported_; }
  const std::string& atlas_error() const { return atlas_error_; }
  uint64_t atlas_builds() const { return atlas_builds_; }
  double atlas_ms() const { return atlas_ms_; }

 private:
  // Logs `line` unless a failure was reported already, then latches.
  void report_failure(const std::string& line);

  gpu::Device* device_ = nullptr;
  std::vector<DecalRecord3D> frame_decals_;

  std::vector<std::shared_ptr<const DecalImage3D>> images_;  // atlas order
  std::unordered_map<const DecalImage3D*, size_t> image_index_;
  bool has_cloud_block_ = false;
  uint64_t image_count_ = 0;
  DecalAtlasPacking packing_{};
  std::vector<DecalAtlasLevel> levels_;
  gpu::Texture texture_{};
  bool error_reported_ = false;
  std::string atlas_error_;
  uint64_t atlas_builds_ = 0;
  double atlas_ms_ = 0.0;
};

}  // namespace game
