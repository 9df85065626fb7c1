// sample_height_normal against Bullet's height-field ray test: the same
// 1025 × 1025 heights (a 4 × 4 grid of 256-cell regions, 1 m apart), queried
// at the same scattered points. A scatter placement or a ground probe asks
// for one sample where a physics query would cast one vertical ray.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene3d/terrain/terrain_heights_3d.h"

namespace {

using game::TerrainHeights3D;

constexpr int kRegions = 4;
constexpr int kCells = 256;
constexpr int kSide = kRegions * kCells + 1;  // samples per side
constexpr float kSpacing = 1.0f;
constexpr int kPoints = 4096;

float hill(int64_t sx, int64_t sz) {
  const double x = static_cast<double>(sx), z = static_cast<double>(sz);
  return static_cast<float>(12.0 * std::sin(x * 0.013) * std::cos(z * 0.017) + 3.0 * std::sin((x + z) * 0.091));
}

struct Scene {
  TerrainHeights3D heights;
  std::vector<float> grid;  // kSide × kSide, row = z, for Bullet
  float lo = 0.0f, hi = 0.0f;
  std::vector<std::pair<double, double>> points;

  Scene() {
    heights.region_size = kCells;
    for (int rz = 0; rz < kRegions; ++rz)
      for (int rx = 0; rx < kRegions; ++rx) {
        std::vector<float> h(static_cast<size_t>(kCells + 1) * (kCells + 1));
        for (int lz = 0; lz <= kCells; ++lz)
          for (int lx = 0; lx <= kCells; ++lx)
            h[static_cast<size_t>(lz) * (kCells + 1) + lx] = hill(rx * kCells + lx, rz * kCells + lz);
        heights.add_region(game::make_terrain_region({rx, rz}, kCells, std::move(h), {}));
      }
    grid.resize(static_cast<size_t>(kSide) * kSide);
    for (int z = 0; z < kSide; ++z)
      for (int x = 0; x < kSide; ++x) grid[static_cast<size_t>(z) * kSide + x] = hill(x, z);
    heights.height_bounds(lo, hi);
    uint32_t s = 12345u;
    auto next = [&] {
      s = s * 1664525u + 1013904223u;
      return (s >> 8) / static_cast<double>(1u << 24);
    };
    for (int i = 0; i < kPoints; ++i) points.emplace_back(next() * (kSide - 1) * kSpacing, next() * (kSide - 1) * kSpacing);
  }
};

const Scene& scene() {
  static const Scene s;
  return s;
}

// The shape is centred on its local origin: move it so that sample (0, 0)
// sits at the world origin, as the terrain's samples do.
struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::unique_ptr<btHeightfieldTerrainShape> shape;
  btCollisionObject object;

  explicit BulletWorld(const Scene& sc) {
    shape = std::make_unique<btHeightfieldTerrainShape>(kSide, kSide, sc.grid.data(), sc.lo, sc.hi, 1, false);
    shape->setLocalScaling(btVector3(kSpacing, 1, kSpacing));
    shape->buildAccelerator();
    object.setCollisionShape(shape.get());
    btTransform t;
    t.setIdentity();
    const double half = (kSide - 1) * 0.5 * kSpacing;
    t.setOrigin(btVector3(half, (sc.lo + sc.hi) * 0.5, half));
    object.setWorldTransform(t);
    world.addCollisionObject(&object);
    world.updateAabbs();
  }
};

void BM_TerrainSampleHeightNormal(benchmark::State& state) {
  const Scene& sc = scene();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, z] = sc.points[i++ % sc.points.size()];
    float h = 0.0f;
    game::Vec3d n;
    benchmark::DoNotOptimize(sc.heights.sample_height_normal(x, z, kSpacing, h, n));
    benchmark::DoNotOptimize(h);
  }
}
BENCHMARK(BM_TerrainSampleHeightNormal);

void BM_BulletHeightfieldRayTest(benchmark::State& state) {
  const Scene& sc = scene();
  BulletWorld bw(sc);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto& [x, z] = sc.points[i++ % sc.points.size()];
    const btVector3 from(x, sc.hi + 10.0, z), to(x, sc.lo - 10.0, z);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    bw.world.rayTest(from, to, cb);
    hits += cb.hasHit();
    benchmark::DoNotOptimize(cb.m_hitNormalWorld);
  }
  if (hits != i) state.SkipWithError("a vertical ray missed the height field");
}
BENCHMARK(BM_BulletHeightfieldRayTest);

}  // namespace
