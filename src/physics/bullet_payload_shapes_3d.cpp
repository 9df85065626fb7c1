// The Bullet shapes of the shared payloads: hulls, meshes and height fields,
// each built once and kept in the payload's cache.
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

#include "physics/bullet_shapes_3d.h"

namespace game {
namespace {

// A mesh shape with the triangles it reads and its internal-edge records;
// the shape pointer handed out keeps the whole holder alive.
struct MeshHolder {
  btTriangleMesh mesh{true, false};
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btTriangleInfoMap edges;
};

// The height field reads its samples in place: the holder keeps its own copy
// so that a body still holding the shape never reads a released payload.
struct HeightfieldHolder {
  std::vector<float> samples;
  std::unique_ptr<btHeightfieldTerrainShape> shape;
  btTriangleInfoMap edges;
};

template <class Payload, class Build>
std::shared_ptr<btCollisionShape> cached(const Payload& payload, Build&& build) {
  if (!payload.physics_cache) {
    payload.physics_cache = std::make_shared<PhysicsShapeCache3D>();
    payload.physics_cache->shape = build(payload);
  }
  return payload.physics_cache->shape;
}

}  // namespace

double hull_convex_radius(const AABB& bounds) {
  const float smallest = std::min({static_cast<float>(bounds.size.x * 0.5), static_cast<float>(bounds.size.y * 0.5),
                                   static_cast<float>(bounds.size.z * 0.5)});
  const float r = 0.08f * smallest;
  return r < 0.04f ? r : 0.04f;
}

std::shared_ptr<btCollisionShape> build_convex_bullet_shape(const ConvexShape3D& payload) {
  std::vector<double> coords;
  coords.reserve(payload.points.size() * 3);
  for (const Vec3d& p : payload.points) coords.insert(coords.end(), {p.x, p.y, p.z});
  const int count = static_cast<int>(payload.points.size());
  btConvexHullComputer hull;
  // The shrink is limited to a quarter of the hull's inner radius so that a
  // thin hull keeps a body.
  btScalar shrink = hull.compute(coords.data(), 3 * sizeof(double), count, hull_convex_radius(payload.bounds), 0.25);
  if (shrink < 0) shrink = hull.compute(coords.data(), 3 * sizeof(double), count, 0, 0);
  if (shrink < 0 || hull.vertices.size() < 4) return nullptr;
  auto shape = std::make_shared<btConvexHullShape>();
  for (int i = 0; i < hull.vertices.size(); ++i) shape->addPoint(hull.vertices[i], false);
  shape->recalcLocalAabb();
  shape->setMargin(shrink);
  return shape;
}

std::shared_ptr<btCollisionShape> make_bullet_mesh(const std::vector<Vec3d>& soup) {
  const size_t triangles = soup.size() / 3;
  if (triangles == 0) return nullptr;
  auto holder = std::make_shared<MeshHolder>();
  holder->mesh.preallocateVertices(static_cast<int>(triangles * 3));
  for (size_t t = 0; t < triangles; ++t) {
    // Corners a, c, b: Bullet's face normal (v1 - v0) x (v2 - v0) is then
    // the engine's (c - a) x (b - a).
    holder->mesh.addTriangle(to_bullet(soup[3 * t]), to_bullet(soup[3 * t + 2]), to_bullet(soup[3 * t + 1]), false);
  }
  holder->shape = std::make_unique<btBvhTriangleMeshShape>(&holder->mesh, true, true);
  btGenerateInternalEdgeInfo(holder->shape.get(), &holder->edges);
  return std::shared_ptr<btCollisionShape>(holder, holder->shape.get());
}

std::shared_ptr<btCollisionShape> make_bullet_heightfield(const HeightfieldShape3D& payload) {
  const int n = payload.width;
  if (n != payload.depth || n <= 3 || payload.holes != 0) return nullptr;
  auto holder = std::make_shared<HeightfieldHolder>();
  holder->samples = payload.heights;
  // Bullet centres the shape on the middle of the height range it is given:
  // a range symmetric about 0 keeps every sample at its own height.
  const double reach = std::max(std::fabs(static_cast<double>(payload.min_height)),
                                std::fabs(static_cast<double>(payload.max_height)));
  holder->shape = std::make_unique<btHeightfieldTerrainShape>(n, n, holder->samples.data(), -reach, reach, 1, false);
  holder->shape->setLocalScaling(btVector3(payload.spacing_x, 1.0, payload.spacing_z));
  holder->shape->buildAccelerator();
  btGenerateInternalEdgeInfo(holder->shape.get(), &holder->edges);
  return std::shared_ptr<btCollisionShape>(holder, holder->shape.get());
}

std::shared_ptr<btCollisionShape> build_heightfield_bullet_shape(const HeightfieldShape3D& payload) {
  if (auto field = make_bullet_heightfield(payload)) return field;
  std::vector<Vec3d> soup;
  soup.reserve(static_cast<size_t>(payload.width - 1) * static_cast<size_t>(payload.depth - 1) * 6);
  HeightfieldShape3D::Triangle cell[2];
  for (int32_t r = 0; r + 1 < payload.depth; ++r) {
    for (int32_t c = 0; c + 1 < payload.width; ++c) {
      const int count = payload.cell_triangles(c, r, cell);
      for (int k = 0; k < count; ++k) soup.insert(soup.end(), std::begin(cell[k].corners), std::end(cell[k].corners));
    }
  }
  return make_bullet_mesh(soup);
}

std::shared_ptr<btCollisionShape> cached_bullet_shape(const ConvexShape3D& payload) {
  return cached(payload, build_convex_bullet_shape);
}

std::shared_ptr<btCollisionShape> cached_bullet_shape(const TrimeshShape3D& payload) {
  return cached(payload, [](const TrimeshShape3D& p) { return make_bullet_mesh(p.vertices); });
}

std::shared_ptr<btCollisionShape> cached_bullet_shape(const HeightfieldShape3D& payload) {
  return cached(payload, build_heightfield_bullet_shape);
}

}  // namespace game
