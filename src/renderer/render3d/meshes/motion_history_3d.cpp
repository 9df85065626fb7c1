/*
 * Keeps what each draw looked like one frame ago, so that motion vectors can compare then with
 * now. A frame opens with advance, which raises the frame count and shifts the view-projections.
 * Draws then look up their old pose with find and save the new one with store, and evict_stale
 * closes the frame. The frame count stamped on each entry ties these steps together: it separates
 * last frame's pose from this frame's. The free functions beside the class compute the jitter, a
 * matrix inverse and the uniform block.
 */
#include "renderer/render3d/meshes/motion_history_3d.h"

#include <cmath>
#include <utility>

namespace game {
namespace {

// Mirrors the digits of n in the given base behind the point. For n = 6 in base 2 the digits 0, 1,
// 1 add 0, 0.25 and 0.125, which gives 0.375; n = 0 gives 0.
double radical_inverse(uint64_t n, uint64_t base) {
  double result = 0.0;
  double scale = 1.0 / static_cast<double>(base);
  while (n > 0) {
    result += static_cast<double>(n % base) * scale;
    n /= base;
    scale /= static_cast<double>(base);
  }
  return result;
}

}  // namespace

// On a cut or the first frame the previous matrix equals the current one, so the camera adds no
// motion, and find returns null for the whole frame.
void MotionHistory3D::advance(const Mat4d& view_projection, bool continuous) {
  if (continuous && frame_count_ > 0) {
    has_previous_ = true;
    previous_ = current_;
  } else {
    has_previous_ = false;
    previous_ = view_projection;
  }
  current_ = view_projection;
  ++frame_count_;
}

void MotionHistory3D::reset() {
  frame_count_ = 0;
  has_previous_ = false;
  // The matrices may stay as they are: with a frame count of 0 the next advance overwrites both.
  entries_.clear();
}

const MotionEntry3D* MotionHistory3D::find(uint64_t draw_id) const {
  if (draw_id == 0 || !has_previous_) return nullptr;
  auto it = entries_.find(draw_id);
  // Only a stamp exactly one frame old counts, so an id stored again this frame no longer yields
  // its old pose. Call find before store.
  if (it == entries_.end() || it->second.frame + 1 != frame_count_) return nullptr;
  return &it->second;
}

void MotionHistory3D::store(uint64_t draw_id, const Transform3D& transform, const Vec3d& sway, const float* palette,
                            int32_t joints) {
  if (draw_id == 0) return;
  MotionEntry3D& e = entries_[draw_id];
  // The first store of a frame wins; a later one with the same id would mix two poses in one
  // entry.
  if (e.frame == frame_count_) return;
  e.frame = frame_count_;
  e.transform = transform;
  e.sway = sway;
  if (palette != nullptr && joints > 0) {
    e.palette.assign(palette, palette + static_cast<size_t>(joints) * 12);
  } else {
    e.palette.clear();
  }
}

void MotionHistory3D::evict_stale() {
  // Must run after the frame's stores. Straight after advance every stamp is below the new count,
  // and the whole history would go.
  std::erase_if(entries_, [this](const auto& kv) { return kv.second.frame < frame_count_; });
}

std::pair<float, float> taa_jitter(uint64_t index, float width, float height) {
  if (!(width > 0.0f) || !(height > 0.0f)) return {0.0f, 0.0f};
  const uint64_t d = index % 16;
  const double h2 = radical_inverse(d, 2), h3 = radical_inverse(d, 3);
  // A pixel is 2 / width clip units wide, so mapping [0, 1) to [-1, 1) and dividing by the width
  // stays within half a pixel. Index 1 gives 0 in x and -1/3 / height in y.
  return {static_cast<float>((2.0 * h2 - 1.0) / width), static_cast<float>((2.0 * h3 - 1.0) / height)};
}

Mat4d jitter_matrix(const Mat4d& m, float jx, float jy) {
  Mat4d t;
  // Elements 12 and 13 are multiplied by clip w, so after the perspective divide the shift is the
  // same at every depth.
  t.m[12] = jx;
  t.m[13] = jy;
  return t * m;
}

bool invert_matrix4(const Mat4d& m, Mat4d& out) {
  double a[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m.at(r, c);
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      // The largest remaining value in the column becomes the pivot, which avoids dividing by a
      // zero on the diagonal and limits rounding error.
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    if (std::fabs(a[pivot][col]) < 1e-300) return false;
    if (pivot != col) {
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    }
    const double inv = 1.0 / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  // Written only once every column has a pivot. As the work is done on a copy, m and out may be
  // the same matrix.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out.at(r, c) = a[r][c + 4];
  }
  return true;
}

UniformBlock3D<96> motion_block(const Mat4d& previous_view_projection, const Transform3D& previous_transform,
                                const Vec3d& previous_sway, const std::pair<float, float>& jitter) {
  UniformBlock3D<96> b;
  const Mat4d mvp = previous_view_projection * Mat4d::from_transform(previous_transform);
  for (int i = 0; i < 16; ++i) b.f[static_cast<size_t>(i)] = static_cast<float>(mvp.m[static_cast<size_t>(i)]);
  b.set(64, jitter.first);
  b.set(68, jitter.second);
  // With w = 0 the sway is transformed as a direction, so the matrix's translation does not enter
  // the offset.
  const Vec4d s = previous_view_projection * Vec4d{previous_sway.x, previous_sway.y, previous_sway.z, 0.0};
  b.set4(80, static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z), static_cast<float>(s.w));
  return b;
}

}  // namespace game
