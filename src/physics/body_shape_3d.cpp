/*
 * Builds collision shape values and the checked payloads behind hulls, meshes and height grids.
 * The static makers fill in a kind and the fields it reads, leaving the rest at their defaults.
 * The `make_*` functions do the validation: they return null for unusable input and otherwise a
 * payload with its bounds already computed, which `local_aabb` later hands back as they are.
 * Height grids are turned into points and triangles on demand by `sample_position` and
 * `cell_triangles`, which rely on the sizes checked when the payload was made.
 */
#include "physics/body_shape_3d.h"

#include <algorithm>
#include <cmath>

namespace game {

BodyShape3D BodyShape3D::box(const Vec3d& size) {
  BodyShape3D s;
  s.kind = Box;
  // `size` is the full size, and its sign is dropped: (2, -4, 6) gives half extents (1, 2, 3).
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
  // Both kinds use the same two fields, with `height` as the full extent along y, so only the kind
  // differs.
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

BodyShape3D BodyShape3D::triangle_mesh(std::shared_ptr<const TrimeshShape3D> payload) {
  BodyShape3D s;
  s.kind = Trimesh;
  s.trimesh = std::move(payload);
  return s;
}

BodyShape3D BodyShape3D::height_field(std::shared_ptr<const HeightfieldShape3D> payload) {
  BodyShape3D s;
  s.kind = Heightfield;
  s.heightfield = std::move(payload);
  return s;
}

AABB BodyShape3D::local_aabb() const {
  const double r = radius;
  switch (kind) {
    // An AABB is a minimum corner plus a size, hence the doubled half extents: (1, 2, 3) gives
    // position (-1, -2, -3) and size (2, 4, 6).
    case Box: return {-half_extents, half_extents * 2.0};
    case Sphere: return {{-r, -r, -r}, {2 * r, 2 * r, 2 * r}};
    case Capsule:
    // A capsule's height includes its caps, so it shares the cylinder's box: radius 0.5 and height
    // 2 span y from -1 to 1.
    case Cylinder: return {{-r, -height / 2.0, -r}, {2 * r, static_cast<double>(height), 2 * r}};
    case Convex: return convex ? convex->bounds : AABB{};
    case Trimesh: return trimesh ? trimesh->bounds : AABB{};
    case Heightfield: return heightfield ? heightfield->bounds : AABB{};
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
  // The cap takes over at a smallest half size of about 0.5; a half size of 0.25 gives 0.02.
  return r < 0.04f ? r : 0.04f;
}

std::shared_ptr<const ConvexShape3D> make_convex_shape_3d(const std::vector<Vec3d>& points) {
  if (points.size() < 4) return nullptr;
  for (const Vec3d& p : points) {
    // Must come before the searches below: a NaN distance fails their comparisons and would be
    // taken for a usable point.
    if (!p.is_finite()) return nullptr;
  }
  // Compared with squared lengths, so points closer than about 1e-6 to the first one count as
  // duplicates of it.
  const double tiny = static_cast<double>(1e-12f);
  const Vec3d& p0 = points[0];
  size_t i = 1;
  while (i < points.size() && (points[i] - p0).length_squared() < tiny) ++i;
  if (i >= points.size()) return nullptr;
  const Vec3d edge = points[i] - p0;
  // Points before i coincide with p0, so the search for one off the line through p0 and points[i]
  // starts after it.
  size_t j = i + 1;
  while (j < points.size() && (points[j] - p0).cross(edge).length_squared() <= tiny) ++j;
  if (j >= points.size()) return nullptr;
  // Left unnormalised; its squared length exceeds `tiny` here, so the division by `n_length` below
  // can't be by zero.
  const Vec3d n = (points[j] - p0).cross(edge);
  const double n_length = n.length();
  bool volume = false;
  // One point off the plane proves a volume. For (0,0,0), (1,0,0), (0,1,0), (0,0,1): i = 1, j = 2,
  // n = (0,0,-1), and the last point lies 1 away.
  for (size_t k = j + 1; k < points.size() && !volume; ++k) {
    volume = static_cast<float>(std::fabs((points[k] - p0).dot(n)) / n_length) > 1e-5f;
  }
  if (!volume) return nullptr;
  auto payload = std::make_shared<ConvexShape3D>();
  payload->points = points;
  payload->bounds = AABB::from_points(points.data(), static_cast<int>(points.size()));
  return payload;
}

std::shared_ptr<const TrimeshShape3D> make_trimesh_shape_3d(const std::vector<Vec3d>& vertices,
                                                            const std::vector<uint32_t>& indices) {
  const size_t triangles = indices.size() / 3;
  auto payload = std::make_shared<TrimeshShape3D>();
  payload->vertices.reserve(triangles * 3);
  payload->normals.reserve(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t ia = indices[3 * t], ib = indices[3 * t + 1], ic = indices[3 * t + 2];
    // The range check has to precede the references taken below; a bad triple drops just its own
    // triangle.
    if (ia >= vertices.size() || ib >= vertices.size() || ic >= vertices.size()) continue;
    const Vec3d &a = vertices[ia], &b = vertices[ib], &c = vertices[ic];
    // Infinite corners would give the mesh's bounds no size to quantise.
    if (!a.is_finite() || !b.is_finite() || !c.is_finite()) continue;
    // With a = (0,0,0), b = (1,0,0), c = (0,0,1) this is (0,1,0), so the triangle faces up.
    const Vec3d n = (c - a).cross(b - a);
    const double length = n.length();
    // The length is twice the triangle's area; the negated test also skips a NaN length.
    if (!(static_cast<float>(length) > 1e-12f)) continue;
    payload->vertices.insert(payload->vertices.end(), {a, b, c});
    payload->normals.push_back(n / length);
    const AABB box = AABB::from_points(&payload->vertices[payload->vertices.size() - 3], 3);
    // The first kept triangle sets the bounds outright, because growing the default zero box would
    // pull the origin into a mesh that lies away from it.
    if (payload->normals.size() == 1) {
      payload->bounds = box;
    } else {
      payload->bounds.expand_to(box.position);
      payload->bounds.expand_to(box.end());
    }
  }
  if (payload->normals.empty()) return nullptr;
  return payload;
}

std::shared_ptr<const HeightfieldShape3D> make_heightfield_shape_3d(int32_t width, int32_t depth, float spacing_x,
                                                                    float spacing_z, std::vector<float>&& heights) {
  // Taken before any check, so that the caller's vector ends up empty on the failing returns too.
  std::vector<float> samples = std::move(heights);
  heights.clear();
  if (width < 2 || depth < 2) return nullptr;
  // Each factor is widened before multiplying, so large grids don't overflow 32 bits; the check
  // above has already ruled out negative sizes.
  if (samples.size() != static_cast<size_t>(width) * static_cast<size_t>(depth)) return nullptr;
  // The negated comparisons reject NaN along with zero and negative spacings; infinity passes them
  // and needs its own test.
  if (!(spacing_x > 0.0f) || !(spacing_z > 0.0f) || !std::isfinite(spacing_x) || !std::isfinite(spacing_z)) {
    return nullptr;
  }
  auto payload = std::make_shared<HeightfieldShape3D>();
  bool any = false;
  for (float h : samples) {
    // Holes are counted and kept in the samples, but stay out of the height range, which a NaN
    // would spoil.
    if (std::isnan(h)) {
      ++payload->holes;
      continue;
    }
    if (std::isinf(h)) return nullptr;
    // The first real sample seeds both ends; starting from the default 0, heights of 5 to 7 would
    // report a minimum of 0.
    if (!any) {
      payload->min_height = payload->max_height = h;
      any = true;
    } else {
      payload->min_height = std::min(payload->min_height, h);
      payload->max_height = std::max(payload->max_height, h);
    }
  }
  payload->width = width;
  payload->depth = depth;
  payload->spacing_x = spacing_x;
  payload->spacing_z = spacing_z;
  payload->heights = std::move(samples);
  // Half the span between the outer samples, matching `sample_position`: width 5 at spacing 2
  // gives 4, so x runs from -4 to 4.
  const float hx = static_cast<float>(width - 1) * 0.5f * spacing_x;
  const float hz = static_cast<float>(depth - 1) * 0.5f * spacing_z;
  payload->bounds = {{-hx, payload->min_height, -hz}, {2.0f * hx, payload->max_height - payload->min_height, 2.0f * hz}};
  return payload;
}

// The caller keeps c and r inside the grid, as the index is not checked.
Vec3d HeightfieldShape3D::sample_position(int32_t c, int32_t r) const {
  const float x = (static_cast<float>(c) - static_cast<float>(width - 1) * 0.5f) * spacing_x;
  const float z = (static_cast<float>(r) - static_cast<float>(depth - 1) * 0.5f) * spacing_z;
  return {x, heights[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)], z};
}

int HeightfieldShape3D::cell_triangles(int32_t c, int32_t r, Triangle out[2]) const {
  const Vec3d a = sample_position(c, r), b = sample_position(c + 1, r);
  const Vec3d cc = sample_position(c, r + 1), d = sample_position(c + 1, r + 1);
  if (std::isnan(b.y)) return 0;  // both triangles use B
  int count = 0;
  auto emit = [&](const Vec3d& p, const Vec3d& q, const Vec3d& s) {
    // Slots fill from the front: when only A is a hole, (B, D, C) lands in out[0] and the count is
    // 1.
    Triangle& t = out[count++];
    t.corners[0] = p;
    t.corners[1] = q;
    t.corners[2] = s;
    const Vec3d n = (s - p).cross(q - p);
    const double length = n.length();
    t.normal = length > 0.0 ? n / length : Vec3d{};
  };
  if (!std::isnan(a.y) && !std::isnan(cc.y)) emit(a, b, cc);
  if (!std::isnan(d.y) && !std::isnan(cc.y)) emit(b, d, cc);
  return count;
}

}  // namespace game
