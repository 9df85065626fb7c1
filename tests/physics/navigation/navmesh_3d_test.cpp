/*
 * Exercises a baked tile from loading to querying: add_navmesh_tile checks the bytes and builds a
 * NavMesh3D, which then answers path and nearest-point queries and yields debug lines. Results are
 * held against geometry worked out by hand, against Detour's own search and against the raw tile
 * arrays. Other tests feed in damaged tiles and files, which must either be refused with a reason
 * or survive being queried. Floors here reach 10 m from the origin and lose 0.5 m at each border
 * to the agent radius.
 */
#include "physics/navigation/navmesh_3d.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <map>
#include <utility>

#include <random>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "testkit/detour_guard_alloc.h"
#include "navmesh_fixtures.h"
#include "physics/navigation/navmesh_file.h"

namespace game {
namespace {

// Sums the gaps between neighbouring points; starting at 1 makes an empty or one-point path 0
// long.
double path_length(const std::vector<Vec3d>& path) {
  double length = 0;
  for (size_t i = 1; i < path.size(); ++i) length += path[i - 1].distance_to(path[i]);
  return length;
}

// Whether the segment a-b passes through the box |x| < h, |z| < h (sampled).
bool crosses_box(const Vec3d& a, const Vec3d& b, double h) {
  // Takes 101 samples with both ends included, so on a 16 m segment they lie 0.16 m apart. The
  // comparison is strict: a point exactly on the box's side does not count as inside.
  for (int k = 0; k <= 100; ++k) {
    const Vec3d p = a + (b - a) * (k / 100.0);
    if (std::fabs(p.x) < h && std::fabs(p.z) < h) return true;
  }
  return false;
}

TEST(NavMesh3DTest, APathGoesAroundABoxOnTheFloor) {
  NavmeshSource source = navtest::floor_source();
  navtest::add_box(source, -2, -2, 2, 2, 2.0);
  const NavmeshBakeResult baked = bake_navmesh(source, NavmeshBakeSettings{});
  ASSERT_TRUE(baked.ok) << baked.detail;
  std::string reason;
  const std::unique_ptr<NavMesh3D> mesh = add_navmesh_tile(baked.tile, reason);
  ASSERT_TRUE(mesh) << reason;
  // The loaded mesh reads its counts back from the tile, so they have to agree with what the bake
  // reported.
  EXPECT_EQ(mesh->polygon_count, baked.polygons);
  EXPECT_EQ(mesh->vertex_count, baked.vertices);
  EXPECT_NEAR(mesh->bounds.position.x, -10.0, 0.3);
  EXPECT_NEAR(mesh->bounds.end().x, 10.0, 0.3);

  std::vector<Vec3d> path;
  bool reached = false;
  // At z = 0.5 the straight line runs into the box, which spans -2 to 2. The path therefore needs
  // at least one corner between its ends, hence three or more points, and has to be longer than
  // the direct 16 m.
  ASSERT_TRUE(mesh->find_path({-8, 0, 0.5}, {8, 0, 0.5}, path, reached));
  EXPECT_TRUE(reached);
  ASSERT_GE(path.size(), 3u);
  EXPECT_NEAR(path.front().x, -8.0, 0.3);
  EXPECT_NEAR(path.back().x, 8.0, 0.3);
  EXPECT_GT(path_length(path), 16.0);
  for (size_t i = 1; i < path.size(); ++i) {
    // The box plus the agent's radius stays clear (a little tolerance for the voxels).
    EXPECT_FALSE(crosses_box(path[i - 1], path[i], 2.3)) << "segment " << i;
  }
  for (const Vec3d& p : path) EXPECT_NEAR(p.y, 0.0, 0.3);
}

TEST(NavMesh3DTest, AStartFarOffTheMeshStartsAtItsNearestPoint) {
  const auto mesh = navtest::bake_mesh(navtest::floor_source());
  ASSERT_TRUE(mesh);
  std::vector<Vec3d> path;
  bool reached = false;
  // Neither the 490 m gap nor the 40 m height counts against the result: the start is snapped to
  // the mesh, and reached speaks of the target alone.
  ASSERT_TRUE(mesh->find_path({-500, 40, 0}, {5, 0, 0}, path, reached));
  EXPECT_TRUE(reached);
  ASSERT_FALSE(path.empty());
  EXPECT_NEAR(path.front().x, -9.5, 0.3);  // the floor's edge, eroded by the agent radius
  EXPECT_NEAR(path.front().y, 0.0, 0.3);

  Vec3d nearest;
  EXPECT_TRUE(mesh->closest_point({0, -30, 300}, nearest));
  EXPECT_NEAR(nearest.z, 9.5, 0.3);
}

// The nearest polygon is the whole tile's, whichever way it is found.
TEST(NavMesh3DTest, NearestPointMatchesAWholeTileSearch) {
  NavmeshSource source = navtest::floor_source();
  navtest::add_box(source, -2, -2, 2, 2, 2.0);
  navtest::add_box(source, 4, -8, 5, 8, 1.0);
  navtest::add_quad(source, -10, 12, 10, 14, 3.0);  // a ledge apart from the floor
  const auto mesh = navtest::bake_mesh(source);
  ASSERT_TRUE(mesh);
  // A fixed seed repeats the same points on each run, so a mismatch can be reproduced.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> xz(-14.0, 18.0);
  std::uniform_real_distribution<double> y(-3.0, 6.0);
  const dtQueryFilter filter;
  for (int i = 0; i < 400; ++i) {
    // The range runs past the floor's borders at 10 and past the ledge at z = 12 to 14, so samples
    // fall on the mesh, in the gap, beside it, above it and below it.
    const Vec3d p{xz(rng), y(rng), xz(rng)};
    Vec3d nearest;
    const uint32_t ref = mesh->nearest_point(p, nearest);
    const float center[3] = {float(p.x), float(p.y), float(p.z)};
    // Half extents of 1000 m take in the whole tile from any sample, since no sample lies more
    // than 18 m from the origin on an axis. Detour's answer is then the true nearest polygon.
    const float half[3] = {1000, 1000, 1000};
    dtPolyRef expected = 0;
    float point[3];
    mesh->query->findNearestPoly(center, half, &filter, &expected, point);
    // The references must be identical, even where two polygons are equally near, so the faster
    // route has to settle ties as Detour does.
    ASSERT_EQ(ref, expected) << p.x << " " << p.y << " " << p.z;
    // Exact comparison is right here: a float widened to double keeps its value, so any difference
    // means another point was computed.
    EXPECT_EQ(nearest.x, point[0]);
    EXPECT_EQ(nearest.y, point[1]);
    EXPECT_EQ(nearest.z, point[2]);
  }
}

TEST(NavMesh3DTest, PointsBeyondFloatRangeHaveNoNearestPolygon) {
  // Detour would square their distances past FLT_MAX and follow a null edge.
  const auto mesh = navtest::bake_mesh(navtest::floor_source());
  ASSERT_TRUE(mesh);
  // The cases cover a huge value on one axis, a negative one on y, NaN and infinity. Together with
  // 1e9, accepted at the end, they place the limit somewhere between 1e9 and 1e13.
  const Vec3d cases[] = {{1e20, 0, 0}, {0, -1e13, 0}, {std::nan(""), 0, 0}, {0, 0, INFINITY}};
  for (const Vec3d& p : cases) {
    Vec3d nearest;
    EXPECT_FALSE(mesh->closest_point(p, nearest)) << p.x << " " << p.y << " " << p.z;
    std::vector<Vec3d> path;
    bool reached = true;
    // The bad point is tried as the start and then as the target, because both ends have to be
    // located on the mesh.
    EXPECT_FALSE(mesh->find_path(p, {0, 0, 0}, path, reached));
    EXPECT_FALSE(mesh->find_path({0, 0, 0}, p, path, reached));
    EXPECT_TRUE(path.empty());
  }
  Vec3d nearest;
  EXPECT_TRUE(mesh->closest_point({1e9, 0, 0}, nearest)) << "far, but within range";
}

TEST(NavMesh3DTest, AnIslandTargetStopsShortUnreached) {
  NavmeshSource source;
  navtest::add_quad(source, -10, -3, 0, 3, 0);
  navtest::add_quad(source, 5, -3, 15, 3, 0);  // the island, 5 m away
  const auto mesh = navtest::bake_mesh(source);
  ASSERT_TRUE(mesh);
  std::vector<Vec3d> path;
  bool reached = true;
  // A partial path still returns true; reached is what tells the caller that it ends early. The
  // near strip erodes to x = -0.5 and the island begins at 5.5, so no polygon links them.
  ASSERT_TRUE(mesh->find_path({-8, 0, 0}, {10, 0, 0}, path, reached));
  EXPECT_FALSE(reached);
  ASSERT_FALSE(path.empty());
  EXPECT_NEAR(path.back().x, -0.5, 0.3);  // the reachable edge nearest the target
  EXPECT_NEAR(path.back().z, 0.0, 0.3);
}

std::vector<uint8_t> floor_tile() {
  const NavmeshBakeResult r = bake_navmesh(navtest::floor_source(), NavmeshBakeSettings{});
  // ASSERT_TRUE needs a function returning void, so a failed bake is recorded here and the tile is
  // returned as it is.
  EXPECT_TRUE(r.ok);
  return r.tile;
}

TEST(NavMesh3DTest, BadTilesFailWithTheirReasons) {
  const std::vector<uint8_t> good = floor_tile();
  // Works on a fresh copy of the good tile, so the cases stay independent. The header is copied
  // out, patched and copied back, which avoids writing through a cast byte pointer; the data after
  // it stays as baked.
  auto with_header = [&](auto patch) {
    std::vector<uint8_t> t = good;
    dtMeshHeader h;
    std::memcpy(&h, t.data(), sizeof(h));
    patch(h);
    std::memcpy(t.data(), &h, sizeof(h));
    return t;
  };
  // The first polygon's first vertex index, well past the vertex table.
  std::vector<uint8_t> bad_vertex = good;
  {
    // Finds where the polygons begin: after the header and the vertices, each rounded up to a
    // multiple of 4. A vertex is three floats, 12 bytes, so a 100-byte header and four vertices
    // put the first polygon at 100 + 48 = 148.
    const size_t polys = ((sizeof(dtMeshHeader) + 3) & ~size_t{3}) +
                         ((12 * static_cast<size_t>(reinterpret_cast<const dtMeshHeader*>(good.data())->vertCount) + 3) &
                          ~size_t{3});
    const uint16_t huge = 0x7FFF;
    std::memcpy(bad_vertex.data() + polys + offsetof(dtPoly, verts), &huge, sizeof(huge));
  }
  constexpr const char* kInconsistent = "Detour tile data is inconsistent (counts or indices out of range)";
  struct Case {
    const char* name;
    std::vector<uint8_t> tile;
    const char* reason;
  };
  // The order of the checks shows in the reasons: an empty tile has its own, and three bytes, too
  // few to hold a magic number, count as a wrong magic. Sizes, indices and header ranges share one
  // reason, so a row naming kInconsistent does not tell which of those checks refused it.
  const Case cases[] = {
      {"empty", {}, "empty tile"},
      {"wrong magic", with_header([](dtMeshHeader& h) { h.magic = 0x12345678; }), "not Detour tile data (wrong magic)"},
      {"three bytes", {1, 2, 3}, "not Detour tile data (wrong magic)"},
      {"wrong version", with_header([](dtMeshHeader& h) { h.version = 6; }), "Detour tile data of another version"},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + sizeof(dtMeshHeader)), kInconsistent},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), kInconsistent},
      {"more polygons than stored", with_header([](dtMeshHeader& h) { h.polyCount += 1; }), kInconsistent},
      {"huge vertex count", with_header([](dtMeshHeader& h) { h.vertCount = 0x40000000; }), kInconsistent},
      {"negative count", with_header([](dtMeshHeader& h) { h.detailTriCount = -4; }), kInconsistent},
      {"no links", with_header([](dtMeshHeader& h) { h.maxLinkCount = 0; }), kInconsistent},
      {"vertex index", bad_vertex, kInconsistent},
      {"bounds not finite", with_header([](dtMeshHeader& h) { h.bmax[1] = NAN; }), kInconsistent},
      {"layer 0x7fffffff", with_header([](dtMeshHeader& h) { h.layer = 0x7fffffff; }), kInconsistent},
      {"layer -1", with_header([](dtMeshHeader& h) { h.layer = -1; }), kInconsistent},
      {"tile x past the range", with_header([](dtMeshHeader& h) { h.x = (1 << 20) + 1; }), kInconsistent},
      {"tile y INT_MIN", with_header([](dtMeshHeader& h) { h.y = INT_MIN; }), kInconsistent},
      {"walkableRadius NaN", with_header([](dtMeshHeader& h) { h.walkableRadius = NAN; }), kInconsistent},
      {"walkableHeight infinite", with_header([](dtMeshHeader& h) { h.walkableHeight = INFINITY; }), kInconsistent},
      {"walkableClimb negative", with_header([](dtMeshHeader& h) { h.walkableClimb = -0.5f; }), kInconsistent},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(add_navmesh_tile(c.tile, reason), nullptr) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
  }
  std::string reason;
  EXPECT_NE(add_navmesh_tile(good, reason), nullptr) << reason;
  // The edges of the ranges still load.
  for (auto patch : {+[](dtMeshHeader& h) { h.layer = 255; }, +[](dtMeshHeader& h) { h.x = -(1 << 20); },
                     +[](dtMeshHeader& h) { h.walkableRadius = 0.0f; }}) {
    // The unary plus turns each lambda above into a plain function pointer, giving the list one
    // element type. These values sit on the accepted side of the limits: layer 255, x = -1048576
    // and a radius of exactly 0, where x = 1048577 and a negative climb were refused.
    EXPECT_NE(add_navmesh_tile(with_header(patch), reason), nullptr) << reason;
  }
}

