/*
 * Replaces a node's rotation with one taken from the camera, either fully or about the vertical
 * axis only, while the lengths of the node's axes carry its scale over; other modes return the
 * node's basis unchanged.
 */
#include "scene/nodes3d/billboard_3d.h"

#include <cmath>

namespace game {

Basis billboard_basis(uint8_t mode, const Basis& node, const Transform3D& camera) {
  if (mode != kBillboardEnabled && mode != kBillboardYAxis) return node;
  const double sx = node.x_axis.length();
  const double sy = node.y_axis.length();
  const double sz = node.z_axis.length();
  const Basis c = camera.basis.orthonormalized();
  Basis out;
  if (mode == kBillboardEnabled) {
    out.x_axis = c.x_axis * sx;
    out.y_axis = c.y_axis * sy;
    out.z_axis = c.z_axis * sz;
    return out;
  }
  Vec3d f{c.z_axis.x, 0.0, c.z_axis.z};
  if (f.x * f.x + f.z * f.z < 1e-12) {
    // Looking straight up or down: the camera's up axis says which way the
    // board faces.
    const double sign = c.z_axis.y > 0.0 ? -1.0 : 1.0;
    // With camera z (0, 1, 0) and y (0, 0, -1), sign is -1 and f becomes (0, 0, 1).
    f = Vec3d{c.y_axis.x * sign, 0.0, c.y_axis.z * sign};
  }
  const double len = std::sqrt(f.x * f.x + f.z * f.z);
  if (len > 0.0) f = f * (1.0 / len);
  // This is up cross f, which keeps the basis right-handed: f = (0, 0, 1) gives x = (1, 0, 0).
  out.x_axis = Vec3d{f.z, 0.0, -f.x} * sx;
  out.y_axis = Vec3d{0.0, sy, 0.0};
  out.z_axis = f * sz;
  return out;
}

}  // namespace game
