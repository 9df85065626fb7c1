// The cluster grid's planes and slices, its two uniform blocks, and the
// packed light records.
#include "renderer/render3d/lighting/light_clusters_3d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

// Builds a view from the near and far given. The perspective matrix needs a near above 0, so it
// gets at least 0.01, while the view itself keeps the raw value; that lets a case hand the grid a
// near of 0.
RenderView3D view(bool ortho, float near_plane, float far_plane) {
  const Mat4d p = ortho ? Mat4d::orthographic(-4, 4, -3, 3, near_plane, far_plane)
                        : Mat4d::perspective(60.0, 16.0 / 9.0, std::max(near_plane, 0.01f), far_plane);
  return RenderView3D(Transform3D{}, p, ortho, near_plane, far_plane);
}

TEST(ClusterGrid3D, NearFarAndSlices) {
  struct Case {
    const char* name;
    bool ortho;
    float near_plane, far_plane;
    float want_near, want_far;
  };
  // The raised values keep the slice mapping finite: a near of 0 has no finite logarithm, and a
  // far equal to the near would leave a depth span of 0 to divide by.
  const Case cases[] = {
      {"perspective", false, 0.1f, 100.0f, 0.1f, 100.0f},
      {"near 0 is raised", false, 0.0f, 50.0f, 0.0001f, 50.0f},
      {"far below near is raised", false, 2.0f, 1.0f, 2.0f, 2.002f},
      {"orthographic", true, 1.0f, 25.0f, 1.0f, 25.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rectangle has zero width on purpose, to test the lower limit on the viewport size.
    const ClusterGrid3D g = ClusterGrid3D::build(view(c.ortho, c.near_plane, c.far_plane), {0, 0, 0, 600});
    // The grid is 16 x 9 tiles by 24 slices.
    EXPECT_EQ(g.tiles_x * g.tiles_y * g.slices, 3456);
    EXPECT_FLOAT_EQ(g.near_plane, c.want_near);
    EXPECT_FLOAT_EQ(g.far_plane, c.want_far);
    EXPECT_EQ(g.viewport_width, 1.0f) << "a zero width is raised to 1";
    EXPECT_EQ(g.viewport_height, 600.0f);
    // The near plane is slice 0 and the far plane slice 24, either way.
    const auto slice = [&](float d) { return (c.ortho ? d : std::log(d)) * g.slice_scale + g.slice_bias; };
    EXPECT_NEAR(slice(g.near_plane), 0.0f, 1e-3);
    EXPECT_NEAR(slice(g.far_plane), 24.0f, 1e-3);
    const float mid = 0.5f * (g.near_plane + g.far_plane);
    if (c.ortho) {
      // For 1 to 25 the scale is 24 / 24 = 1 and the bias -1, so the middle depth of 13 falls on
      // slice 12.
      EXPECT_FLOAT_EQ(g.slice_scale, 24.0f / (c.want_far - c.want_near));
      EXPECT_NEAR(slice(mid), 12.0f, 1e-3) << "linear in depth";
    } else {
      // The geometric mean is halfway in logarithms: for 0.1 to 100 it is about 3.16, with slice
      // 12, while the arithmetic middle of 50 would lie far deeper in the grid.
      EXPECT_NEAR(slice(std::sqrt(g.near_plane * g.far_plane)), 12.0f, 1e-2) << "logarithmic in depth";
    }
  }
}

TEST(ClusterGrid3D, UniformBlocksCarryTheGridAndTheProjection) {
  const RenderView3D v = view(false, 0.1f, 100.0f);
  const ClusterGrid3D g = ClusterGrid3D::build(v, {0, 0, 800, 600});
  Mat4 m;
  // Each element holds its own index, so a shifted or transposed copy is caught.
  for (int i = 0; i < 16; ++i) m.m[static_cast<size_t>(i)] = static_cast<float>(i);
  const ClusterUniforms3D u = ClusterGrid3D::compute_uniforms(g, m, 42, 32);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(u[static_cast<size_t>(i)], static_cast<float>(i));
  // Indices of the projection's elements, in the order they follow the 16 matrix floats; they fill
  // floats 16 to 23.
  const int elements[8] = {0, 5, 8, 9, 12, 13, 11, 15};
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(u[16 + static_cast<size_t>(i)], static_cast<float>(v.projection.m[static_cast<size_t>(elements[i])]));
  }
  // Floats 24 to 39. The first three are the grid's size, 42 and 32 are the arguments passed
  // above, and 3456 is the number of clusters.
  const float rest[] = {16, 9, 24, 42, g.slice_scale, g.slice_bias, 0, 0.02f, 32, 33, 3456, 64, 0, 0, 0, 0};
  for (size_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(u[24 + i], rest[i]) << "float " << 24 + i;

  EnvironmentBlock3D block{};
  Mat4 vp;
  // A single marked element: at four bytes a float, element 3 must turn up 12 bytes after the
  // matrix's start at 7216.
  vp.m[3] = 7.0f;
  ClusterGrid3D::write_params(g, vp, 16, block);
  EXPECT_FLOAT_EQ(block.at(7184), g.slice_scale);
  EXPECT_FLOAT_EQ(block.at(7188), g.slice_bias);
  EXPECT_EQ(block.at(7192), 24.0f);
  EXPECT_EQ(block.at(7196), 0.0f);
  EXPECT_EQ(block.at(7200), 16.0f);
  EXPECT_EQ(block.at(7204), 9.0f);
  EXPECT_EQ(block.at(7208), 17.0f);
  EXPECT_EQ(block.at(7212), 0.0f);
  EXPECT_EQ(block.at(7216 + 12), 7.0f);
}

TEST(PackGpuLights, SpotAndOmniFieldsAndShadowSlots) {
  LightRecord3D omni;
  omni.position = {11, 2, 3};
  omni.range = 0.0f;
  omni.color = {1, 0.5f, 0, 1};
  omni.energy = 2.0f;
  // High bits are set to show that packing drops them: the expected mask is 3. The mask travels as
  // a float, which holds whole numbers exactly only up to 24 bits.
  omni.light_cull_mask = 0xFFF00003u;
  LightRecord3D spot;
  spot.kind = 1;
  spot.direction = {0, 0, 0};
  spot.spot_angle = 60.0f;
  spot.spot_angle_attenuation = 0.0f;
  std::vector<LightRecord3D> lights(10, omni);
  lights[1] = spot;
  // Entry i is the shadow slot of light i, with -1 for none. Packing stores slot + 1, so 0 can
  // mean no slot: 3 becomes 4, 5 becomes 6 and -1 becomes 0.
  const std::array<int32_t, 8> slots{3, -1, 0, -1, -1, -1, -1, 5};
  std::vector<GpuLight3D> out;
  // Nine of the ten lights are asked for, one more than the slot table covers, so the last one
  // tests the end of the table.
  pack_gpu_lights(lights, 9, {}, slots, {10, 0, 0}, out);
  ASSERT_EQ(out.size(), 9u) << "only the first n";
  const GpuLight3D& o = out[0];
  // Positions are stored relative to the point passed in: 11 - 10 = 1.
  EXPECT_EQ(o.v[0], 1.0f);
  EXPECT_FLOAT_EQ(o.v[3], 1000.0f) << "1 / max(range, 0.001)";
  EXPECT_EQ(o.v[4], 2.0f);
  EXPECT_EQ(o.v[16], static_cast<float>(0x00003u));
  for (int i = 8; i <= 13; ++i) EXPECT_EQ(o.v[static_cast<size_t>(i)], 0.0f) << "an omni's spot field " << i;
  EXPECT_EQ(o.v[14], 4.0f) << "slot + 1";
  const GpuLight3D& s = out[1];
  EXPECT_EQ(s.v[8], 0.0f);
  EXPECT_EQ(s.v[9], 0.0f);
  EXPECT_EQ(s.v[10], -1.0f) << "a zero direction aims down -z";
  // The cosine of the 60 degree spot angle.
  EXPECT_NEAR(s.v[11], 0.5f, 1e-6);
  EXPECT_EQ(s.v[12], 10000.0f);
  EXPECT_EQ(s.v[13], 1.0f);
  EXPECT_EQ(s.v[14], 0.0f) << "no slot";
  EXPECT_EQ(out[7].v[14], 6.0f);
  EXPECT_EQ(out[8].v[14], 0.0f) << "past the eighth light nothing has a slot";
}

}  // namespace
}  // namespace game