// Every truncation and a sweep of flipped bytes of a real file either loads
// or fails with a reason; whatever loads answers queries. Detour's buffers
// end at a guard page, so a read past a tile's end would crash the test.
TEST(NavMesh3DTest, DamagedFilesLoadOrFailButNeverCrash) {
  NavmeshSource source = navtest::floor_source();
  navtest::add_box(source, -2, -2, 2, 2, 2.0);
  NavmeshFileHeader header;
  header.format_version = 1;  // no checksum: the flipped bytes reach the tile check
  header.tile = bake_navmesh(source, NavmeshBakeSettings{}).tile;
  ASSERT_FALSE(header.tile.empty());
  // Has to exist before the first load, so that Detour's buffers come from it, and to outlive the
  // meshes. Those are local to try_load and are freed before the guard goes.
  const testkit::DetourGuardAlloc guard;
  const std::vector<uint8_t> file = write_navmesh_file(header);
  auto try_load = [](const std::vector<uint8_t>& bytes) {
    NavmeshFileHeader h;
    std::string reason;
    // A file the reader refuses needs no further look here; navmesh_file_test.cpp pins the
    // reader's reasons.
    if (!read_navmesh_file(bytes.data(), bytes.size(), h, reason)) return;
    const auto mesh = add_navmesh_tile(h.tile, reason);
    if (!mesh) {
      EXPECT_FALSE(reason.empty());
      return;
    }
    std::vector<Vec3d> path;
    bool reached = false;
    // The result is ignored on purpose: a damaged mesh may have no path to give, and what matters
    // is that the query comes back.
    mesh->find_path({-5, 0, -5}, {5, 0, 5}, path, reached);
    std::vector<DebugLine3D> lines;
    collect_navmesh_lines(*mesh, lines);
  };
  for (size_t n = 0; n < file.size(); ++n) try_load(std::vector<uint8_t>(file.begin(), file.begin() + n));
  // Offset 36 is where the tile starts, after the fixed header fields. The masks flip the lowest
  // bit, the highest bit and the whole byte, so 0x05 becomes 0x04, 0x85 and 0xFA, each on a fresh
  // copy of the file.
  for (size_t i = 36; i < file.size(); ++i) {
    for (uint8_t mask : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> bytes = file;
      bytes[i] ^= mask;
      try_load(bytes);
    }
  }
}

