// The CPU mirror of the lit shaders' probe lookups, on hand-made atlases:
// coverage and its source notes, the coverage blend, the DDGI corner weights
// (trilinear clamp, Chebyshev visibility, the crush of small weights), the
// per-probe report, the reflection boxes' weights, the roughness levels and
// the bilinear half-float reads.
#include "renderer/render3d/probes/probe_sample_3d.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "renderer/device/half_float.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/probes/probe_atlas_3d.h"
#include "renderer/render3d/probes/probe_grid_3d.h"
#include "renderer/render3d/probes/probe_uniforms_3d.h"

namespace {

using namespace game;

void expect_near(const Vec3d& got, const Vec3d& want, double tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

RgbaHalfImage filled_image(int32_t width, int32_t height) {
  RgbaHalfImage image;
  image.width = width;
  image.height = height;
  image.texels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, float_to_half(0.0f));
  return image;
}

void fill_rect(RgbaHalfImage& image, int32_t x0, int32_t y0, int32_t w, int32_t h, const std::array<float, 4>& v) {
  for (int32_t y = y0; y < y0 + h && y < image.height; ++y) {
    for (int32_t x = x0; x < x0 + w && x < image.width; ++x) {
      for (size_t c = 0; c < 4; ++c) {
        image.texels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4 + c] =
            float_to_half(v[c]);
      }
    }
  }
}

// A 3 x 3 x 3 volume, probes at 0, 1 and 2 on every axis, published into a
// snapshot with an atlas whose every irradiance texel is `irradiance` and
// whose distance texels say "nothing nearer than the full reach" (no probe
// is occluded). `reflections` boxes share the atlas.
struct VolumeFixture {
  ProbeGrid3D grid;
  ProbeAtlasLayout atlas;
  ProbeSampleSnapshot snap;
};

VolumeFixture volume(const Vec3d& irradiance, float energy = 1.0f,
                     const std::vector<ReflectionProbeRecord3D>& reflections = {},
                     const std::vector<int32_t>& selection = {}) {
  VolumeFixture f;
  ProbeGIRecord3D record;
  record.transform.origin = {1, 1, 1};
  record.size = {2, 2, 2};
  record.spacing = 1.0f;
  EXPECT_TRUE(ProbeGrid3D::layout(record, f.grid, nullptr));
  f.atlas = layout_probe_atlas(f.grid.total, static_cast<int32_t>(reflections.size()));
  EnvironmentBlock3D block;
  f.grid.fill_uniforms(f.atlas, energy, f.grid.bias_distance(0.3f), f.grid.max_distance(), block, Vec3d{});
  if (!selection.empty()) fill_reflection_probe_uniforms(reflections, selection, f.atlas, block, Vec3d{});
  std::copy_n(block.f.begin() + kProbeGIOffset3D / 4, f.snap.gi.f.size(), f.snap.gi.f.begin());
  std::copy_n(block.f.begin() + kReflectionProbesOffset3D / 4, f.snap.reflections.f.size(),
              f.snap.reflections.f.begin());
  f.snap.probe_atlas = filled_image(static_cast<int32_t>(f.atlas.width), static_cast<int32_t>(f.atlas.height));
  const auto e = [](double v) { return static_cast<float>(v); };
  fill_rect(f.snap.probe_atlas, 0, 0, f.snap.probe_atlas.width, f.atlas.distance_y,
            {e(irradiance.x), e(irradiance.y), e(irradiance.z), 1.0f});
  fill_rect(f.snap.probe_atlas, 0, f.atlas.distance_y, f.snap.probe_atlas.width,
            f.atlas.reflection_count > 0 ? f.atlas.reflection_y - f.atlas.distance_y : f.snap.probe_atlas.height,
            {1.0f, 1.0f, 0.0f, 1.0f});
  if (f.atlas.reflection_count > 0) {
    fill_rect(f.snap.probe_atlas, 0, f.atlas.reflection_y, f.snap.probe_atlas.width,
              f.snap.probe_atlas.height - f.atlas.reflection_y, {0.5f, 0.5f, 0.5f, 1.0f});
  }
  f.snap.ambient = {0.1, 0.2, 0.3};
  f.snap.camera_position = {1, 5, 1};
  return f;
}

