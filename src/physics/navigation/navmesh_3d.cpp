#include "physics/navigation/navmesh_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "physics/navigation/navmesh_tile_check.h"

namespace game {
namespace {

// Polygon references cross the interface as 32-bit numbers.
static_assert(sizeof(dtPolyRef) == sizeof(uint32_t), "Detour built with 64-bit polygon references");

void to_floats(const Vec3d& v, float out[3]) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}

Vec3d from_floats(const float* f) { return {f[0], f[1], f[2]}; }

// Detour's default filter: every flag included, none excluded, every area cost 1.
const dtQueryFilter& default_filter() {
  static const dtQueryFilter filter;
  return filter;
}

}  // namespace

NavMesh3D::~NavMesh3D() {
  if (query) dtFreeNavMeshQuery(query);
  if (nav_mesh) dtFreeNavMesh(nav_mesh);
}

uint32_t NavMesh3D::nearest_point(const Vec3d& p, Vec3d& nearest) const {
  if (polygon_count <= 0 || !query) return 0;
  const Vec3d lo = bounds.position;
  const Vec3d hi = bounds.end();
  // Detour squares distances in float: a point this far off (or not a
  // number) would overflow every comparison and crash it, so it has none.
  constexpr double kFarthest = 1e12;
  for (int a = 0; a < 3; ++a) {
    if (!(p[a] >= lo[a] - kFarthest && p[a] <= hi[a] + kFarthest)) return 0;
  }
  float center[3];
  to_floats(p, center);
  dtPolyRef ref = 0;
  float point[3] = {0.0f, 0.0f, 0.0f};
  // The answer is the nearest polygon of the whole tile. A small box around
  // the point is asked first: a polygon outside it lies farther (in Detour's
  // own measure) than the box's margin, so a nearer find in it is the
  // tile's answer too, the same polygon Detour's whole-tile search returns.
  {
    static constexpr float kNear[3] = {2.0f, 4.0f, 2.0f};
    bool over = false;
    const dtStatus status = query->findNearestPoly(center, kNear, &default_filter(), &ref, point, &over);
    if (dtStatusSucceed(status) && ref != 0) {
      const float dx = center[0] - point[0];
      const float dy = center[1] - point[1];
      const float dz = center[2] - point[2];
      float d = 0.0f;
      if (over) {
        const float above = std::fabs(dy) - walkable_climb;
        d = above > 0.0f ? above * above : 0.0f;
      } else {
        d = dx * dx + dy * dy + dz * dz;
      }
      const float margin = std::min({kNear[0], kNear[2], kNear[1] - walkable_climb});
      if (margin > 0.0f && d < 0.81f * margin * margin) {
        nearest = from_floats(point);
        return ref;
      }
    }
  }
  // A box that always holds the whole tile: the nearest polygon is found
  // wherever the point lies.
  const float half[3] = {
      static_cast<float>(std::max(std::fabs(p.x - lo.x), std::fabs(p.x - hi.x)) + 1.0),
      static_cast<float>(std::max(std::fabs(p.y - lo.y), std::fabs(p.y - hi.y)) + 1.0),
      static_cast<float>(std::max(std::fabs(p.z - lo.z), std::fabs(p.z - hi.z)) + 1.0),
  };
  ref = 0;
  const dtStatus status = query->findNearestPoly(center, half, &default_filter(), &ref, point);
  if (dtStatusFailed(status) || ref == 0) return 0;
  nearest = from_floats(point);
  return ref;
}

bool NavMesh3D::closest_point(const Vec3d& p, Vec3d& nearest) const { return nearest_point(p, nearest) != 0; }

bool NavMesh3D::find_path(const Vec3d& from, const Vec3d& to, std::vector<Vec3d>& path, bool& reached) const {
  path.clear();
  reached = false;
  Vec3d start;
  const dtPolyRef start_ref = nearest_point(from, start);
  if (start_ref == 0) return false;
  return find_path_from(start_ref, start, to, path, reached);
}

