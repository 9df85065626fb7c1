#pragma once
// The decal module: the frame's decal records and the decal atlas, the one
// texture that holds every image those decals name (and, when cloud shadows
// are on, the 256 x 256 cloud-shadow block). The atlas is built on demand,
// kept until released, and keeps every image seen since then, so a decal
// that comes and goes does not rebuild it. Render thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/types.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/effects/cloud_shadow_3d.h"
#include "renderer/render3d/effects/decal_atlas.h"
#include "renderer/render3d/effects/decal_gather_3d.h"

namespace game {

struct EnvironmentSettings;

namespace gpu {
class Device;
struct CopyPass;
}

// What the frame step needs of the frame: the camera, its planes, the render
// origin, the sun and the colour conversion (may be empty); for cloud
// shadows also the cloud-layer settings (only when they cast shadows), the
// sky's layer of this frame (only while it is active) and its loaded map.
struct DecalFrameInputs {
  bool has_view = false;
  Transform3D camera{};
  std::array<Plane, 6> planes{};
  Vec3d render_origin{};
  Vec3d sun_direction{0.0, 1.0, 0.0};  // towards the sun
  bool has_sun = false;
  ColorConverter3D convert;
  const CloudLayerSettings* cloud_settings = nullptr;
  const CloudLayer3D* cloud_layer = nullptr;
  const CloudMap* cloud_map = nullptr;
};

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

  // The frame's decal records; each copy holds its own image shares.
  // begin_frame also forgets the last frame's gathering, records and path.
  void begin_frame();
  void submit_decal(const DecalRecord3D& record) { frame_decals_.push_back(record); }
  const std::vector<DecalRecord3D>& frame_decals() const { return frame_decals_; }

  // The frame's copy of the environment's cloud-layer settings (the
  // defaults, layer off, when the sky is not the atmosphere).
  void prepare(const EnvironmentSettings& environment);
  const CloudLayerSettings& cloud_settings() const { return cloud_settings_; }

  // ---- the frame step ------------------------------------------------------
  // Gathers the frame's decals into records (building the atlas when an
  // image is missing from it, releasing it when no decal is left) and
  // writes the decal section of the environment block.
  void gather_frame(const DecalFrameInputs& inputs, EnvironmentBlock3D& block);
  const DecalGather3D& gathered() const { return gathered_; }
  const std::vector<GpuDecal3D>& records() const { return records_; }
  void set_path(const char* path, const char* reason) {
    path_ = path;
    reason_ = reason;
  }

  // ---- the decal buffer of the clustered path ------------------------------
  // Creates the decal buffer and its transfer buffer once; false with the
  // reason in `error` (nothing is kept then).
  bool ensure_buffers(std::string& error);
  // Copies the frame's records into the decal buffer; true without work.
  bool upload_records(gpu::CopyPass* copy);
  void release_buffers();
  gpu::Buffer decal_buffer() const { return decal_buffer_; }
  uint32_t buffer_bytes() const { return buffer_bytes_; }

  // Teardown: the atlas, the buffers and the frame's lists.
  void destroy();

  // ---- cloud shadow ----------------------------------------------------------
  // Re-bakes the cloud block when its bake is stale and writes the 80-byte
  // block at 5824. A failed block upload leaves the stored bake as it was
  // (so the next frame tries again) and the shadow off for this frame.
  void update_cloud_shadow(const DecalFrameInputs& inputs, EnvironmentBlock3D& block);
  // Where the cloud block's region uploads go; empty: upload_atlas. Lets a
  // caller stage them itself (and a test refuse them).
  using BlockUpload = std::function<bool(std::span<const DecalAtlasRect> regions)>;
  void set_block_upload(BlockUpload upload) { block_upload_ = std::move(upload); }
  bool cloud_shadow_active() const { return cloud_active_; }
  const CloudShadowBake& cloud_bake() const { return cloud_bake_; }
  uint64_t cloud_bakes() const { return cloud_bakes_; }

  // The "decals" member of the renderer statistics, after a comma.
  void write_stats(std::ostream& out) const;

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
  DecalGather3D gathered_;
  std::vector<GpuDecal3D> records_;
  int32_t forward_count_ = 0;
  std::string path_ = "none";
  std::string reason_;
  gpu::Buffer decal_buffer_{};
  gpu::TransferBuffer decal_transfer_{};
  uint32_t buffer_bytes_ = 0;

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

  CloudLayerSettings cloud_settings_{};
  CloudShadowBake cloud_bake_{};
  BlockUpload block_upload_;
  bool cloud_active_ = false;
  bool cloud_texture_mode_ = false;
  float cloud_mean_ = 0.0f;
  uint64_t cloud_bakes_ = 0;
  double cloud_bake_ms_ = 0.0;
};

}  // namespace game
