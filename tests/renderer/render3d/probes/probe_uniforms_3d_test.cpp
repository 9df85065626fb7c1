// The probe capture's cameras and depth constants, the choice of the
// reflection probes a frame reads, and the bytes of the two probe blocks
// and the integration blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/probes/probe_atlas_3d.h"
#include "renderer/render3d/probes/probe_grid_3d.h"
#include "renderer/render3d/probes/probe_uniforms_3d.h"
#include "renderer/render3d/probes/probe_views_3d.h"

namespace {

using namespace game;

// Each component has its own absolute tolerance of 1e-12, so this suits double vectors of about
// unit size. The checks are non-fatal, and `face` serves only to name the failing row.
void expect_vec(const Vec3d& got, const Vec3d& want, const char* what, int face) {
  EXPECT_NEAR(got.x, want.x, 1e-12) << what << " of face " << face;
  EXPECT_NEAR(got.y, want.y, 1e-12) << what << " of face " << face;
  EXPECT_NEAR(got.z, want.z, 1e-12) << what << " of face " << face;
}

TEST(ProbeViews, TheSixFacesLookAlongTheAxesWithTheirUpVectors) {
  struct Row {
    Vec3d forward, up;
  };
  // The row number is the face index passed to cube_face_basis, so the order matters. The two
  // vertical faces take +z as up, because y would be parallel to their view direction.
  const Row table[6] = {{{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}},
                        {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}};
  const CubeFaceAxes axes = cube_face_axes();
  for (int f = 0; f < 6; ++f) {
    const Basis b = cube_face_basis(f);
    // A camera looks down its own negative z axis, so forward is the z column negated.
    expect_vec(-b.z_axis, table[f].forward, "forward", f);
    expect_vec(b.y_axis, table[f].up, "up", f);
    // A right-handed camera: x = y cross z.
    expect_vec(b.x_axis, b.y_axis.cross(b.z_axis), "x", f);
    // The float axes are compared with the double basis on one component per row. The fourth float
    // of an x row is expected to be zero.
    EXPECT_FLOAT_EQ(axes.z[f][0], static_cast<float>(b.z_axis.x));
    EXPECT_FLOAT_EQ(axes.y[f][2], static_cast<float>(b.y_axis.z));
    EXPECT_EQ(axes.x[f][3], 0.0f);
  }
  const RenderView3D v = cube_face_view({1, 2, 3}, 4, 0.05f, 200.0f);
  expect_vec(v.camera.origin, {1, 2, 3}, "origin", 4);
  EXPECT_FALSE(v.orthographic);
  EXPECT_FLOAT_EQ(v.near_plane, 0.05f);
  EXPECT_FLOAT_EQ(v.far_plane, 200.0f);
  // 90 degrees: a point 45 degrees off the axis lands on the face's edge.
  const Vec4d clip = v.projection * Vec4d{1.0, 0.0, -1.0, 1.0};
  // With a 90 degree field of view the x scale is 1 / tan(45 degrees) = 1 and w is -z = 1, so clip
  // x / w comes out as 1.
  EXPECT_NEAR(clip.x / clip.w, 1.0, 1e-9);
}

TEST(ProbeViews, DepthParamsTurnAStoredDepthBackIntoItsDistance) {
  const std::array<float, 4> k = capture_depth_params(0.05f, 200.0f);
  // The reference projection is built in double precision, independently of the four constants, so
  // the loop can hold both ways of computing depth against each other.
  const Mat4d p = Mat4d::clip_correction(false, true, true) * Mat4d::perspective(90.0, 1.0, 0.05, 200.0);
  for (double distance : {0.05, 0.3, 1.0, 7.5, 40.0, 200.0}) {
    const Vec4d clip = p * Vec4d{0.0, 0.0, -distance, 1.0};
    // Narrowing to float before the inversion brings rounding into the round trip. Hence the
    // distance tolerance is relative, 0.04 at distance 40. Depth there is only about 0.001 and
    // changes by about 0.00003 per unit, so an absolute tolerance on depth alone would say little
    // about distance.
    const float depth = static_cast<float>(clip.z / clip.w);
    EXPECT_NEAR(capture_depth_distance(k, depth), distance, distance * 1e-3) << distance;
    // What the shader computes from the four numbers alone.
    EXPECT_NEAR(depth, (k[0] * -distance + k[1]) / (k[2] * -distance + k[3]), 1e-5) << distance;
  }
  // Reverse Z: near is 1, far 0.
  EXPECT_NEAR((k[0] * -0.05f + k[1]) / (k[2] * -0.05f + k[3]), 1.0f, 1e-5f);
  EXPECT_NEAR((k[0] * -200.0f + k[1]) / (k[2] * -200.0f + k[3]), 0.0f, 1e-5f);
  // A small volume gets a far plane of 200. The size (60, 0, 80) has a diagonal of 100, and its
  // expected 400 is four times that.
  EXPECT_FLOAT_EQ(gi_capture_far({1, 1, 1}), 200.0f);
  EXPECT_FLOAT_EQ(gi_capture_far({60, 0, 80}), 400.0f);
}

// The limit follows from the face's geometry: at distance d a 90 degree face is 2d wide, so one of
// 16 texels covers d / 8. A bounding sphere narrower than that has a radius under d / 16. For the
// box of size 20 the radius is 17.3: at 300 the limit is 18.75 and it is culled, at 30 the limit
// is 1.875 and it stays.
TEST(ProbeViews, DrawsUnderOneTexelAreCulledSmall) {
  const Vec3d eye{0, 0, 0};
  struct Case {
    Vec3d centre;
    double size;
    bool small;
  } cases[] = {
      {{20, 0, 0}, 0.1, true},   // r 0.087, d / 16 = 1.25
      {{1, 0, 0}, 0.1, false},   // d / 16 = 0.0625
      {{0, 0, 0.01}, 0.1, false},  // the eye inside the sphere
      {{300, 0, 0}, 20.0, true},
      {{30, 0, 0}, 20.0, false},
  };
  for (const Case& c : cases) {
    // The bounds are the minimum corner followed by the size, not two corners, so the centre has
    // to be moved back by half the size.
    const double b[6] = {c.centre.x - c.size / 2, c.centre.y - c.size / 2, c.centre.z - c.size / 2,
                         c.size, c.size, c.size};
    EXPECT_EQ(capture_draw_too_small(eye, b, 16), c.small) << c.centre.x << " size " << c.size;
  }
  // Exactly one texel (r = 1 at d = 16 on a 16 texel face) is still drawn.
  const double texel[6] = {15, 0, 0, 2, 0, 0};
  EXPECT_FALSE(capture_draw_too_small(eye, texel, 16));
  // The centre is now at 16.5, where the limit is 1.03, just above the radius of 1. Together with
  // the case before, this pins the comparison as strict.
  const double beyond[6] = {15.5, 0, 0, 2, 0, 0};
  EXPECT_TRUE(capture_draw_too_small(eye, beyond, 16));
}

// The box is axis-aligned unless the caller sets a basis afterwards. Fields not set here keep the
// record's defaults, which the golden bytes further down partly rely on, for example the blend
// distance of 1.
ReflectionProbeRecord3D box_at(const Vec3d& centre, const Vec3d& size) {
  ReflectionProbeRecord3D r;
  r.transform.origin = centre;
  r.size = size;
  return r;
}

TEST(ReflectionSelection, NearestBoxesFirstAndTreeOrderBreaksTies) {
  // Both boxes hold the point: distance 0 each, the earlier takes slot 0.
  std::vector<ReflectionProbeRecord3D> overlapping = {box_at({0, 0, 0}, {10, 10, 10}), box_at({1, 0, 0}, {4, 4, 4})};
  EXPECT_EQ(select_reflection_probes(overlapping, {0.5, 0, 0}), (std::vector<int32_t>{0, 1}));
  // Inserting in front shifts the two overlapping boxes to indices 1 and 2. The new box is 48.5
  // away, so it comes last although its index is lowest: distance decides before order.
  overlapping.insert(overlapping.begin(), box_at({50, 0, 0}, {2, 2, 2}));
  EXPECT_EQ(select_reflection_probes(overlapping, {0.5, 0, 0}), (std::vector<int32_t>{1, 2, 0}));

  // The box distance follows a rotated box's own axes.
  ReflectionProbeRecord3D turned = box_at({10, 0, 0}, {8, 2, 2});
  turned.transform.basis = Basis::from_axis_angle({0, 1, 0}, 3.14159265358979 / 2);  // long side along z
  // The turned box spans x 9 to 11 and z -4 to 4, so the point has distance 0 to it and 9 to the
  // other box.
  const std::vector<ReflectionProbeRecord3D> pair = {box_at({0, 0, 3.5}, {2, 2, 2}), turned};
  EXPECT_EQ(select_reflection_probes(pair, {10, 0, 3.5}).front(), 1) << "inside the turned box";

  // Twenty probes in a row: only the first sixteen compete, the eight
  // nearest to the point reach the block.
  std::vector<ReflectionProbeRecord3D> row;
  for (int i = 0; i < 20; ++i) row.push_back(box_at({10.0 * i, 0, 0}, {2, 2, 2}));
  // The point is the centre of probe 19, yet probes 16 to 19 are missing from the result. The cut
  // to sixteen goes by list order and comes before the sort by distance.
  EXPECT_EQ(select_reflection_probes(row, {190, 0, 0}), (std::vector<int32_t>{15, 14, 13, 12, 11, 10, 9, 8}));
  // Probe 4 ends at x = 41, so its distance is 0. Then come 5 at 8, 3 at 10, 6 at 18, 2 at 20, 7
  // at 28, 1 at 30 and 8 at 38. Probe 0, at 40, is the first one left out.
  EXPECT_EQ(select_reflection_probes(row, {41, 0, 0}), (std::vector<int32_t>{4, 5, 3, 6, 2, 7, 1, 8}));
  EXPECT_TRUE(select_reflection_probes({}, {0, 0, 0}).empty());
}

TEST(ReflectionSelection, TheDistanceIsToTheBoxNotItsCentre) {
  // The first case has box distances 0 and 1.5 against centre distances 8 and 2. The second has 5
  // and 6; taking the full size as the reach would put the point inside the second box. The third
  // has gaps of 2 and 2, a length of 2.83, against a single gap of 2.5; the largest gap alone
  // would pick the wrong box.
  struct Case {
    const char* what;
    ReflectionProbeRecord3D a, b;
    Vec3d point;
    int32_t first;
  } cases[] = {
      {"inside a big box beats a small box's nearer centre", box_at({0, 0, 0}, {20, 20, 20}),
       box_at({10, 0, 0}, {1, 1, 1}), {8, 0, 0}, 0},
      {"half the size reaches out from the centre", box_at({0, 0, 0}, {2, 2, 2}), box_at({20, 0, 0}, {16, 16, 16}),
       {6, 0, 0}, 0},
      {"off a corner the axes' gaps add up as a length", box_at({0, 0, 0}, {2, 2, 2}), box_at({6.5, 3, 0}, {2, 2, 2}),
       {3, 3, 0}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(select_reflection_probes({c.a, c.b}, c.point).front(), c.first) << c.what;
  }
}

TEST(ProbeBlocks, GoldenBytesOfTheGIAndReflectionBlocks) {
  ProbeGIRecord3D volume;
  volume.transform.origin = {10, 2, -4};
  volume.size = {4, 2, 2};
  volume.spacing = 2.0f;
  ProbeGrid3D grid;
  ASSERT_TRUE(ProbeGrid3D::layout(volume, grid, nullptr));
  // Probes sit on both ends of each axis, so a length of 4 at spacing 2 gives 4 / 2 + 1 = 3.
  ASSERT_EQ(grid.total, 3 * 2 * 2);
  ReflectionProbeRecord3D a = box_at({1, 2, 3}, {4, 6, 8});
  a.origin_offset = {0.5, 0, 0};
  a.intensity = 3.0f;  // clamped to 1
  a.blend_distance = -1.0f;  // clamped to 0
  a.box_projection = true;
  ReflectionProbeRecord3D b = box_at({-3, 0, 0}, {2, 2, 2});
  b.transform.basis = Basis::from_axis_angle({0, 1, 0}, 3.14159265358979 / 2);
  b.intensity = 0.5f;
  const std::vector<ReflectionProbeRecord3D> records = {a, b};
  const ProbeAtlasLayout atlas = layout_probe_atlas(grid.total, 2);
  const Vec3d origin{1, 0, 0};

  EnvironmentBlock3D block;
  // A non-zero filler shows exactly which bytes the clear touches: 4848 up to but not including
  // 5808.
  block.f.fill(7.0f);
  clear_probe_blocks(block);
  EXPECT_EQ(block.at(4844), 7.0f) << "bytes before the probe blocks stay";
  EXPECT_EQ(block.at(5808), 7.0f) << "bytes after them stay";
  EXPECT_EQ(block.at(4848), 0.0f);
  EXPECT_EQ(block.at(5804), 0.0f);

  grid.fill_uniforms(atlas, 1.5f, grid.bias_distance(0.3f), grid.max_distance(), block, origin);
  const float gi[16] = {7.0f, 1.0f, -5.0f, 8.0f,  // (8, 1, -5) - (1, 0, 0); 4 x spacing
                        2.0f, 2.0f, 2.0f, 0.45f,  // 0.3 x 0.75 x 2
                        3.0f, 2.0f, 2.0f, 1.5f,
                        static_cast<float>(atlas.gi_columns), static_cast<float>(atlas.distance_y),
                        1.0f / static_cast<float>(atlas.width), 1.0f / static_cast<float>(atlas.height)};
  for (uint32_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(block.at(4848 + 4 * i), gi[i]) << "GI byte " << 4 * i;

  // The selection lists record indices in slot order, so {1, 0} swaps the records and exposes any
  // mix-up of slot and record.
  fill_reflection_probe_uniforms(records, {1, 0}, atlas, block, origin);
  const float w = static_cast<float>(atlas.width), h = static_cast<float>(atlas.height);
  EXPECT_EQ(block.at(4912), 2.0f);
  EXPECT_EQ(block.at(4916), 6.0f);
  EXPECT_EQ(block.at(4920), 0.0f);
  const SkyAtlasLayout& sky = sky_atlas_layout();
  for (uint32_t l = 0; l < 7; ++l) {
    // Each level takes 16 bytes. Its left edge is moved in by one texel before being divided by
    // the atlas width.
    EXPECT_FLOAT_EQ(block.at(4928 + 16 * l), static_cast<float>(sky.levels[l].x + 1) / w) << l;
    EXPECT_FLOAT_EQ(block.at(4940 + 16 * l), static_cast<float>(sky.levels[l].size) / h) << l;
  }
  // Slot 0 holds record 1 (turned a quarter about y), slot 1 record 0.
  const uint32_t s0 = 4912 + 128, s1 = s0 + 96;
  // The atlas tile follows the record index, not the slot: record 1 keeps the second tile although
  // it sits in slot 0. Its centre relative to the origin is (-3, 0, 0) - (1, 0, 0) = (-4, 0, 0).
  const float slot0[24] = {0, 0, -1, 0,  // x axis (0, 0, -1); -dot((-4, 0, 0), x) = 0
                           0, 1, 0, 0,   //
                           1, 0, 0, 4,   // z axis (1, 0, 0); -dot((-4, 0, 0), z) = 4
                           1, 1, 1, 1,   // half size; blend 1
                           0, 0, 0, 0.5f,
                           static_cast<float>(ProbeAtlasLayout::kReflectionTileWidth) / w,
                           static_cast<float>(atlas.reflection_y) / h, 0, 0};
  for (uint32_t i = 0; i < 24; ++i) EXPECT_NEAR(block.at(s0 + 4 * i), slot0[i], 1e-6) << "slot 0 byte " << 4 * i;
  // Record 0 shows both clamps: blend -1 is stored as 0 and intensity 3 as 1. The 1 near the end
  // is its box projection flag.
  const float slot1[24] = {1, 0, 0, 0,  // -dot((0, 2, 3), x)
                           0, 1, 0, -2, 0, 0, 1, -3, 2, 3, 4, 0, 0.5f, 0, 0, 1,
                           0, static_cast<float>(atlas.reflection_y) / h, 1, 0};
  for (uint32_t i = 0; i < 24; ++i) EXPECT_NEAR(block.at(s1 + 4 * i), slot1[i], 1e-6) << "slot 1 byte " << 4 * i;
  EXPECT_EQ(block.at(s1 + 96), 0.0f) << "unused slots stay zero";

  // No selection or no atlas: the block stays zero.
  EnvironmentBlock3D empty;
  fill_reflection_probe_uniforms(records, {}, atlas, empty, origin);
  fill_reflection_probe_uniforms(records, {0}, ProbeAtlasLayout{}, empty, origin);
  for (uint32_t at = 4912; at < 5808; at += 4) ASSERT_EQ(empty.at(at), 0.0f) << at;
}

TEST(ProbeBlocks, IntegrationBlocksCarryTheCaptureConstants) {
  SkyEnvironmentBlock sky;
  // Each float holds its own index, so a copied value names its source: a 52 can only come from
  // byte 4 x 52 = 208.
  for (uint32_t i = 0; i < 80; ++i) sky.set(4 * i, static_cast<float>(i));
  ProbeSkyInputs in;
  in.sky_available = true;
  in.sky_energy = 2.5f;
  in.ambient = {0.1f, 0.2f, 0.3f};
  in.sky = &sky;
  ProbeIntegrateUniforms u = build_probe_integrate_uniforms(in, 240.0f, 8.0f, 96, 1024);
  set_integrate_header(u, 1, 7);
  // The far value must equal the 240 passed to the builder, while the near value of 0.05 is not an
  // argument of it.
  const std::array<float, 4> k = capture_depth_params(0.05f, 240.0f);
  const float head[16] = {1.0f, 16.0f / 18.0f, 16.0f, 7.0f, k[0], k[1], k[2], k[3],
                          1.0f, 2.5f, 8.0f, 50.0f, 0.1f, 0.2f, 0.3f, 0.0f};
  for (uint32_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(u.at(4 * i), head[i]) << "byte " << 4 * i;
  EXPECT_EQ(u.at(64), 4.0f) << "rotation rows from sky byte 16";
  EXPECT_EQ(u.at(108), 15.0f);
  EXPECT_EQ(u.at(112), 52.0f) << "level-0 rectangle from sky byte 208";
  const CubeFaceAxes axes = cube_face_axes();
  for (uint32_t f = 0; f < 6; ++f) {
    // The x, y and z axes are three arrays of six 16 byte rows at 128, 224 and 320. Checking a
    // different component in each array catches swapped axes.
    EXPECT_EQ(u.at(128 + 16 * f), axes.x[f][0]);
    EXPECT_EQ(u.at(224 + 16 * f + 4), axes.y[f][1]);
    EXPECT_EQ(u.at(320 + 16 * f + 8), axes.z[f][2]);
  }
  EXPECT_FLOAT_EQ(u.at(416), 1.0f / 96.0f);
  EXPECT_FLOAT_EQ(u.at(420), 1.0f / 1024.0f);
  // The header can be rewritten in place on a block that is already built, so one block can serve
  // several passes.
  set_integrate_header(u, 0, 0);
  EXPECT_FLOAT_EQ(u.at(4), 0.8f);
  EXPECT_EQ(u.at(0), 0.0f);

  ReflectionPrefilterUniforms r = build_reflection_prefilter_uniforms(in, 1536, 256);
  set_prefilter_header(r, 1.0f, 3.0f);
  const float rhead[12] = {1.0f, 3.0f, 256.0f, 0.0f, 1.0f, 2.5f, 0.0f, 0.0f, 0.1f, 0.2f, 0.3f, 0.0f};
  for (uint32_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(r.at(4 * i), rhead[i]) << "byte " << 4 * i;
  // From here on the layout matches the integration block moved down by 16 bytes: rotation 64 to
  // 48, rectangle 112 to 96, axes 128 to 112.
  EXPECT_EQ(r.at(48), 4.0f);
  EXPECT_EQ(r.at(96), 52.0f);
  EXPECT_EQ(r.at(112), axes.x[0][0]);
  EXPECT_EQ(r.at(208 + 4), axes.y[0][1]);
  EXPECT_EQ(r.at(304 + 8), axes.z[0][2]);
  EXPECT_FLOAT_EQ(r.at(400), 1.0f / 1536.0f);
  EXPECT_FLOAT_EQ(r.at(404), 1.0f / 256.0f);
  // Without a sky both say so and keep the ambient light.
  const ProbeIntegrateUniforms none = build_probe_integrate_uniforms(ProbeSkyInputs{}, 200.0f, 1.0f, 0, 0);
  EXPECT_EQ(none.at(32), 0.0f);
  // An atlas size of zero must give a reciprocal of 0, not infinity.
  EXPECT_EQ(none.at(416), 0.0f);
}

}  // namespace
