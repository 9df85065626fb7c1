// Counters: bake_ms for the level, us_per_path through the engine's map and
// through a bare dtNavMeshQuery on the same tile (half extents 2, 4, 2 and a
// 256-polygon corridor, the way Recast's demo runs them).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "physics/navigation/navigation_map.h"
#include "physics/navigation/navmesh_3d.h"
#include "physics/navigation/navmesh_bake.h"
#include "navmesh_fixtures.h"

namespace {

using game::Vec3d;

constexpr int kPaths = 1000;
constexpr int kBoxes = 200;

class Region : public game::NavigationMapRegion {
 public:
  explicit Region(const game::NavMesh3D* mesh) : mesh_(mesh) {}
  bool navigation_enabled() const override { return true; }
  const game::NavMesh3D* navigation_mesh() const override { return mesh_; }
  game::Transform3D navigation_global_transform() override { return {}; }

 private:
  const game::NavMesh3D* mesh_;
};

// 100 x 100 m of floor and 200 boxes of 0.5 to 2 m a side, 2 m high.
game::NavmeshSource level_source() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> where(-48.0, 46.0);
  std::uniform_real_distribution<double> size(0.5, 2.0);
  game::NavmeshSource source;
  navtest::add_quad(source, -50, -50, 50, 50, 0);
  for (int i = 0; i < kBoxes; ++i) {
    const double x = where(rng);
    const double z = where(rng);
    navtest::add_box(source, x, z, x + size(rng), z + size(rng), 2.0);
  }
  return source;
}

struct Level {
  game::NavmeshBakeResult baked;
  std::unique_ptr<game::NavMesh3D> mesh;
  std::vector<std::pair<Vec3d, Vec3d>> queries;

  Level() {
    const game::NavmeshSource source = level_source();
    baked = game::bake_navmesh(source, game::NavmeshBakeSettings{});
    std::string reason;
    if (baked.ok) mesh = game::add_navmesh_tile(baked.tile, reason);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> any(-49.0, 49.0);
    for (int i = 0; i < kPaths; ++i) queries.push_back({{any(rng), 0.0, any(rng)}, {any(rng), 0.0, any(rng)}});
  }
};

Level& level() {
  static Level l;
  return l;
}

void report_load(benchmark::State& state) {
  double load[1] = {0.0};
  if (getloadavg(load, 1) == 1) state.counters["load_1min"] = load[0];
}

void BM_NavmeshBake(benchmark::State& state) {
  const game::NavmeshSource source = level_source();
  double ms = 0.0;
  int polygons = 0;
  for (auto _ : state) {
    const game::NavmeshBakeResult r = game::bake_navmesh(source, game::NavmeshBakeSettings{});
    if (!r.ok) state.SkipWithError(r.detail.c_str());
    ms = r.milliseconds;
    polygons = r.polygons;
  }
  state.counters["bake_ms"] = ms;
  state.counters["polygons"] = polygons;
  report_load(state);
}

void BM_NavigationMapPaths(benchmark::State& state) {
  Level& l = level();
  if (!l.mesh) {
    state.SkipWithError("the level did not bake");
    return;
  }
  Region region(l.mesh.get());
  game::NavigationMap map;
  map.add_region(&region);
  std::vector<Vec3d> path;
  bool reached = false;
  size_t points = 0;
  for (auto _ : state) {
    for (const auto& [from, to] : l.queries) {
      map.find_path(from, to, path, reached);
      points += path.size();
    }
  }
  benchmark::DoNotOptimize(points);
  state.counters["us_per_path"] =
      benchmark::Counter(static_cast<double>(kPaths) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
  report_load(state);
}

void BM_BareDetourPaths(benchmark::State& state) {
  Level& l = level();
  if (!l.mesh) {
    state.SkipWithError("the level did not bake");
    return;
  }
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  query->init(l.mesh->nav_mesh, 2048);
  const dtQueryFilter filter;
  const float extents[3] = {2.0f, 4.0f, 2.0f};
  constexpr int kMaxPolys = 256;
  dtPolyRef polys[kMaxPolys];
  float straight[kMaxPolys * 3];
  unsigned char flags[kMaxPolys];
  dtPolyRef refs[kMaxPolys];
  size_t points = 0;
  for (auto _ : state) {
    for (const auto& [from, to] : l.queries) {
      const float s[3] = {static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(from.z)};
      const float e[3] = {static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z)};
      dtPolyRef start = 0;
      dtPolyRef end = 0;
      float sp[3];
      float ep[3];
      query->findNearestPoly(s, extents, &filter, &start, sp);
      query->findNearestPoly(e, extents, &filter, &end, ep);
      if (!start || !end) continue;
      int npolys = 0;
      query->findPath(start, end, sp, ep, &filter, polys, &npolys, kMaxPolys);
      if (npolys == 0) continue;
      float target[3] = {ep[0], ep[1], ep[2]};
      if (polys[npolys - 1] != end) query->closestPointOnPoly(polys[npolys - 1], ep, target, nullptr);
      int nstraight = 0;
      query->findStraightPath(sp, target, polys, npolys, straight, flags, refs, &nstraight, kMaxPolys);
      points += static_cast<size_t>(nstraight);
    }
  }
  benchmark::DoNotOptimize(points);
  dtFreeNavMeshQuery(query);
  state.counters["us_per_path"] =
      benchmark::Counter(static_cast<double>(kPaths) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
  report_load(state);
}

}  // namespace

BENCHMARK(BM_NavmeshBake)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavigationMapPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDetourPaths)->Unit(benchmark::kMillisecond);
