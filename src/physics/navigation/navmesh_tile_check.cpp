#include "physics/navigation/navmesh_tile_check.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include <recastnavigation/DetourNavMesh.h>

namespace game {
namespace {

uint64_t align4(uint64_t bytes) { return (bytes + 3) & ~uint64_t{3}; }

// Reads element i of the table at `offset` (the buffer need not be aligned).
template <typename T>
T element(const uint8_t* data, uint64_t offset, int64_t i) {
  T out;
  std::memcpy(&out, data + offset + static_cast<uint64_t>(i) * sizeof(T), sizeof(T));
  return out;
}

// Coordinates Detour can square without overflowing: it finds closest points
// by comparing squared distances with FLT_MAX and, when every one overflows,
// follows a null edge.
constexpr float kMaxCoordinate = 1e9f;

constexpr int kMaxTileCoordinate = 1 << 20;
constexpr int kMaxTileLayer = 255;

bool sane(float v) { return std::fabs(v) <= kMaxCoordinate; }  // false for NaN
bool sane3(const float* v) { return sane(v[0]) && sane(v[1]) && sane(v[2]); }

// Every point of a float table is sane.
bool sane_points(const uint8_t* data, uint64_t offset, int count) {
  for (int i = 0; i < count; ++i) {
    float p[3];
    std::memcpy(p, data + offset + static_cast<uint64_t>(i) * 12, sizeof(p));
    if (!sane3(p)) return false;
  }
  return true;
}

}  // namespace

NavTileCheck check_navmesh_tile(const uint8_t* data, size_t size) {
  int magic = 0;
  if (!data || size < sizeof(magic)) return NavTileCheck::WrongMagic;
  std::memcpy(&magic, data, sizeof(magic));
  if (magic != DT_NAVMESH_MAGIC) return NavTileCheck::WrongMagic;
  if (size < sizeof(dtMeshHeader)) return NavTileCheck::Inconsistent;
  dtMeshHeader h;
  std::memcpy(&h, data, sizeof(h));
  if (h.version != DT_NAVMESH_VERSION) return NavTileCheck::WrongVersion;
  if (size > static_cast<size_t>(INT_MAX)) return NavTileCheck::Inconsistent;

  const int counts[] = {h.polyCount,       h.vertCount,      h.maxLinkCount, h.detailMeshCount,
                        h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
  for (int c : counts)
    if (c < 0) return NavTileCheck::Inconsistent;
  // Detour builds the link free list from the last entry down.
  if (h.maxLinkCount < 1) return NavTileCheck::Inconsistent;
  if (h.offMeshBase < 0 || h.offMeshBase > h.polyCount) return NavTileCheck::Inconsistent;
  if (!sane3(h.bmin) || !sane3(h.bmax) || !std::isfinite(h.bvQuantFactor)) return NavTileCheck::Inconsistent;
  // One file holds one tile; its place and agent sizes are what a bake
  // writes: small tile coordinates and finite, non-negative sizes.
  const auto outside = [](int v, int lo, int hi) { return v < lo || v > hi; };
  if (outside(h.x, -kMaxTileCoordinate, kMaxTileCoordinate) || outside(h.y, -kMaxTileCoordinate, kMaxTileCoordinate) ||
      outside(h.layer, 0, kMaxTileLayer)) {
    return NavTileCheck::Inconsistent;
  }
  for (float v : {h.walkableHeight, h.walkableRadius, h.walkableClimb}) {
    if (!(v >= 0.0f && v <= kMaxCoordinate)) return NavTileCheck::Inconsistent;  // false for NaN
  }

  // Detour's layout: header, vertices, polygons, links, detail meshes,
  // detail vertices, detail triangles, tree nodes, off-mesh connections.
  const uint64_t verts = align4(sizeof(dtMeshHeader));
  const uint64_t polys = verts + align4(uint64_t{12} * static_cast<uint64_t>(h.vertCount));
  const uint64_t links = polys + align4(sizeof(dtPoly) * static_cast<uint64_t>(h.polyCount));
  const uint64_t details = links + align4(sizeof(dtLink) * static_cast<uint64_t>(h.maxLinkCount));
  const uint64_t detail_verts = details + align4(sizeof(dtPolyDetail) * static_cast<uint64_t>(h.detailMeshCount));
  const uint64_t detail_tris = detail_verts + align4(uint64_t{12} * static_cast<uint64_t>(h.detailVertCount));
  const uint64_t tree = detail_tris + align4(uint64_t{4} * static_cast<uint64_t>(h.detailTriCount));
  const uint64_t offmesh = tree + align4(sizeof(dtBVNode) * static_cast<uint64_t>(h.bvNodeCount));
  const uint64_t end = offmesh + align4(sizeof(dtOffMeshConnection) * static_cast<uint64_t>(h.offMeshConCount));
  if (end != size) return NavTileCheck::Inconsistent;
  if (!sane_points(data, verts, h.vertCount) || !sane_points(data, detail_verts, h.detailVertCount)) {
    return NavTileCheck::Inconsistent;
  }

  for (int i = 0; i < h.polyCount; ++i) {
    const dtPoly p = element<dtPoly>(data, polys, i);
    const int n = p.vertCount;
    const unsigned type = p.getType();
    if (n > DT_VERTS_PER_POLYGON || type > DT_POLYTYPE_OFFMESH_CONNECTION) return NavTileCheck::Inconsistent;
    if (type == DT_POLYTYPE_OFFMESH_CONNECTION ? n != 2 : n < 3) return NavTileCheck::Inconsistent;
    for (int j = 0; j < n; ++j) {
      if (p.verts[j] >= h.vertCount) return NavTileCheck::Inconsistent;
      const unsigned nei = p.neis[j];
      if (nei != 0 && !(nei & DT_EXT_LINK) && static_cast<int>(nei) > h.polyCount) return NavTileCheck::Inconsistent;
    }
    if (type == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
    // Height and closest-point queries read the polygon's detail mesh.
    if (i >= h.detailMeshCount) return NavTileCheck::Inconsistent;
    const dtPolyDetail d = element<dtPolyDetail>(data, details, i);
    if (d.triCount < 1 || uint64_t{d.vertBase} + d.vertCount > static_cast<uint64_t>(h.detailVertCount) ||
        uint64_t{d.triBase} + d.triCount > static_cast<uint64_t>(h.detailTriCount)) {
      return NavTileCheck::Inconsistent;
    }
    // Closest points outside the polygon walk its outline: the edges its
    // detail triangles flag as boundary. Without one Detour has no edge to
    // start from.
    bool outline = false;
    for (int t = 0; t < d.triCount; ++t) {
      const uint8_t* tri = data + detail_tris + (uint64_t{d.triBase} + t) * 4;
      for (int k = 0; k < 3; ++k) {
        if (tri[k] >= n && tri[k] - n >= d.vertCount) return NavTileCheck::Inconsistent;
        if ((tri[3] >> (2 * k)) & DT_DETAIL_EDGE_BOUNDARY) outline = true;
      }
    }
    if (!outline) return NavTileCheck::Inconsistent;
  }
  for (int k = 0; k < h.bvNodeCount; ++k) {
    const dtBVNode node = element<dtBVNode>(data, tree, k);
    if (node.i >= 0 ? node.i >= h.polyCount
                    : (node.i == INT_MIN || static_cast<int64_t>(k) - node.i > h.bvNodeCount)) {
      return NavTileCheck::Inconsistent;
    }
  }
  for (int c = 0; c < h.offMeshConCount; ++c) {
    const dtOffMeshConnection con = element<dtOffMeshConnection>(data, offmesh, c);
    if (con.poly >= h.polyCount || !sane3(con.pos) || !sane3(con.pos + 3) || !sane(con.rad)) {
      return NavTileCheck::Inconsistent;
    }
  }
  return NavTileCheck::Ok;
}

}  // namespace game