bool NavMesh3D::find_path_from(uint32_t start_ref, const Vec3d& start, const Vec3d& to, std::vector<Vec3d>& path,
                               bool& reached) const {
  path.clear();
  reached = false;
  if (start_ref == 0) return false;
  Vec3d end;
  const dtPolyRef end_ref = nearest_point(to, end);
  if (end_ref == 0) return false;

  float start_f[3];
  float end_f[3];
  to_floats(start, start_f);
  to_floats(end, end_f);
  // The call's three working buffers, left uninitialised: Detour fills what it reports.
  const std::unique_ptr<dtPolyRef[]> corridor(new dtPolyRef[kMaxPathPolygons]);
  int corridor_size = 0;
  const dtStatus status = query->findPath(start_ref, end_ref, start_f, end_f, &default_filter(), corridor.get(),
                                          &corridor_size, kMaxPathPolygons);
  if (dtStatusFailed(status) || corridor_size <= 0) {
    path.push_back(start);
    return true;
  }
  const dtPolyRef last = corridor[corridor_size - 1];
  if (last != end_ref || dtStatusDetail(status, DT_PARTIAL_RESULT)) {
    // The corridor stops short: end on its last polygon, nearest the target.
    float target[3];
    to_floats(to, target);
    float on_last[3];
    if (dtStatusSucceed(query->closestPointOnPoly(last, target, on_last, nullptr))) {
      std::memcpy(end_f, on_last, sizeof(end_f));
    }
  } else {
    reached = true;
  }

  const std::unique_ptr<float[]> points(new float[static_cast<size_t>(kMaxPathPoints) * 3]);
  const std::unique_ptr<dtPolyRef[]> refs(new dtPolyRef[kMaxPathPoints]);
  int count = 0;
  const dtStatus straight = query->findStraightPath(start_f, end_f, corridor.get(), corridor_size, points.get(),
                                                    nullptr, refs.get(), &count, kMaxPathPoints, 0);
  if (dtStatusFailed(straight) || count <= 0) {
    path.push_back(start);
    path.push_back(from_floats(end_f));
    return true;
  }
  path.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    float* point = &points[static_cast<size_t>(i) * 3];
    // Detour's straight path runs on the polygons' plane; the detail mesh
    // gives the ground's height under each corner.
    float on_poly[3];
    const dtPolyRef ref = refs[i] ? refs[i] : last;
    if (dtStatusSucceed(query->closestPointOnPoly(ref, point, on_poly, nullptr))) point[1] = on_poly[1];
    path.push_back(from_floats(point));
  }
  return true;
}

std::unique_ptr<NavMesh3D> add_navmesh_tile(const std::vector<uint8_t>& tile, std::string& reason) {
  if (tile.empty()) {
    reason = "empty tile";
    return nullptr;
  }
  auto mesh = std::make_unique<NavMesh3D>();
  mesh->nav_mesh = dtAllocNavMesh();
  mesh->query = dtAllocNavMeshQuery();
  if (!mesh->nav_mesh || !mesh->query) {
    reason = "out of memory";
    return nullptr;
  }
  switch (check_navmesh_tile(tile.data(), tile.size())) {
    case NavTileCheck::Ok: break;
    case NavTileCheck::WrongMagic: reason = "not Detour tile data (wrong magic)"; return nullptr;
    case NavTileCheck::WrongVersion: reason = "Detour tile data of another version"; return nullptr;
    case NavTileCheck::Inconsistent:
      reason = "Detour tile data is inconsistent (counts or indices out of range)";
      return nullptr;
  }
  const int size = static_cast<int>(tile.size());
  auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<size_t>(size), DT_ALLOC_PERM));
  if (!data) {
    reason = "out of memory";
    return nullptr;
  }
  std::memcpy(data, tile.data(), tile.size());
  const dtStatus status = mesh->nav_mesh->init(data, size, DT_TILE_FREE_DATA);
  if (dtStatusFailed(status)) {
    dtFree(data);
    if (dtStatusDetail(status, DT_WRONG_MAGIC)) {
      reason = "not Detour tile data (wrong magic)";
    } else if (dtStatusDetail(status, DT_WRONG_VERSION)) {
      reason = "Detour tile data of another version";
    } else {
      reason = "Detour rejected the tile data";
    }
    return nullptr;
  }
  if (dtStatusFailed(mesh->query->init(mesh->nav_mesh, NavMesh3D::kQueryNodes))) {
    reason = "Detour query init failed";
    return nullptr;
  }
  const dtMeshTile* t = static_cast<const dtNavMesh*>(mesh->nav_mesh)->getTile(0);
  if (t && t->header) {
    mesh->polygon_count = t->header->polyCount;
    mesh->vertex_count = t->header->vertCount;
    const Vec3d lo = from_floats(t->header->bmin);
    mesh->bounds = AABB{lo, from_floats(t->header->bmax) - lo};
    mesh->walkable_climb = t->header->walkableClimb;
  }
  return mesh;
}

void collect_navmesh_lines(const NavMesh3D& mesh, std::vector<DebugLine3D>& out) {
  if (!mesh.nav_mesh) return;
  const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh.nav_mesh)->getTile(0);
  if (!tile || !tile->header) return;
  constexpr double kLift = 0.02;  // above the floor it lies on
  for (int i = 0; i < tile->header->polyCount; ++i) {
    const dtPoly& poly = tile->polys[i];
    if (poly.getType() != DT_POLYTYPE_GROUND) continue;
    const int n = poly.vertCount;
    for (int j = 0; j < n; ++j) {
      const unsigned nei = poly.neis[j];
      // An inner edge is drawn once, from the polygon with the lower index.
      if (nei != 0 && !(nei & DT_EXT_LINK) && static_cast<int>(nei) <= i) continue;
      Vec3d a = from_floats(&tile->verts[poly.verts[j] * 3]);
      Vec3d b = from_floats(&tile->verts[poly.verts[(j + 1) % n] * 3]);
      a.y += kLift;
      b.y += kLift;
      out.push_back({a, b});
    }
  }
}

}  // namespace game