TEST(NavMesh3DTest, DebugLinesDrawEveryEdgeOnceAboveTheFloor) {
  const auto mesh = navtest::bake_mesh(navtest::floor_source());
  ASSERT_TRUE(mesh);
  std::vector<DebugLine3D> lines;
  collect_navmesh_lines(*mesh, lines);
  ASSERT_FALSE(lines.empty());
  std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> seen;
  for (const DebugLine3D& l : lines) {
    EXPECT_NEAR(l.a.y, 0.02, 0.3);
    auto a = std::make_pair(l.a.x, l.a.z);
    auto b = std::make_pair(l.b.x, l.b.z);
    // Orders the two ends so that an edge drawn from either side gets the same key: (3, 1)-(1, 2)
    // and (1, 2)-(3, 1) both become (1, 2)-(3, 1). Doubles can serve as keys because both
    // directions start from the same stored vertices.
    if (b < a) std::swap(a, b);
    const int times = ++seen[std::make_pair(a, b)];
    EXPECT_EQ(times, 1) << "an edge was drawn twice";
  }
  // The floor's outline is drawn too: some edge lies on each eroded border.
  int on_left = 0;
  // Adds 1 for a line with both ends near x = -9.5; a line that merely touches the border with one
  // end adds 0.
  for (const DebugLine3D& l : lines) on_left += std::fabs(l.a.x + 9.5) < 0.3 && std::fabs(l.b.x + 9.5) < 0.3;
  EXPECT_GT(on_left, 0);

  // Around a pillar the floor is cut into several polygons, whose shared
  // edges are drawn once each, from the polygon with the lower index.
  game::NavmeshSource pillared = navtest::floor_source();
  navtest::add_box(pillared, -1, -1, 1, 1, 3);
  const auto cut = navtest::bake_mesh(pillared);
  ASSERT_TRUE(cut);
  ASSERT_GE(cut->polygon_count, 3);
  std::vector<DebugLine3D> cut_lines;
  collect_navmesh_lines(*cut, cut_lines);
  std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> cut_seen;
  for (const DebugLine3D& l : cut_lines) {
    auto a = std::make_pair(l.a.x, l.a.z);
    auto b = std::make_pair(l.b.x, l.b.z);
    if (b < a) std::swap(a, b);
    EXPECT_EQ(++cut_seen[std::make_pair(a, b)], 1) << "an edge was drawn twice";
  }
  // And none is left out: every edge of every polygon is among the lines.
  const dtMeshTile* tile = static_cast<const dtNavMesh*>(cut->nav_mesh)->getTile(0);
  // The const cast above picks Detour's public getTile, as the non-const overload is private. A
  // slot without a header holds no tile, so the header is checked before its counts are used.
  ASSERT_TRUE(tile && tile->header);
  size_t edges = 0;
  std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> all;
  for (int i = 0; i < tile->header->polyCount; ++i) {
    const dtPoly& poly = tile->polys[i];
    for (int j = 0; j < poly.vertCount; ++j) {
      const float* va = &tile->verts[poly.verts[j] * 3];
      // The modulo closes the polygon: with four vertices, edge 3 joins vertex 3 to vertex 0.
      // Vertices are stored as three floats in a row, hence the factor 3.
      const float* vb = &tile->verts[poly.verts[(j + 1) % poly.vertCount] * 3];
      auto a = std::make_pair(static_cast<double>(va[0]), static_cast<double>(va[2]));
      auto b = std::make_pair(static_cast<double>(vb[0]), static_cast<double>(vb[2]));
      if (b < a) std::swap(a, b);
      // Counts an edge on its first visit. One shared by two polygons is met twice and still adds
      // 1.
      if (++all[std::make_pair(a, b)] == 1) ++edges;
    }
  }
  // Equal counts, no duplicates and the lookup of each edge below together prove that both sets
  // are the same.
  EXPECT_EQ(cut_lines.size(), edges);
  for (const auto& [edge, count] : all) EXPECT_EQ(cut_seen.count(edge), 1u);
  // Each end lies 0.02 above one of the tile's vertices (the pillar's top
  // has vertices above the floor's).
  std::multimap<std::pair<double, double>, double> heights;
  // A multimap, since two vertices may share x and z at different heights.
  for (int v = 0; v < tile->header->vertCount; ++v) {
    const float* p = &tile->verts[v * 3];
    heights.insert({{static_cast<double>(p[0]), static_cast<double>(p[2])}, p[1]});
  }
  // Looks up the vertices exactly under the end, then compares heights: above a vertex at 0.25 the
  // end has to lie at 0.27, within 1e-6.
  auto lifted = [&](const Vec3d& end) {
    const auto [lo, hi] = heights.equal_range({end.x, end.z});
    for (auto it = lo; it != hi; ++it) {
      if (std::fabs(it->second + 0.02 - end.y) < 1e-6) return true;
    }
    return false;
  };
  for (const DebugLine3D& l : cut_lines) {
    EXPECT_TRUE(lifted(l.a));
    EXPECT_TRUE(lifted(l.b));
  }
}

}  // namespace
}  // namespace game