ProbeSampleRequest six_normals() { return ProbeSampleRequest{}; }

TEST(ProbeSamplePoint, CoverageFallsOffOverOneSpacingAndNamesItsSource) {
  const VolumeFixture f = volume({0.25, 0.5, 1.0});
  struct Row {
    Vec3d point;
    float coverage;
    const char* source;
    const char* note;
  };
  const char* outside = "outside the ProbeGI volume (more than one spacing beyond its probes)";
  const Row table[] = {
      {{1, 1, 1}, 1.0f, "probes", ""},
      {{2, 1, 1}, 1.0f, "probes", ""},  // on the outermost probe plane
      {{1, 1, 0}, 1.0f, "probes", ""},
      {{2.5, 1, 1}, 0.5f, "blend", "within one spacing outside the volume's probes: lerp(environment, gi, coverage)"},
      {{1, -0.5, 1}, 0.5f, "blend", "within one spacing outside the volume's probes: lerp(environment, gi, coverage)"},
      {{3, 1, 1}, 0.0f, "environment", outside},
      {{1, 1, 7}, 0.0f, "environment", outside},
  };
  for (const Row& row : table) {
    const ProbePointReport r = evaluate_probe_point(f.snap, row.point, six_normals(), {}, {});
    const std::string at = "at (" + std::to_string(row.point.x) + ", " + std::to_string(row.point.y) + ", " +
                           std::to_string(row.point.z) + ")";
    EXPECT_FLOAT_EQ(r.coverage, row.coverage) << at;
    EXPECT_EQ(r.source, row.source) << at;
    EXPECT_EQ(r.note, row.note) << at;
    EXPECT_EQ(r.gi_contributions.empty(), row.coverage == 0.0f) << at;
  }
  // A zero block is no volume at all.
  ProbeSampleSnapshot none = f.snap;
  none.gi = ProbeGIUniforms{};
  const ProbePointReport r = evaluate_probe_point(none, {1, 1, 1}, six_normals(), {}, {});
  EXPECT_EQ(r.coverage, 0.0f);
  EXPECT_EQ(r.source, "environment");
  EXPECT_EQ(r.note, "no ProbeGI volume in the frame (or its bake is not published)");
  expect_near(r.gi, {}, 0.0, "no GI");
  EXPECT_TRUE(r.gi_contributions.empty());
  expect_near(r.result, f.snap.ambient, 1e-12, "the ambient alone");
}

TEST(ProbeSamplePoint, GIBlendsIntoTheEnvironmentByCoverageForEveryNormal) {
  const VolumeFixture f = volume({0.25, 0.5, 1.0}, 2.0f);
  // Inside, the probes alone at the block's energy.
  const ProbePointReport inside = evaluate_probe_point(f.snap, {1.2, 0.7, 1.4}, six_normals(), {}, {});
  expect_near(inside.result, {0.5, 1.0, 2.0}, 1e-5, "inside");
  expect_near(inside.environment, f.snap.ambient, 1e-12, "environment");
  EXPECT_NEAR(inside.luminance, 0.2126 * 0.5 + 0.7152 * 1.0 + 0.0722 * 2.0, 1e-5);
  // A quarter covered: environment + (GI - environment) x 0.25.
  const ProbePointReport quarter = evaluate_probe_point(f.snap, {2.75, 1, 1}, six_normals(), {}, {});
  ASSERT_FLOAT_EQ(quarter.coverage, 0.25f);
  EXPECT_EQ(quarter.source, "blend");
  ASSERT_EQ(quarter.normals.size(), 6u);
  const char* names[6] = {"+x", "-x", "+y", "-y", "+z", "-z"};
  for (size_t i = 0; i < 6; ++i) {
    const ProbeNormalSample& s = quarter.normals[i];
    EXPECT_EQ(s.name, names[i]);
    EXPECT_NEAR(s.direction.length(), 1.0, 1e-12);
    expect_near(s.result, s.environment + (s.gi - s.environment) * 0.25, 1e-12, s.name);
    expect_near(s.gi, {0.5, 1.0, 2.0}, 1e-5, s.name);
  }
}

