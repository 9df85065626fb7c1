#include "physics/body_shape_3d.h"

#include <algorithm>
#include <cmath>

namespace game {

BodyShape3D BodyShape3D::box(const Vec3d& size) {
  BodyShape3D s;
  s.kind = Box;
  s.half_extents = {std::fabs(size.x) * 0.5, std::fabs(size.y) * 0.5, std::fabs(size.z) * 0.5};
  return s;
}

BodyShape3D BodyShape3D::sphere(float radius) {
  BodyShape3D s;
  s.kind = Sphere;
  s.radius = radius;
  return s;
}

BodyShape3D BodyShape3D::capsule(float radius, float height) {
  BodyShape3D s;
  s.kind = Capsule;
  s.radius = radius;
  s.height = height;
  return s;
}

BodyShape3D BodyShape3D::cylinder(float radius, float height) {
  BodyShape3D s = capsule(radius, height);
  s.kind = Cylinder;
  return s;
}

BodyShape3D BodyShape3D::convex_hull(std::shared_ptr<const ConvexShape3D> payload) {
  BodyShape3D s;
  s.kind = Convex;
  s.convex = std::move(payload);
  return s;
}

AABB BodyShape3D::local_aabb() const {
  const double r = radius;
  switch (kind) {
    case Box: return {-half_extents, half_extents * 2.0};
    case Sphere: return {{-r, -r, -r}, {2 * r, 2 * r, 2 * r}};
    case Capsule:
    case Cylinder: return {{-r, -height / 2.0, -r}, {2 * r, static_cast<double>(height), 2 * r}};
    case Convex: return convex ? convex->bounds : AABB{};
    default: return {};
  }
}

const char* shape_kind_name(uint8_t kind) {
  switch (kind) {
    case BodyShape3D::Box: return "box";
    case BodyShape3D::Capsule: return "capsule";
    case BodyShape3D::Trimesh: return "trimesh";
    case BodyShape3D::Heightfield: return "heightfield";
    case BodyShape3D::Cylinder: return "cylinder";
    case BodyShape3D::Convex: return "convex";
    default: return "sphere";
  }
}

double shape_convex_radius_3d(const BodyShape3D& shape, bool with_convex_radius) {
  if (!with_convex_radius) return 0.0;
  float smallest = 0.0f;
  if (shape.kind == BodyShape3D::Box) {
    smallest = std::min({static_cast<float>(shape.half_extents.x), static_cast<float>(shape.half_extents.y),
                         static_cast<float>(shape.half_extents.z)});
  } else if (shape.kind == BodyShape3D::Cylinder) {
    smallest = std::min(shape.height * 0.5f, shape.radius);
  } else {
    return 0.0;
  }
  const float r = 0.08f * smallest;
  return r < 0.04f ? r : 0.04f;
}

std::shared_ptr<const ConvexShape3D> make_convex_shape_3d(const std::vector<Vec3d>& points) {
  if (points.size() < 4) return nullptr;
  for (const Vec3d& p : points) {
    if (!p.is_finite()) return nullptr;
  }
  const double tiny = static_cast<double>(1e-12f);
  const Vec3d& p0 = points[0];
  size_t i = 1;
  while (i < points.size() && (points[i] - p0).length_squared() < tiny) ++i;
  if (i >= points.size()) return nullptr;
  const Vec3d edge = points[i] - p0;
  size_t j = i + 1;
  while (j < points.size() && (points[j] - p0).cross(edge).length_squared() <= tiny) ++j;
  if (j >= points.size()) return nullptr;
  const Vec3d n = (points[j] - p0).cross(edge);
  const double n_length = n.length();
  bool volume = false;
  for (size_t k = j + 1; k < points.size() && !volume; ++k) {
    volume = static_cast<float>(std::fabs((points[k] - p0).dot(n)) / n_length) > 1e-5f;
  }
  if (!volume) return nullptr;
  auto payload = std::make_shared<ConvexShape3D>();
  payload->points = points;
  payload->bounds = AABB::from_points(points.data(), static_cast<int>(points.size()));
  return payload;
}

}  // namespace game
