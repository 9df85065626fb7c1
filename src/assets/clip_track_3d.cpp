// Track sampling: a binary search for the key pair, then one blend into the
// caller's buffer, with no allocation.
#include "assets/clip_track_3d.h"

#include <algorithm>

namespace game {

void ClipTrack3D::sample(float time, float* out) const {
  const size_t c = components();
  const bool cubic = interpolation == 2;
  const size_t stride = cubic ? c * 3 : c;
  const size_t n = times.size();
  // The import never hands over a mismatched track; one built by hand reads
  // as a track without keys instead of past its values.
  if (n == 0 || values.size() < n * stride) {
    std::fill_n(out, c, 0.0f);
    return;
  }
  // A cubic key's value sits between its two tangents.
  const auto key = [&](size_t k) { return values.data() + k * stride + (cubic ? c : 0); };
  if (time < times[0]) {
    std::copy_n(key(0), c, out);
    return;
  }
  const size_t upper = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
  const size_t k = upper == 0 ? 0 : upper - 1;
  if (k + 1 >= n) {
    std::copy_n(key(n - 1), c, out);
    return;
  }
  const float d = times[k + 1] - times[k];
  const float u = d > 0.0f ? (time - times[k]) / d : 0.0f;
  const float* a = key(k);
  const float* b = key(k + 1);
  if (interpolation == 1) {
    std::copy_n(a, c, out);
  } else if (cubic) {
    const float u2 = u * u, u3 = u2 * u;
    const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f, h10 = u3 - 2.0f * u2 + u;
    const float h01 = -2.0f * u3 + 3.0f * u2, h11 = u3 - u2;
    const float* out_tangent = a + c;  // of key k
    const float* in_tangent = b - c;   // of key k + 1
    for (size_t i = 0; i < c; ++i)
      out[i] = h00 * a[i] + h10 * d * out_tangent[i] + h01 * b[i] + h11 * d * in_tangent[i];
  } else if (path == 1) {
    const Quat q = Quat::slerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, u);
    out[0] = static_cast<float>(q.x);
    out[1] = static_cast<float>(q.y);
    out[2] = static_cast<float>(q.z);
    out[3] = static_cast<float>(q.w);
  } else {
    for (size_t i = 0; i < c; ++i) out[i] = a[i] + (b[i] - a[i]) * u;
  }
}

Quat sample_rotation_track(const ClipTrack3D& track, float time) {
  float v[4];
  if (track.path != 1) return Quat::identity();  // three floats would leave w unset
  track.sample(time, v);
  const Quat q{v[0], v[1], v[2], v[3]};
  return q.dot(q) > 1e-12 ? q.normalized() : Quat::identity();
}

Vec3d sample_vector_track(const ClipTrack3D& track, float time) {
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  track.sample(time, v);
  return {v[0], v[1], v[2]};
}

}  // namespace game
