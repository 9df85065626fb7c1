// Fog volumes in the volumetric fog: culling by the bounding sphere against
// the fog's range and the view, world volumes first and then nearest
// first, the cap of 32 with its once-only warning, the 112-byte entries and
// the warning for volumes without an environment fog.
#include "renderer/render3d/effects/fog_volumes_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/math/mat4.h"
#include "renderer/render3d/effects/volumetric_fog_3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using nlohmann::json;

// A camera at the origin looking down -z, 90 degrees wide, 1000 m deep.
std::array<Plane, 6> view_planes() {
  std::array<Plane, 6> planes;
  Mat4d::get_frustum_planes(Mat4d::perspective(90.0, 1.0, 0.1, 1000.0), Transform3D{}, planes);
  return planes;
}

FogVolumeRecord3D box_at(const Vec3d& origin, const Vec3d& size = {2, 2, 2}) {
  FogVolumeRecord3D r;
  r.shape = kFogVolumeBox;
  r.transform.origin = origin;
  r.size = size;
  return r;
}

std::vector<json> lines_with(const testkit::LogCapture& log, const std::string& code) {
  std::vector<json> out;
  for (const std::string& m : log.messages()) {
    if (m.find(code) != std::string::npos) out.push_back(json::parse(m));
  }
  return out;
}

// The origin y word (origin relative to the render origin) of entry k.
float entry_origin_y(const VolumetricFogUniforms& b, uint32_t k) {
  return b.at(kFogVolumeArrayOffset + kGpuFogVolumeBytes * k + 100);
}

TEST(FogVolumeGather, FortyBoxesKeepTheNearestThirtyTwoAndWarnOnce) {
  testkit::LogCapture log;
  VolumetricFog3D fog;
  VolumetricFogSettings env;
  env.enabled = true;
  env.length = 500.0f;
  fog.choose_tier(env);
  std::vector<FogVolumeRecord3D> boxes;
  // Farthest first, so the kept order has to come from the sort.
  for (int i = 0; i < 40; ++i) boxes.push_back(box_at({0, 0.1 * i, -10.0 - 4.0 * (39 - i)}));
  for (int frame = 0; frame < 3; ++frame) {
    fog.begin_frame();
    fog.choose_tier(env);
    for (const FogVolumeRecord3D& b : boxes) fog.submit_fog_volume(b);
    VolumetricFogUniforms block;
    fog.gather_volumes({0, 0, 0}, view_planes(), {0, 0, 0}, nullptr, block);
    EXPECT_EQ(fog.volumes_injected(), 32u);
    EXPECT_EQ(fog.volumes_dropped(), 8u);
    EXPECT_EQ(block.at(kFogVolumeCountOffset), 32.0f);
    // Nearest first: the box with y 3.9 is nearest.
    EXPECT_NEAR(entry_origin_y(block, 0), 3.9f, 1e-5);
    EXPECT_NEAR(entry_origin_y(block, 31), 0.8f, 1e-5);
  }
  const std::vector<json> lines = lines_with(log, "render3d.volumetric_fog.volume_limit");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["max"], 32);
  EXPECT_EQ(lines[0]["in_view"], 40);
  EXPECT_EQ(lines[0]["dropped"], 8);
  // "code" first, then exactly these members.
  std::vector<std::string> keys;
  for (const std::string& m : log.messages()) {
    if (m.find("volume_limit") == std::string::npos) continue;
    const nlohmann::ordered_json line = nlohmann::ordered_json::parse(m);
    for (auto it = line.begin(); it != line.end(); ++it) keys.push_back(it.key());
  }
  // The members in the line's own order, not sorted by name.
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "max", "in_view", "dropped", "message", "fix"}));
  EXPECT_EQ(log.count("\"max\":32,\"in_view\":40,\"dropped\":8,"), 1);
  EXPECT_EQ(lines[0]["message"], "more FogVolume nodes reach the view than one frame injects: the farthest are left out");
}

