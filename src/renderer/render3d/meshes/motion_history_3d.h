#pragma once
// The motion-vector history of the 3D renderer: each drawn id's previous
// transform, sway offset and joint palette, the previous view-projection,
// the TAA sub-pixel jitter and the 96-byte motion block of a draw.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/math/mat4.h"
#include "core/math/transform3d.h"
#include "renderer/render3d/uniform_block_3d.h"

namespace game {

struct MotionEntry3D {
  uint64_t frame = 0;  // the history's frame count when stored; 0 when new
  Transform3D transform{};
  Vec3d sway{};
  std::vector<float> palette;  // 12 floats a joint
};

class MotionHistory3D {
 public:
  // Starts a frame whose view-projection (unjittered) is `view_projection`;
  // without continuity the previous matrix is this one.
  void advance(const Mat4d& view_projection, bool continuous);
  void reset();
  // The entry stored in the previous frame; null for id 0, without a
  // previous frame, or when the id was not drawn then.
  const MotionEntry3D* find(uint64_t draw_id) const;
  // Once per id and frame; `palette` holds `joints` x 12 floats.
  void store(uint64_t draw_id, const Transform3D& transform, const Vec3d& sway, const float* palette,
             int32_t joints);
  // Drops every id not stored this frame.
  void evict_stale();

  uint64_t frame_count() const { return frame_count_; }
  bool has_previous() const { return has_previous_; }
  const Mat4d& current() const { return current_; }
  const Mat4d& previous() const { return previous_; }
  size_t tracked() const { return entries_.size(); }

 private:
  uint64_t frame_count_ = 0;
  bool has_previous_ = false;
  Mat4d current_{};
  Mat4d previous_{};
  std::unordered_map<uint64_t, MotionEntry3D> entries_;
};

// The TAA sample offset of frame `index` in clip units: a 16-frame Halton
// (2, 3) sequence, at most half a pixel each way; (0, 0) for an empty view.
std::pair<float, float> taa_jitter(uint64_t index, float width, float height);
// The matrix with clip x and y moved by jx and jy times w.
Mat4d jitter_matrix(const Mat4d& m, float jx, float jy);
// Gauss-Jordan on [m | I] in doubles; false (out untouched) when singular.
bool invert_matrix4(const Mat4d& m, Mat4d& out);
// Previous model-view-projection, this frame's jitter and the previous sway
// offset through the previous view-projection.
UniformBlock3D<96> motion_block(const Mat4d& previous_view_projection, const Transform3D& previous_transform,
                                const Vec3d& previous_sway, const std::pair<float, float>& jitter);

}  // namespace game
