// The cloud layer on the CPU: its geometry and distance, the drift with the
// wind and gusts, the layer record's clamps, the coverage from noise and
// map (rotation, offsets, remap), the cloud table's rows, the shading of
// one direction and the composite into a panorama.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "renderer/render3d/sky/cloud_layer.h"
#include "renderer/render3d/sky/cloud_noise.h"
#include "renderer/render3d/sky/cloud_test_images.h"

namespace game {
namespace {

// The default air and its tables, baked once for the whole file.
struct Air {
  AtmosphereModel model = build_atmosphere_model(AtmosphereSettings{}, {});
  RgbFloatImage transmittance = bake_transmittance_lut(model);
  RgbFloatImage multiscattering = bake_multiscattering_lut(model, transmittance);
};
const Air& air() {
  static const Air a;
  return a;
}

CloudLayerSettings layer_settings() {
  CloudLayerSettings s;
  s.declared = true;
  return s;
}

CloudLayer3D layer_at(const CloudLayerSettings& s, float view_km = 0.002f, const Vec3d& camera = {}) {
  const CloudLayerGeometry g = cloud_layer_geometry(air().model, view_km, s.altitude);
  return build_cloud_layer(s, g, camera, {0.0, 0.0}, {});
}

CloudMap map_of(const std::vector<uint8_t>& rgba, int w, int h) {
  CloudMap map;
  std::string message;
  const std::string png = cloud_test::png_of(rgba, w, h);
  EXPECT_TRUE(decode_cloud_map(reinterpret_cast<const uint8_t*>(png.data()), png.size(), map, message)) << message;
  return map;
}

const RgbFloatImage& table() {
  static const RgbFloatImage t = bake_cloud_lut(air().model, air().transmittance, air().multiscattering,
                                                cloud_layer_geometry(air().model, 0.002f, 3.0f));
  return t;
}

TEST(CloudLayer, GeometryAndDistance) {
  const CloudLayerGeometry g = cloud_layer_geometry(air().model, 0.002f, 3.0f);
  EXPECT_DOUBLE_EQ(g.view_radius, 6360.0 + 0.002f);
  EXPECT_DOUBLE_EQ(g.layer_radius, 6363.0);
  EXPECT_NEAR(g.radius_term, 6363.0 * 6363.0 - g.view_radius * g.view_radius, 1e-6);
  EXPECT_LT(g.horizon_cos, 0.0f);
  EXPECT_GT(g.horizon_cos, -0.01f);  // 2 m up: the ground horizon is barely below the level
  EXPECT_NEAR(distance_to_cloud_layer(g, 1.0f), 3.0 - 0.002, 1e-4);
  // Lower views travel farther; the slab's far side is never reached.
  EXPECT_GT(distance_to_cloud_layer(g, 0.1f), distance_to_cloud_layer(g, 0.5f));
  EXPECT_GT(distance_to_cloud_layer(g, 0.0f), 150.0f);
  EXPECT_LT(distance_to_cloud_layer(g, 0.0f), 250.0f);
  // Camera and layer clamped to the same altitude: no slab above.
  const CloudLayerGeometry flat = cloud_layer_geometry(air().model, 200.0f, 150.0f);
  EXPECT_LE(flat.radius_term, 0.0);
  EXPECT_EQ(distance_to_cloud_layer(flat, 1.0f), 0.0f);
  CloudLayerSettings s = layer_settings();
  EXPECT_EQ(build_cloud_layer(s, flat, {}, {0, 0}, {}).active, 0);
}

TEST(CloudLayer, DriftFollowsTheWindAndItsGusts) {
  struct Case {
    float strength, speed, amplitude, frequency;
    double time;
    double distance_km;
  };
  const double warped = 0.5 + 0.5 * 2.0 / (2.0 * 3.14159265358979);  // 0.6592 s
  const Case cases[] = {
      {1.0f, 10.0f, 0.0f, 1.0f, 100.0, 1.0},
      {2.0f, 10.0f, 0.0f, 1.0f, 100.0, 2.0},
      {1.0f, 10.0f, 0.5f, 1.0f, 0.5, warped * 0.01},
      {1.0f, 10.0f, 0.5f, 0.0f, 0.5, 0.005},   // no gust without a frequency
      {1.0f, 10.0f, 0.5f, 1.0f, 1.0, 0.01},    // a whole gust period averages out
      {0.0f, 10.0f, 0.0f, 1.0f, 100.0, 0.0},   // no wind
      {1.0f, 0.0f, 0.0f, 1.0f, 100.0, 0.0},    // clouds that do not drift
  };
  for (const Case& c : cases) {
    WindSettings w;
    w.direction_x = 0.6f;
    w.direction_z = -0.8f;
    w.strength = c.strength;
    w.gust_amplitude = c.amplitude;
    w.gust_frequency = c.frequency;
    const std::array<double, 2> d = cloud_drift(w, c.speed, c.time);
    EXPECT_NEAR(d[0], 0.6f * c.distance_km, 1e-6) << c.strength << " " << c.amplitude << " " << c.time;
    EXPECT_NEAR(d[1], -0.8f * c.distance_km, 1e-6);
  }
  EXPECT_NEAR(warped, 0.6592, 1e-4);
}

TEST(CloudLayer, RecordClampsAndOffsets) {
  CloudLayerSettings s = layer_settings();
  s.coverage = 1.5f;
  s.opacity = -1.0f;
  s.density = -3.0f;
  s.thickness = 0.0f;
  s.frequency = 0.0f;
  s.fractal_octaves = 40;
  s.fractal_gain = 2.0f;
  s.steps = 99;
  s.rotation = 90.0f;
  s.tint = {0.5f, 0.25f, 1.0f, 0.3f};
  const ColorConverter3D doubled = [](const Color& c) { return Color{c.r * 2.0f, c.g * 2.0f, c.b * 2.0f, c.a}; };
  const CloudLayerGeometry g = cloud_layer_geometry(air().model, 0.002f, 3.0f);
  CloudLayer3D l = build_cloud_layer(s, g, {1500.0, 2.0, -250.0}, {0.5, 1.0}, doubled);
  EXPECT_EQ(l.active, 1);
  EXPECT_EQ(l.coverage_share, 1.0f);
  EXPECT_EQ(l.opacity, 0.0f);
  EXPECT_EQ(l.density, 0.0f);
  EXPECT_EQ(l.thickness, 0.001f);
  EXPECT_EQ(l.frequency, 0.0001f);
  EXPECT_EQ(l.octaves, 10);
  EXPECT_EQ(l.gain, 1.0f);
  EXPECT_EQ(l.steps, 16);
  EXPECT_EQ(l.rotation_sin, 1.0f);
  EXPECT_EQ(l.rotation_cos, static_cast<float>(std::cos(3.14159265358979323846 / 2.0)));
  EXPECT_NEAR(l.rotation_cos, 6e-17f, 1e-17f);
  EXPECT_EQ(l.tint, (std::array<double, 3>{1.0, 0.5, 1.0}));  // converted, then clamped
  EXPECT_FLOAT_EQ(l.offset_x, 1.5f - 0.5f);
  EXPECT_FLOAT_EQ(l.offset_z, -0.25f - 1.0f);
  // A map neither drifts nor leaves the camera's frame.
  s.texture = "sky/clouds.png";
  l = build_cloud_layer(s, g, {1500.0, 2.0, -250.0}, {0.5, 1.0}, doubled);
  EXPECT_EQ(l.texture_mode, 1);
  EXPECT_FLOAT_EQ(l.offset_x, 1.5f);
  EXPECT_FLOAT_EQ(l.offset_z, -0.25f);
  // Undeclared: never drawn.
  s.declared = false;
  EXPECT_EQ(build_cloud_layer(s, g, {}, {0, 0}, {}).active, 0);
}

TEST(CloudLayer, ProceduralCoverageRotationOffsetsAndRemap) {
  CloudLayerSettings s = layer_settings();
  s.rotation = 90.0f;
  s.coverage = 1.0f;
  CloudLayer3D l = layer_at(s);
  const float freq = l.frequency;
  // Turned by 90 degrees, (1, 0) km samples the noise near (0, frequency).
  EXPECT_NEAR(sample_cloud_coverage(l, nullptr, 1.0f, 0.0f, 3.0f, 0.0f, false),
              cloud_fbm(0.0f, freq, l.octaves, l.gain, 0.0f, false), 1e-6f);
  // Coverage 1 keeps the raw value; the height is not used.
  EXPECT_EQ(l.coverage(nullptr, 1.0f, 0.0f, 3.0f, 0.0f), sample_cloud_coverage(l, nullptr, 1.0f, 0.0f, 9.0f, 0.0f, false));
  // The offsets shift the sampled point.
  s.rotation = 0.0f;
  l = layer_at(s, 0.002f, {2000.0, 0.0, -1000.0});
  EXPECT_NEAR(sample_cloud_coverage(l, nullptr, 0.5f, 0.25f, 3.0f, 0.0f, false),
              cloud_fbm(2.5f * freq, -0.75f * freq, l.octaves, l.gain, 0.0f, false), 1e-6f);
  // The remap: nothing below 1 - coverage, full at the top.
  struct Case {
    float share, raw, expected;
  };
  const Case cases[] = {{0.5f, 0.4f, 0.0f}, {0.5f, 0.75f, 0.5f}, {0.5f, 1.0f, 1.0f}, {0.25f, 0.875f, 0.5f},
                        {1.0f, 0.3f, 0.3f}, {0.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    l.coverage_share = c.share;
    EXPECT_FLOAT_EQ(l.remap(c.raw), c.expected) << c.share << " " << c.raw;
  }
  // Coverage 0: nothing anywhere.
  s.coverage = 0.0f;
  l = layer_at(s);
  for (float x = -20.0f; x < 20.0f; x += 1.3f) EXPECT_EQ(l.coverage(nullptr, x, 0.7f * x, 3.0f, 0.0f), 0.0f);
}

TEST(CloudLayer, MapCoverageByDirectionAndRotation) {
  // 64 x 16: a white disc around the zenith (rows 0-3) and a white column
  // stripe at u = 0.25 (toward +X) near the horizon.
  std::vector<uint8_t> px = cloud_test::zenith_disc_rgba(64, 16, 4);
  for (int y = 8; y < 16; ++y)
    for (int x = 14; x < 18; ++x) px[(static_cast<size_t>(y) * 64 + x) * 4] = 255;
  const CloudMap map = map_of(px, 64, 16);
  CloudLayerSettings s = layer_settings();
  s.texture = "clouds.png";
  s.coverage = 1.0f;
  CloudLayer3D l = layer_at(s, 0.002f, {5000.0, 0.0, 5000.0});
  const float up = l.coverage(&map, 0.0f, 0.0f, 3.0f, 0.0f);
  EXPECT_NEAR(up, 1.0f, 1e-6f);  // the offsets of a map do not apply
  EXPECT_EQ(l.coverage(&map, 10.0f, 0.0f, 3.0f, 0.0f), 1.0f);    // low toward +X: the stripe
  EXPECT_EQ(l.coverage(&map, 0.0f, -10.0f, 3.0f, 0.0f), 0.0f);   // toward -Z: black
  EXPECT_EQ(l.coverage(&map, -10.0f, 0.0f, 3.0f, 0.0f), 0.0f);   // toward -X
  EXPECT_EQ(l.coverage(nullptr, 0.0f, 0.0f, 3.0f, 0.0f), 0.0f);  // no map: nothing
  // Turned by 90 degrees the stripe is seen toward -Z.
  s.rotation = 90.0f;
  l = layer_at(s);
  EXPECT_NEAR(l.coverage(&map, 0.0f, -10.0f, 3.0f, 0.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(l.coverage(&map, 10.0f, 0.0f, 3.0f, 0.0f), 0.0f, 1e-5f);
  // A map wraps around the seam at -Z without a gap (columns 63 and 0).
  std::vector<uint8_t> seam = cloud_test::uniform_rgba(64, 16, 0, 0, 0, 255);
  for (int y = 0; y < 16; ++y) {
    seam[(static_cast<size_t>(y) * 64 + 63) * 4] = 255;
    seam[(static_cast<size_t>(y) * 64) * 4] = 255;
  }
  const CloudMap seam_map = map_of(seam, 64, 16);
  s.rotation = 0.0f;
  l = layer_at(s);
  EXPECT_NEAR(l.coverage(&seam_map, 0.0f, -10.0f, 3.0f, 0.0f), 1.0f, 1e-5f);
}

TEST(CloudLayer, TableRows) {
  const RgbFloatImage& t = table();
  ASSERT_EQ(t.width, 128);
  ASSERT_EQ(t.height, 5);
  const auto at = [&](int x, int y, int ch) { return t.texels[3 * (static_cast<size_t>(y) * 128 + x) + ch]; };
  for (int ch = 0; ch < 3; ++ch) {
    // Looking up, less air lies in front of the layer than toward the horizon.
    EXPECT_GT(at(127, 0, ch), at(0, 0, ch));
    EXPECT_LE(at(127, 0, ch), 1.0f);
    EXPECT_GT(at(127, 0, ch), 0.9f);
    for (int x = 0; x < 128; x += 9) {
      EXPECT_GE(at(x, 1, ch), 0.0f);
      EXPECT_LE(at(x, 1, ch), 1.0f);
    }
    // Sunlight reaches the layer when the sun is up, not when it is deep down.
    EXPECT_GT(at(127, 2, ch), 0.5f);
    EXPECT_EQ(at(0, 2, ch), 0.0f);
    EXPECT_GT(at(127, 3, ch), 0.0f);
    EXPECT_GT(at(127, 4, ch), 0.0f);
  }
  // The sky above is blue; the layer blocks little of it straight up.
  EXPECT_GT(at(127, 3, 2), at(127, 3, 0));
  EXPECT_GT(at(0, 1, 0), at(127, 1, 0));  // toward the horizon most of the haze is in front
}

TEST(CloudLayer, ShadeMissesHitsAndSelfShadows) {
  const Rgb3d sun = {0.3, 0.8, 0.2};
  const Rgb3d E = {3.0, 3.0, 3.0};
  CloudLayerSettings s = layer_settings();
  s.texture = "clouds.png";
  s.coverage = 1.0f;
  const CloudMap full = map_of(cloud_test::uniform_rgba(16, 4, 255, 255, 255, 255), 16, 4);
  CloudLayer3D l = layer_at(s);
  l.map_width = 16;
  // Inactive and below the horizon: no hit, nothing hidden.
  CloudLayer3D off = l;
  off.active = 0;
  EXPECT_FALSE(cloud_shade(off, table(), &full, {0, 1, 0}, sun, E, 0.01f).hit);
  const CloudSample low = cloud_shade(l, table(), &full, {1.0, l.horizon_cos - 0.001, 0.0}, sun, E, 0.01f);
  EXPECT_FALSE(low.hit);
  EXPECT_EQ(low.view_transmittance, (Rgb3d{1.0, 1.0, 1.0}));
  EXPECT_EQ(low.alpha, 0.0f);
  // Straight up into a full cloud: opaque, lit, about 3 km away.
  const CloudSample up = cloud_shade(l, table(), &full, {0, 2, 0}, sun, E, 0.01f);
  EXPECT_TRUE(up.hit);
  EXPECT_NEAR(up.distance, 2.998f, 1e-3f);
  EXPECT_EQ(up.coverage, 1.0f);
  EXPECT_NEAR(up.alpha, 1.0f - std::exp(-4.0f), 1e-4f);
  for (double c : up.radiance) EXPECT_GT(c, 0.0);
  // Coverage 0: a hit that hides nothing.
  CloudLayer3D empty = l;
  empty.coverage_share = 0.0f;
  const CloudSample none = cloud_shade(empty, table(), &full, {0, 1, 0}, sun, E, 0.01f);
  EXPECT_TRUE(none.hit);
  EXPECT_EQ(none.alpha, 0.0f);
  EXPECT_EQ(none.coverage, 0.0f);
  // Without steps the sun path takes the hit's coverage: a lone disc then
  // shades like the uniform sky marched for real.
  const CloudMap disc = map_of(cloud_test::zenith_disc_rgba(64, 16, 1), 64, 16);
  CloudLayer3D marched = l;
  marched.steps = 8;
  CloudLayer3D unmarched = l;
  unmarched.steps = 0;
  const CloudSample uniform_marched = cloud_shade(marched, table(), &full, {0, 1, 0}, sun, E, 0.01f);
  const CloudSample disc_unmarched = cloud_shade(unmarched, table(), &disc, {0, 1, 0}, sun, E, 0.01f);
  const CloudSample disc_marched = cloud_shade(marched, table(), &disc, {0, 1, 0}, sun, E, 0.01f);
  for (size_t ch = 0; ch < 3; ++ch) {
    EXPECT_NEAR(disc_unmarched.radiance[ch], uniform_marched.radiance[ch], 1e-6 * uniform_marched.radiance[ch]);
    // Marched out of the disc, less cloud stands between it and the sun.
    EXPECT_GT(disc_marched.radiance[ch], disc_unmarched.radiance[ch]);
  }
  // A tint scales the light the cloud sends.
  CloudLayer3D red = l;
  red.tint = {1.0, 0.5, 0.0};
  const CloudSample tinted = cloud_shade(red, table(), &full, {0, 1, 0}, sun, E, 0.01f);
  EXPECT_NEAR(tinted.radiance[1], 0.5 * up.radiance[1], 1e-9);
  EXPECT_EQ(tinted.radiance[2], 0.0);
}

TEST(CloudLayer, ProceduralHalfCoverBreaksTheSkyIntoPatches) {
  CloudLayerSettings s = layer_settings();
  s.coverage = 0.5f;
  const CloudLayer3D l = layer_at(s);
  int clear = 0, cloudy = 0;
  for (int i = 0; i < 200; ++i) {
    const double a = i * 0.7, y = 0.3 + 0.7 * (i % 10) / 10.0;
    const CloudSample c = cloud_shade(l, table(), nullptr, {std::cos(a), y, std::sin(a)}, {0, 1, 0}, {1, 1, 1}, 0.002f);
    ASSERT_TRUE(c.hit);
    if (c.alpha > 0.5f) ++cloudy;
    if (c.alpha == 0.0f) ++clear;
  }
  EXPECT_GT(clear, 20);
  EXPECT_GT(cloudy, 20);
}

TEST(CloudLayer, CompositeCoversTheUpperSkyOnly) {
  RgbFloatImage pano;
  pano.width = 64;
  pano.height = 32;
  pano.texels.assign(64 * 32 * 3, 0.0f);
  for (size_t i = 0; i < pano.texels.size(); i += 3) {
    pano.texels[i] = 0.02f;
    pano.texels[i + 1] = 0.04f;
    pano.texels[i + 2] = 0.1f;  // a blue sky, as bright as the air under a unit sun
  }
  const RgbFloatImage before = pano;
  CloudLayerSettings s = layer_settings();
  s.texture = "clouds.png";
  s.coverage = 1.0f;
  s.density = 20.0f;
  const CloudMap full = map_of(cloud_test::uniform_rgba(16, 4, 255, 255, 255, 255), 16, 4);
  CloudLayer3D l = layer_at(s);
  CloudLayer3D off = l;
  off.active = 0;
  composite_clouds_equirect(pano, off, table(), &full, {0, 1, 0}, {1, 1, 1});
  EXPECT_EQ(pano.texels, before.texels);
  composite_clouds_equirect(pano, l, table(), &full, {0.0, 0.9, 0.43}, {1, 1, 1});
  const auto px = [&](const RgbFloatImage& im, int x, int y) {
    const float* p = im.texels.data() + 3 * (static_cast<size_t>(y) * im.width + x);
    return std::array<float, 3>{p[0], p[1], p[2]};
  };
  // Overhead: grey-white, far less blue than the sky it hides.
  const auto top = px(pano, 5, 2);
  EXPECT_LT(top[2] / top[0], 1.5f);
  EXPECT_NE(top, px(before, 5, 2));
  // Below the horizon nothing changes.
  for (int y = 16; y < 32; ++y) EXPECT_EQ(px(pano, 9, y), px(before, 9, y)) << y;
  // An empty panorama is left alone.
  RgbFloatImage nothing;
  composite_clouds_equirect(nothing, l, table(), &full, {0, 1, 0}, {1, 1, 1});
  EXPECT_TRUE(nothing.texels.empty());
}

}  // namespace
}  // namespace game
