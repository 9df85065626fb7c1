#pragma once
// Terrain data built by the tests: regions and far maps whose heights are a
// function of the sample or texel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "scene3d/terrain/terrain_heights_3d.h"

namespace game::testing_terrain {

// A region whose sample heights are f(global sx, global sz).
inline TerrainRegionRef region_of(
    int32_t n, int32_t rx, int32_t rz,
    const std::function<float(int64_t, int64_t)>& f = [](int64_t, int64_t) { return 0.0f; },
    std::vector<uint8_t> holes = {}) {
  std::vector<float> h(static_cast<size_t>(n + 1) * (n + 1));
  for (int32_t lz = 0; lz <= n; ++lz)
    for (int32_t lx = 0; lx <= n; ++lx)
      h[static_cast<size_t>(lz) * (n + 1) + lx] = f(int64_t{rx} * n + lx, int64_t{rz} * n + lz);
  auto r = make_terrain_region({rx, rz}, n, std::move(h), std::move(holes));
  EXPECT_TRUE(r);
  return r;
}

// A far map of w × h texels (row-major heights).
inline std::shared_ptr<TerrainFar3D> far_map(int64_t ox, int64_t oz, int32_t step, int32_t w, int32_t h,
                                             std::vector<float> heights) {
  auto f = std::make_shared<TerrainFar3D>();
  f->origin_x = ox;
  f->origin_z = oz;
  f->step = step;
  f->width = w;
  f->height = h;
  f->heights = std::move(heights);
  return f;
}

// A far map whose texel (i, j) is f(i, j).
inline std::shared_ptr<TerrainFar3D> far_map_from(int64_t ox, int64_t oz, int32_t step, int32_t w, int32_t h,
                                             const std::function<float(int, int)>& f) {
  std::vector<float> heights;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) heights.push_back(f(i, j));
  return far_map(ox, oz, step, w, h, std::move(heights));
}

}  // namespace game::testing_terrain
