// Choosing and packing the frame's decals: which are skipped, faded,
// culled, ordered and capped, the box-space rows of a record and the
// decal section of the environment block.
#include "renderer/render3d/effects/decal_gather_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace game {
namespace {

std::shared_ptr<const DecalImage3D> an_image() {
  auto image = std::make_shared<DecalImage3D>();
  image->path = "res://a.png";
  image->width = image->height = 1;
  image->pixels = {255, 255, 255, 255};
  return image;
}

DecalRecord3D decal_at(double z, float sorting_offset = 0.0f) {
  DecalRecord3D d;
  d.transform.origin = {0.0, 0.0, z};
  d.size = {1.0, 1.0, 1.0};
  d.images[kDecalAlbedo] = an_image();
  d.sorting_offset = sorting_offset;
  return d;
}

// Planes that let everything in, except one given plane.
std::array<Plane, 6> open_planes() {
  std::array<Plane, 6> p;
  for (Plane& plane : p) plane = Plane{{0.0, 1.0, 0.0}, 1e9};
  return p;
}

TEST(DecalGatherTest, SkipsDecalsWithoutAlbedoOrEmissionButCountsThem) {
  DecalRecord3D normal_only = decal_at(1.0);
  normal_only.images = {nullptr, an_image(), nullptr, nullptr};
  DecalRecord3D emission_only = decal_at(2.0);
  emission_only.images = {nullptr, nullptr, nullptr, an_image()};
  const DecalGather3D g = gather_decals({normal_only, emission_only}, {}, open_planes(), 512);
  EXPECT_EQ(g.submitted, 2);
  ASSERT_EQ(g.candidates.size(), 1u);
  EXPECT_EQ(g.candidates[0].index, 1u);
  EXPECT_EQ(g.culled + g.faded_out + g.dropped, 0);
}

TEST(DecalGatherTest, DistanceFade) {
  struct Case {
    double distance;
    float length;
    bool kept;
    float fade;
  };
  const Case cases[] = {{30.0, 10.0f, true, 1.0f}, {40.0, 10.0f, true, 1.0f}, {45.0, 10.0f, true, 0.5f},
                        {50.0, 10.0f, true, 0.0f}, {50.1, 10.0f, false, 0.0f}, {40.5, 0.0f, false, 0.0f},
                        {39.0, 0.0f, true, 1.0f}};
  for (const Case& c : cases) {
    DecalRecord3D d = decal_at(c.distance);
    d.distance_fade_enabled = true;
    d.distance_fade_begin = 40.0f;
    d.distance_fade_length = c.length;
    const DecalGather3D g = gather_decals({d}, {}, open_planes(), 512);
    SCOPED_TRACE(c.distance);
    ASSERT_EQ(g.candidates.size(), c.kept ? 1u : 0u);
    EXPECT_EQ(g.faded_out, c.kept ? 0 : 1);
    if (c.kept) {
      EXPECT_NEAR(g.candidates[0].fade, c.fade, 1e-5f);
    }
  }
  DecalRecord3D off = decal_at(500.0);
  off.distance_fade_length = 0.0f;
  EXPECT_EQ(gather_decals({off}, {}, open_planes(), 512).candidates.size(), 1u) << "fade disabled";
}

TEST(DecalGatherTest, OrdersNearestFirstStablyWithTheSortingOffset) {
  const DecalGather3D ties = gather_decals({decal_at(5.0), decal_at(-5.0), decal_at(3.0)}, {}, open_planes(), 512);
  ASSERT_EQ(ties.candidates.size(), 3u);
  EXPECT_EQ(ties.candidates[0].index, 2u);
  EXPECT_EQ(ties.candidates[1].index, 0u) << "equal distances keep their order";
  EXPECT_EQ(ties.candidates[2].index, 1u);
  const DecalGather3D offset = gather_decals({decal_at(10.0), decal_at(12.0, 5.0f)}, {}, open_planes(), 512);
  EXPECT_EQ(offset.candidates[0].index, 1u) << "12 m minus 5 comes before 10 m";
  EXPECT_FLOAT_EQ(offset.candidates[0].distance, 12.0f);
}

TEST(DecalGatherTest, CapsAtTheLimitDroppingTheFarthest) {
  std::vector<DecalRecord3D> many;
  for (int i = 0; i < 600; ++i) many.push_back(decal_at(600.0 - i));
  const DecalGather3D g = gather_decals(many, {}, open_planes(), kDecalsMaxPerView3D);
  EXPECT_EQ(g.candidates.size(), 512u);
  EXPECT_EQ(g.dropped, 88);
  EXPECT_FLOAT_EQ(g.candidates.front().distance, 1.0f);
  EXPECT_FLOAT_EQ(g.candidates.back().distance, 512.0f);
  EXPECT_EQ(gather_decals(many, {}, open_planes(), -3).candidates.size(), 0u);
}

TEST(DecalGatherTest, CullsBoxesOutsideAPlaneAndKeepsStraddlingOnes) {
  // Outside means x > 10: a unit box centred at 10.6 lies past it, one at 10.4 straddles it.
  std::array<Plane, 6> planes = open_planes();
  planes[2] = Plane{{1.0, 0.0, 0.0}, 10.0};
  DecalRecord3D outside = decal_at(0.0), straddling = decal_at(0.0);
  outside.transform.origin.x = 10.6;
  straddling.transform.origin.x = 10.4;
  const DecalGather3D g = gather_decals({outside, straddling}, {}, planes, 512);
  EXPECT_EQ(g.culled, 1);
  ASSERT_EQ(g.candidates.size(), 1u);
  EXPECT_EQ(g.candidates[0].index, 1u);
  // A rotated box is culled by its world bounds: 2 m long along x once turned.
  DecalRecord3D turned = decal_at(0.0);
  turned.size = {1.0, 1.0, 2.0};
  turned.transform.basis = Basis({0, 0, -1}, {0, 1, 0}, {1, 0, 0});
  turned.transform.origin.x = 10.8;
  EXPECT_EQ(gather_decals({turned}, {}, planes, 512).culled, 0);
}

Vec3d box_coordinates(const GpuDecal3D& g, const Vec3d& p) {
  double out[3];
  for (int k = 0; k < 3; ++k) out[k] = g.v[k * 4] * p.x + g.v[k * 4 + 1] * p.y + g.v[k * 4 + 2] * p.z + g.v[k * 4 + 3];
  return {out[0], out[1], out[2]};
}

TEST(DecalGatherTest, RecordRowsMapTheBoxRelativeToTheRenderOrigin) {
  DecalRecord3D d = decal_at(0.0);
  d.transform.origin = {3.0, 1.0, -2.0};
  d.transform.basis = Basis({0, 0, -1}, {0, 1, 0}, {1, 0, 0});  // a quarter turn about y
  d.size = {2.0, 4.0, 6.0};
  const Vec3d origin{1.0, 0.5, 1.0};
  const GpuDecal3D g = make_gpu_decal(d, {}, 1.0f, {}, Transform3D{}, origin);
  struct Case {
    Vec3d local;
    Vec3d expected;
  };
  const Case cases[] = {{{0, 0, 0}, {0.5, 0, 0.5}}, {{-1, 2, -3}, {0, 1, 0}}, {{1, -2, 3}, {1, -1, 1}}};
  for (const Case& c : cases) {
    const Vec3d relative = d.transform.xform(c.local) - origin;
    const Vec3d b = box_coordinates(g, relative);
    EXPECT_NEAR(b.x, c.expected.x, 1e-5);
    EXPECT_NEAR(b.y, c.expected.y, 1e-5);
    EXPECT_NEAR(b.z, c.expected.z, 1e-5);
  }
}

TEST(DecalGatherTest, RecordColourFadesAndViewBounds) {
  DecalRecord3D d = decal_at(-5.0);
  d.modulate = {0.5f, 0.25f, 1.0f, 0.8f};
  d.emission_energy = 4.0f;
  d.albedo_mix = 0.7f;
  const ColorConverter3D square = [](const Color& c) { return Color{c.r * c.r, c.g * c.g, c.b * c.b, 7.0f}; };
  const std::array<std::array<float, 4>, 4> rects{{{0.1f, 0.2f, 0.3f, 0.4f}, {}, {}, {0.5f, 0.5f, 0.25f, 0.25f}}};
  const GpuDecal3D g = make_gpu_decal(d, rects, 0.5f, square, Transform3D{}, {});
  EXPECT_FLOAT_EQ(g.v[12], 0.1f);
  EXPECT_FLOAT_EQ(g.v[27], 0.25f) << "emission rect";
  EXPECT_FLOAT_EQ(g.v[28], 0.25f);
  EXPECT_FLOAT_EQ(g.v[29], 0.0625f);
  EXPECT_FLOAT_EQ(g.v[31], 0.4f) << "fade times modulate alpha";
  EXPECT_FLOAT_EQ(g.v[32], 0.7f);
  EXPECT_FLOAT_EQ(g.v[36], 2.0f) << "fade times emission energy";
  EXPECT_FLOAT_EQ(g.v[42], -5.5f) << "view-space minimum z";
  EXPECT_FLOAT_EQ(g.v[46], -4.5f) << "view-space maximum z";
  EXPECT_FLOAT_EQ(make_gpu_decal(d, rects, -1.0f, {}, Transform3D{}, {}).v[31], 0.0f) << "a negative fade is 0";
}

TEST(DecalGatherTest, SectionHoldsTheEightFirstRecords) {
  EnvironmentBlock3D block;
  block.f.fill(9.0f);
  std::vector<GpuDecal3D> records(10);
  for (size_t i = 0; i < records.size(); ++i) records[i].v.fill(static_cast<float>(i + 1));
  EXPECT_EQ(write_decal_section(records, block), 8);
  EXPECT_FLOAT_EQ(block.at(5804), 9.0f) << "before the section untouched";
  EXPECT_FLOAT_EQ(block.at(5808), 1.0f);
  EXPECT_FLOAT_EQ(block.at(5812), 8.0f);
  EXPECT_FLOAT_EQ(block.at(5824), 0.0f) << "no cloud shadow";
  EXPECT_FLOAT_EQ(block.at(5904), 1.0f);
  EXPECT_FLOAT_EQ(block.at(5904 + 160 * 7 + 156), 8.0f);
  EXPECT_FLOAT_EQ(block.at(7184), 9.0f) << "the cluster rows untouched";
  EXPECT_EQ(write_decal_section({}, block), 0);
  EXPECT_FLOAT_EQ(block.at(5808), 0.0f);
  EXPECT_FLOAT_EQ(block.at(5904), 0.0f);
}

TEST(DecalGatherTest, Smoothstep) {
  EXPECT_FLOAT_EQ(decal_smoothstep(0, 1, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(decal_smoothstep(0, 1, -1.0f), 0.0f);
  EXPECT_FLOAT_EQ(decal_smoothstep(0, 1, 0.25f), 0.15625f);
  EXPECT_FLOAT_EQ(decal_smoothstep(1, 1, 1.0f), 1.0f) << "equal edges step at edge1";
  EXPECT_FLOAT_EQ(decal_smoothstep(1, 1, 0.9f), 0.0f);
}

}  // namespace
}  // namespace game