TEST(ProbeSamplePoint, ARequestedNormalIsNormalisedAndZeroStaysZero) {
  ProbeSampleRequest request;
  request.has_normal = true;
  request.normal = {0, 3, 4};
  std::vector<ProbeNormalSample> n = probe_sample_normals(request);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].name, "normal");
  expect_near(n[0].direction, {0, 0.6, 0.8}, 1e-12, "normalised");
  request.normal = {};
  n = probe_sample_normals(request);
  ASSERT_EQ(n.size(), 1u);
  expect_near(n[0].direction, {}, 0.0, "zero stays zero");
  // Evaluated, a zero normal is still one finite sample.
  const VolumeFixture f = volume({0.25, 0.5, 1.0});
  const ProbePointReport r = evaluate_probe_point(f.snap, {1, 1, 1}, request, {}, {});
  ASSERT_EQ(r.normals.size(), 1u);
  EXPECT_TRUE(std::isfinite(r.result.x) && std::isfinite(r.result.y) && std::isfinite(r.result.z));
}

TEST(ProbeSamplePoint, SixNormalsListEachProbeOnceWithWeightsSummingToOne) {
  const VolumeFixture f = volume({0.25, 0.5, 1.0});
  const ProbePointReport r = evaluate_probe_point(f.snap, {0.3, 1.6, 0.8}, six_normals(), {}, {});
  ASSERT_FALSE(r.gi_contributions.empty());
  EXPECT_LE(r.gi_contributions.size(), 8u);
  std::set<int32_t> seen;
  double sum = 0.0;
  for (size_t i = 0; i < r.gi_contributions.size(); ++i) {
    const ProbeGIContribution& c = r.gi_contributions[i];
    EXPECT_TRUE(seen.insert(c.probe).second) << "probe " << c.probe << " listed twice";
    if (i > 0) {
      EXPECT_LE(c.weight, r.gi_contributions[i - 1].weight) << "largest first";
    }
    // The cell, the index and the position agree.
    EXPECT_EQ(c.probe, c.cell[0] + (c.cell[1] + c.cell[2] * 3) * 3);
    expect_near(c.position, f.grid.probe_position(c.probe), 1e-6, "position");
    EXPECT_FLOAT_EQ(c.visibility, 1.0f);
    expect_near(c.irradiance, {0.25, 0.5, 1.0}, 1e-6, "irradiance");
    sum += c.weight;
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
}

// Lookups that stand in for the atlas: one irradiance, one mean distance.
struct Lookups {
  Vec3d irradiance{1, 1, 1};
  double mean = 100.0;
  ProbeIrradianceLookup irr() const {
    return [v = irradiance](int32_t, const Vec3d&) { return v; };
  }
  ProbeDistanceLookup dist() const {
    return [m = mean](int32_t, const Vec3d&) { return std::array<double, 2>{m, m * m}; };
  }
};

ProbeGrid3D two_by_two() {
  ProbeGrid3D g;
  g.origin = {0, 0, 0};
  g.spacing = {1, 1, 1};
  g.counts[0] = g.counts[1] = g.counts[2] = 2;
  g.total = 8;
  return g;
}

TEST(ProbeSampleDdgi, ATwoProbeAxisKeepsBaseZeroAndClampsAlpha) {
  const ProbeGrid3D g = two_by_two();
  const Lookups l;
  // Below, inside and above the grid on x: the corners stay the same two
  // probe planes; outside, alpha clamps, so the far plane keeps only the
  // trilinear floor of 0.001.
  for (const double x : {-3.0, 0.25, 5.0}) {
    std::array<ProbeGIContribution, 8> corners{};
    ddgi_irradiance(g, 0.0f, {x, 0.5, 0.5}, {0, 1, 0}, {0, 1, 0}, l.irr(), l.dist(), &corners);
    double low = 0.0, high = 0.0;
    for (int i = 0; i < 8; ++i) {
      const ProbeGIContribution& c = corners[static_cast<size_t>(i)];
      EXPECT_EQ(c.cell[0], i & 1) << "base 0 at x = " << x;
      EXPECT_EQ(c.probe, i);
      ((i & 1) != 0 ? high : low) += c.weight;
    }
    EXPECT_GT(low, 0.0) << x;
    EXPECT_GT(high, 0.0) << x;
    if (x < 0.0) {
      EXPECT_LT(high, low * 0.01) << "alpha clamps to 0 below the grid";
    }
    if (x > 1.0) {
      EXPECT_LT(low, high * 0.01) << "alpha clamps to 1 above the grid";
    }
    if (x > 0.0 && x < 1.0) {
      EXPECT_GT(high, low * 0.05) << "inside both planes count";
    }
  }
}

TEST(ProbeSampleDdgi, VisibilityAndTheCrushOfSmallWeights) {
  const ProbeGrid3D g = two_by_two();
  // At the cell's centre every trilinear factor is 0.125; corner 0 (the
  // origin probe) lies exactly behind a normal along (1, 1, 1): wrap 0.2.
  const Vec3d p{0.5, 0.5, 0.5};
  const Vec3d n = Vec3d{1, 1, 1}.normalized();
  std::array<ProbeGIContribution, 8> corners{};
  Lookups seen;  // every probe sees farther than the point
  ddgi_irradiance(g, 0.0f, p, n, n, seen.irr(), seen.dist(), &corners);
  EXPECT_FLOAT_EQ(corners[0].visibility, 1.0f) << "nearer than the mean distance";
  EXPECT_NEAR(corners[0].weight, 0.2 * 0.125, 1e-7) << "0.2 is not crushed";
  Lookups hidden;
  hidden.mean = 0.0;  // zero variance: Chebyshev gives 0, floored to 0.05
  ddgi_irradiance(g, 0.0f, p, n, n, hidden.irr(), hidden.dist(), &corners);
  for (const ProbeGIContribution& c : corners) EXPECT_FLOAT_EQ(c.visibility, 0.05f) << c.probe;
  EXPECT_NEAR(corners[0].weight, std::pow(0.01, 3) / 0.04 * 0.125, 1e-12) << "0.2 x 0.05 crushed";
  // Partly hidden: a finite variance gives a visibility in (0.05, 1).
  const ProbeDistanceLookup partial = [](int32_t, const Vec3d&) { return std::array<double, 2>{0.5, 0.5}; };
  ddgi_irradiance(g, 0.0f, p, n, n, seen.irr(), partial, &corners);
  EXPECT_GT(corners[0].visibility, 0.05f);
  EXPECT_LT(corners[0].visibility, 1.0f);
  // Irradiance comes back as the square of the weighted square roots.
  const Vec3d e = ddgi_irradiance(g, 0.0f, p, n, n, Lookups{{0.36, 0.0, 4.0}}.irr(), seen.dist(), nullptr);
  expect_near(e, {0.36, 0.0, 4.0}, 1e-6, "one irradiance everywhere");
  // Negative irradiance counts as none.
  const Vec3d clamped = ddgi_irradiance(g, 0.0f, p, n, n, Lookups{{-1, -1, -1}}.irr(), seen.dist(), nullptr);
  expect_near(clamped, {}, 0.0, "negative");
}

TEST(ProbeSampleDdgi, TileUvFollowsTheAtlasColumnsAndRows) {
  ProbeGIUniforms b;
  b.set4(48, 4.0f, 30.0f, 1.0f / 72.0f, 1.0f / 84.0f);  // 4 columns, distance row 30
  // Probe 5: row 1, column 1. The +z direction maps to the tile's centre.
  std::array<float, 2> uv = probe_tile_uv(b, 5, {0, 0, 1}, 10.0f, 8.0f, 0.0f);
  EXPECT_NEAR(uv[0] * 72.0f, 10.0f + 1.0f + 4.0f, 1e-4);
  EXPECT_NEAR(uv[1] * 84.0f, 10.0f + 1.0f + 4.0f, 1e-4);
  uv = probe_tile_uv(b, 5, {0, 0, 1}, 18.0f, 16.0f, 30.0f);
  EXPECT_NEAR(uv[0] * 72.0f, 18.0f + 1.0f + 8.0f, 1e-4);
  EXPECT_NEAR(uv[1] * 84.0f, 18.0f + 30.0f + 1.0f + 8.0f, 1e-4);
  const std::array<float, 2> o = octahedral_uv({0, 0, 0});
  EXPECT_EQ(o[0], 0.5f);
  EXPECT_EQ(o[1], 0.5f);
}

TEST(ProbeSampleImages, BilinearReadsClampAtTheEdgesAndRefuseABadImage) {
  RgbaHalfImage image = filled_image(2, 1);
  fill_rect(image, 0, 0, 1, 1, {0.0f, 1.0f, 2.0f, 1.0f});
  fill_rect(image, 1, 0, 1, 1, {1.0f, 3.0f, 2.0f, 1.0f});
  struct Row {
    float u, v, red;
  };
  for (const Row& row : {Row{0.25f, 0.5f, 0.0f}, Row{0.5f, 0.5f, 0.5f}, Row{0.75f, 0.5f, 1.0f}, Row{-4.0f, 9.0f, 0.0f},
                         Row{7.0f, -2.0f, 1.0f}}) {
    EXPECT_NEAR(sample_rgba_half(image, row.u, row.v)[0], row.red, 1e-6) << row.u;
  }
  EXPECT_NEAR(sample_rgba_half(image, 0.5f, 0.5f)[1], 2.0f, 1e-6);
  // A wrong size, an empty image or a coordinate that is not finite: zero.
  RgbaHalfImage short_image = image;
  short_image.texels.pop_back();
  RgbaHalfImage wide = image;
  wide.width = 3;
  for (const RgbaHalfImage* bad : {&short_image, &wide}) {
    const std::array<float, 4> t = sample_rgba_half(*bad, 0.5f, 0.5f);
    EXPECT_EQ(t, (std::array<float, 4>{}));
  }
  EXPECT_EQ(sample_rgba_half(RgbaHalfImage{}, 0.5f, 0.5f), (std::array<float, 4>{}));
  EXPECT_EQ(sample_rgba_half(image, std::nanf(""), 0.5f), (std::array<float, 4>{}));
  EXPECT_EQ(sample_rgba_half(image, 0.5f, INFINITY), (std::array<float, 4>{}));
  // A lookup into a wrongly sized probe atlas reads zero GI, not past its end.
  VolumeFixture f = volume({0.25, 0.5, 1.0});
  f.snap.probe_atlas.height += 1;
  const ProbePointReport r = evaluate_probe_point(f.snap, {1, 1, 1}, six_normals(), {}, {});
  expect_near(r.gi, {}, 0.0, "no atlas, no GI");
  expect_near(r.result, f.snap.ambient, 1e-12, "the environment alone");
}

// The sky atlas with each level's tile (border included) one value.
RgbaHalfImage level_atlas() {
  const SkyAtlasLayout& layout = sky_atlas_layout();
  RgbaHalfImage image = filled_image(layout.width, layout.height);
  for (int32_t l = 0; l < 7; ++l) {
    const SkyAtlasLevel& t = layout.levels[static_cast<size_t>(l)];
    const float v = static_cast<float>(l + 1);
    fill_rect(image, t.x, t.y, t.size + 2, t.size + 2, {v, v, v, 1.0f});
  }
  return image;
}

TEST(ProbeSampleSky, RoughnessPicksAndMixesThePrefilteredLevels) {
  const SkyEnvironmentBlock sky = build_sky_environment_block(true, 1.0f, Basis{}, SkySH9{});
  const RgbaHalfImage atlas = level_atlas();
  struct Row {
    float roughness;
    double value;  // level l reads l + 1
  };
  for (const Row& row : {Row{0.0f, 1.0}, Row{0.5f, 4.0}, Row{0.75f, 5.5}, Row{1.0f, 7.0}}) {
    for (const Vec3d& d : {Vec3d{0, 1, 0}, Vec3d{0.3, -0.2, -0.9}}) {
      const Vec3d r = sky_block_radiance(sky, atlas, d, row.roughness);
      EXPECT_NEAR(r.x, row.value, 1e-5) << "roughness " << row.roughness;
    }
  }
}

TEST(ProbeSampleSky, SH9IrradianceTurnsWithTheSkyAndStaysNonNegative) {
  SkySH9 sh;
  sh.c[0] = {0.5, 0.5, 0.5};
  sh.c[1] = {1.0, 0.0, -1.0};  // the y term
  expect_near(sky_sh9_irradiance(sh, {0, 1, 0}), {1.5, 0.5, 0.0}, 1e-12, "up, blue clamped");
  expect_near(sky_sh9_irradiance(sh, {0, -1, 0}), {0.0, 0.5, 1.5}, 1e-12, "down");
  // The block's rows turn a world direction into the sky's frame: with the
  // sky turned 90 degrees about z, world +x reads the sky's +y.
  const Basis turn = Basis::from_euler_yxz({0, 0, 3.14159265358979 / 2});
  const SkyEnvironmentBlock block = build_sky_environment_block(true, 1.0f, turn, sh);
  const Vec3d along = turn.column(1);
  EXPECT_NEAR(std::fabs(along.x), 1.0, 1e-9) << "the sky's +y is world x";
  expect_near(sky_block_irradiance(block, along), {1.5, 0.5, 0.0}, 1e-5, "turned");
}

TEST(ProbeSampleReflections, BoxesTakeWeightInOrderUntilItReachesOne) {
  // Three boxes around the point, in record order; the first fades fully in.
  std::vector<ReflectionProbeRecord3D> boxes(3);
  boxes[0].transform.origin = {1, 1, 1};
  boxes[0].size = {10, 10, 10};
  boxes[0].blend_distance = 0.0f;
  boxes[0].intensity = 0.5f;
  boxes[1] = boxes[0];
  boxes[2] = boxes[0];
  VolumeFixture f = volume({0.25, 0.5, 1.0}, 1.0f, boxes, {0, 1, 2});
  ProbeSampleRequest rough;
  rough.has_roughness = true;
  rough.roughness = 0.5f;
  f.snap.pbr = true;
  ProbePointReport r = evaluate_probe_point(f.snap, {1, 1, 1}, rough, {0, 1, 2}, boxes);
  ASSERT_EQ(r.reflections.size(), 1u) << "the first box takes all the weight; the rest are not listed";
  EXPECT_FLOAT_EQ(r.reflection_weight, 1.0f);
  EXPECT_EQ(r.reflections[0].record, 0);
  EXPECT_FLOAT_EQ(r.reflections[0].fade, 1.0f);
  EXPECT_FLOAT_EQ(r.reflections[0].weight, 1.0f);
  expect_near(r.reflections[0].size, {10, 10, 10}, 0.0, "size from the record");
  // The tile reads 0.5 at every level, times the intensity; the specular is
  // the horizon-faded box radiance alone.
  expect_near(r.reflections[0].radiance, {0.25, 0.25, 0.25}, 1e-5, "radiance");
  EXPECT_TRUE(r.specular_evaluated);
  for (const ProbeNormalSample& s : r.normals) {
    const Vec3d dir =
        rough_reflection_direction(s.direction, (f.snap.camera_position - Vec3d{1, 1, 1}).normalized(), 0.5f);
    const double h = specular_horizon(dir, s.direction);
    expect_near(s.specular, Vec3d{0.25, 0.25, 0.25} * h, 1e-5, s.name);
  }

  // A first box the point sits near the edge of fades to a quarter; the
  // second (no blend) takes the rest, the third, faded lower than what is
  // already taken, gets nothing.
  boxes[0].size = {2.5, 10, 10};
  boxes[0].blend_distance = 0.5f;
  boxes[2].size = {2.5, 10, 10};
  boxes[2].blend_distance = 0.5f;
  std::swap(boxes[1], boxes[2]);
  f = volume({0.25, 0.5, 1.0}, 1.0f, boxes, {0, 1, 2});
  const ReflectionRadiance w = reflection_probes_radiance(f.snap.reflections, nullptr, {2, 1, 1}, {0, 1, 0}, 0.0f);
  ASSERT_EQ(w.slots.size(), 3u);
  EXPECT_NEAR(w.slots[0].fade, 0.25f, 1e-5);
  EXPECT_NEAR(w.slots[0].weight, 0.25f, 1e-5);
  EXPECT_NEAR(w.slots[1].fade, 0.25f, 1e-5);
  EXPECT_EQ(w.slots[1].weight, 0.0f) << "a fade no higher than the weight taken adds nothing but is listed";
  EXPECT_NEAR(w.slots[2].weight, 0.75f, 1e-5);
  EXPECT_NEAR(w.total, 1.0f, 1e-5);
  expect_near(w.sum, {}, 0.0, "no atlas, no radiance");
  // A point outside every box: nothing.
  EXPECT_TRUE(reflection_probes_radiance(f.snap.reflections, nullptr, {40, 1, 1}, {0, 1, 0}, 0.0f).slots.empty());
}

TEST(ProbeSampleReflections, FadeProjectionAndDirectionHelpers) {
  struct FadeRow {
    Vec3d l;
    float blend, want;
  };
  const Vec3d h{1, 2, 3};
  for (const FadeRow& row :
       {FadeRow{{0, 0, 0}, 0.0f, 1.0f}, FadeRow{{1.5, 0, 0}, 0.0f, 0.0f}, FadeRow{{0.75, 0, 0}, 0.5f, 0.25f},
        FadeRow{{1.0, 0, 0}, 0.5f, 0.0f}, FadeRow{{0.5, 0, 0}, 0.5f, 1.0f}, FadeRow{{0, 0, 0}, 5.0f, 1.0f},
        FadeRow{{0.5, 0, 0}, 5.0f, 0.25f}}) {
    EXPECT_NEAR(reflection_box_fade(row.l, h, row.blend), row.want, 1e-6) << row.l.x << " blend " << row.blend;
  }
  // From the centre straight up to the lid of a box 4 high, less the capture offset.
  expect_near(box_project_direction({0, 0, 0}, {0, 5, 0}, h, {0, 0.5, 0}), {0, 1.5, 0}, 1e-12, "up");
  expect_near(box_project_direction({0.5, 0, 0}, {1, 1, 0}, h, {}), {1, 0.5, 0}, 1e-12, "the nearer wall");
  // A mirror at roughness 0, the normal itself at 1.
  const Vec3d n{0, 1, 0}, v = Vec3d{1, 1, 0}.normalized();
  expect_near(rough_reflection_direction(n, v, 0.0f), Vec3d{-1, 1, 0}.normalized(), 1e-12, "mirror");
  expect_near(rough_reflection_direction(n, v, 1.0f), n, 1e-12, "rough");
  EXPECT_FLOAT_EQ(specular_horizon({0, 1, 0}, n), 1.0f);
  EXPECT_FLOAT_EQ(specular_horizon({1, 0, 0}, n), 1.0f);
  EXPECT_FLOAT_EQ(specular_horizon(Vec3d{1, -1, 0}.normalized(), n),
                  static_cast<float>(std::pow(1 - std::sqrt(0.5), 2)));
}

TEST(ProbeSampleReflections, TheBoxesAreThoseTheCameraChoseNotThePoints) {
  // Nine boxes in a row; the camera stands among the first eight, the point
  // inside the ninth, which the frame did not choose.
  std::vector<ReflectionProbeRecord3D> boxes(9);
  for (size_t i = 0; i < boxes.size(); ++i) {
    boxes[i].transform.origin = {static_cast<double>(i) * 10.0, 0, 0};
    boxes[i].size = {4, 4, 4};
    boxes[i].blend_distance = 0.0f;
  }
  for (const double camera_x : {0.0, 80.0}) {
    ProbeSampleSnapshot snap;
    snap.pbr = true;
    snap.camera_position = {camera_x, 1, 0};
    const std::vector<int32_t> chosen = select_reflection_probes(boxes, snap.camera_position);
    EnvironmentBlock3D block;
    fill_reflection_probe_uniforms(boxes, chosen, layout_probe_atlas(0, 9), block, Vec3d{});
    std::copy_n(block.f.begin() + kReflectionProbesOffset3D / 4, snap.reflections.f.size(), snap.reflections.f.begin());
    ProbeSampleRequest request;
    request.points = {{80, 0, 0}};
    ProbeSampleReport report;
    evaluate_probe_points(snap, request, boxes, report);
    ASSERT_EQ(report.points.size(), 1u);
    const ProbePointReport& p = report.points[0];
    if (camera_x == 0.0) {
      EXPECT_TRUE(p.reflections.empty()) << "the ninth box is not among the camera's eight";
      EXPECT_EQ(p.reflection_weight, 0.0f);
    } else {
      ASSERT_EQ(p.reflections.size(), 1u);
      EXPECT_EQ(p.reflections[0].record, 8) << "the slot maps back to its record";
      expect_near(p.reflections[0].origin, {80, 0, 0}, 0.0, "origin");
      EXPECT_FLOAT_EQ(p.reflection_weight, 1.0f);
    }
  }
}

}  // namespace