TEST(FogVolumeGather, CullingAndOrderCases) {
  struct Case {
    const char* name;
    std::vector<FogVolumeRecord3D> records;
    float length;
    std::vector<uint32_t> kept;  // submission indices, array order
  };
  FogVolumeRecord3D world;
  world.shape = kFogVolumeWorld;
  world.transform.origin = {0, 0, 5000};  // far behind the camera
  // Half extents summing to 5 m.
  const Vec3d five{4, 3, 3};
  FogVolumeRecord3D stretched = box_at({0, 0, -67.5});
  stretched.transform.basis = Basis(Vec3d{2, 0, 0}, Vec3d{0, 1, 0}, Vec3d{0, 0, 1});  // radius 0.5 (4 + 2 + 2) = 4
  FogVolumeRecord3D ellipsoid = box_at({0, 0, -67.5});
  ellipsoid.shape = kFogVolumeEllipsoid;  // radius 3
  const Case cases[] = {
      {"a world volume far behind comes first", {box_at({0, 0, -5}), world, box_at({0, 0, -3})}, 64.0f, {1, 2, 0}},
      {"equal distances keep their order", {box_at({3, 0, -4}), box_at({-3, 0, -4}), box_at({0, 0, -5})}, 64.0f,
       {0, 1, 2}},
      {"70 m away with 5 m of half extents is out of a 64 m range", {box_at({0, 0, -70}, five)}, 64.0f, {}},
      {"68 m away is kept", {box_at({0, 0, -68}, five)}, 64.0f, {0}},
      {"behind the camera is out of the view", {box_at({0, 0, 10})}, 64.0f, {}},
      {"just behind but reaching into the view", {box_at({0, 0, 0.5}, {4, 4, 4})}, 64.0f, {0}},
      {"scale 2 on x doubles the x share", {stretched, ellipsoid}, 64.0f, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VolumetricFogUniforms block;
    const FogVolumeGather3D g = gather_fog_volumes(c.records, {0, 0, 0}, view_planes(), c.length, {0, 0, 0}, nullptr, block);
    EXPECT_EQ(g.order, c.kept);
    EXPECT_EQ(g.injected, c.kept.size());
    EXPECT_EQ(g.dropped, 0u);
    EXPECT_EQ(block.at(kFogVolumeCountOffset), static_cast<float>(c.kept.size()));
  }
}

TEST(FogVolumeEntry, TheRowsMapTheWorldIntoTheVolume) {
  FogVolumeRecord3D r = box_at({10, 4, -20}, {2, 6, 8});
  // Turned a quarter about y and stretched 2 along its own x.
  r.transform.basis = Basis(Vec3d{0, 0, -2}, Vec3d{0, 1, 0}, Vec3d{1, 0, 0});
  r.density = -0.5f;
  r.albedo = {0.5f, 0.25f, 1.0f, 0.3f};
  r.emission = {1.0f, 0.0f, 0.5f, 0.7f};
  r.height_falloff = 0.2f;
  r.edge_fade = 0.3f;
  const Vec3d origin{8, 1, -15};
  FogVolumeRecord3D relative = r;
  relative.transform.origin = r.transform.origin - origin;
  const auto halve = [](const Color& c) { return Color{c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a}; };
  const GpuFogVolume3D g = make_gpu_fog_volume(relative, halve);
  const auto local = [&g](const Vec3d& p) {
    Vec3d out;
    for (int row = 0; row < 3; ++row) {
      const float* v = &g.v[static_cast<size_t>(4 * row)];
      out[row] = v[0] * p.x + v[1] * p.y + v[2] * p.z + v[3];
    }
    return out;
  };
  // A world point one local unit along each axis, relative to the render origin.
  for (const Vec3d& l : {Vec3d{0, 0, 0}, Vec3d{1, 0, 0}, Vec3d{0, 1, 0}, Vec3d{0.5, -2, 3}}) {
    SCOPED_TRACE(testing::Message() << l.x << "," << l.y << "," << l.z);
    const Vec3d world = r.transform.xform(l);
    const Vec3d got = local(world - origin);
    EXPECT_NEAR(got.x, l.x, 1e-5);
    EXPECT_NEAR(got.y, l.y, 1e-5);
    EXPECT_NEAR(got.z, l.z, 1e-5);
  }
  EXPECT_EQ(g.v[12], 2.0f);
  EXPECT_EQ(g.v[13], 6.0f);
  EXPECT_EQ(g.v[14], 8.0f);
  EXPECT_EQ(g.v[15], 3.0f);
  EXPECT_EQ(g.v[16], 0.25f);  // through the converter
  EXPECT_EQ(g.v[18], 0.5f);
  EXPECT_EQ(g.v[19], -0.5f);
  EXPECT_EQ(g.v[20], 0.5f);
  EXPECT_EQ(g.v[23], 0.2f);
  EXPECT_EQ(g.v[24], 0.3f);
  EXPECT_EQ(g.v[25], 3.0f);  // origin y relative to the render origin
  EXPECT_EQ(g.v[26], 0.0f);
  EXPECT_EQ(g.v[27], 0.0f);
}

TEST(FogVolumeWarnings, TheLinesReadMemberByMemberInTheirOwnOrder) {
  EXPECT_EQ(fog_volumes_unused_line(3),
            "{\"code\":\"render3d.volumetric_fog.volumes_unused\",\"volumes\":3,\"message\":\"the scene has "
            "FogVolume nodes but its environment has no volumetric_fog: they draw nothing\",\"fix\":\"declare "
            "environment.volumetric_fog (\\\"volumetric_fog\\\": {\\\"density\\\": 0} = only the volumes' fog)\"}");
  EXPECT_EQ(fog_volume_limit_line(40, 8),
            "{\"code\":\"render3d.volumetric_fog.volume_limit\",\"max\":32,\"in_view\":40,\"dropped\":8,"
            "\"message\":\"more FogVolume nodes reach the view than one frame injects: the farthest are left out\","
            "\"fix\":\"merge neighbouring volumes into one larger shape, or hide the far ones (visible = false)\"}");
}

TEST(FogVolumeWarnings, VolumesWithoutAnEnvironmentFogAreReportedOnceWithTheirCount) {
  testkit::LogCapture log;
  VolumetricFog3D fog;
  for (int frame = 0; frame < 4; ++frame) {
    fog.begin_frame();
    fog.choose_tier(VolumetricFogSettings{});
    // No 3D frame: nothing to say yet.
    fog.check_volumes_unused(false);
    for (int i = 0; i < 3 + frame; ++i) fog.submit_fog_volume(box_at({0, 0, -5}));
    fog.check_volumes_unused(true);
  }
  const std::vector<json> lines = lines_with(log, "render3d.volumetric_fog.volumes_unused");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["volumes"], 3);
  EXPECT_EQ(lines[0]["fix"],
            "declare environment.volumetric_fog (\"volumetric_fog\": {\"density\": 0} = only the volumes' fog)");
  // With the fog declared the volumes draw: no warning.
  testkit::LogCapture again;
  VolumetricFog3D declared;
  VolumetricFogSettings env;
  env.enabled = true;
  declared.choose_tier(env);
  declared.submit_fog_volume(box_at({0, 0, -5}));
  declared.check_volumes_unused(true);
  EXPECT_EQ(again.count("volumes_unused"), 0);
}

}  // namespace
}  // namespace game
