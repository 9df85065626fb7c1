// The bake cache on the headless device: the whole key of a recorded
// capture (what moves it and what must not), a finished bake exported and
// loaded again on the next attempt without a bake frame, and the lines and
// fallbacks of a stale, foreign or broken cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "../render3d_fixture.h"
#include "renderer/render3d/probes/probe_key_3d.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "renderer/render3d/sky/sky_blocks.h"
#include "renderer/renderer_records.h"
#include "testkit/log_capture.h"

namespace {

using namespace game;

// The whole key of a recorded capture.
class ProbeSceneKeyTest : public testkit3d::HeadlessRender3DTest {
 protected:
  void start() {
    Render3DSetup s = testkit3d::headless_setup(device.get());
    s.read_file = [this](const std::string& path, std::string& out) {
      reads.push_back(path);
      const auto it = files.find(path);
      if (it == files.end()) return false;
      out = it->second;
      return true;
    };
    s.shader_blob_hash = [this](const std::string& name) {
      blob_names.push_back(name);
      return blobs.count(name) != 0 ? blobs[name] : 0;
    };
    r3d.setup(std::move(s));
    gpu::TextureCreateInfo t;
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
    t.width = t.height = 32;
    color = device->create_texture(t);
    MeshVertex3D v[3];
    v[1].position[1] = 1;
    v[2].position[0] = 1;
    const uint32_t idx[3] = {0, 1, 2};
    mesh = static_cast<uint32_t>(r3d.create_mesh_3d(v, 3, idx, 3));
    texture.width = texture.height = 2;
    texture.source = "tex/wall.png";
    files["tex/wall.png"] = "wall v1";
    // The first frame finds the probes; from the second on the bake records.
    key();
  }

  struct Inputs {
    Vec3d camera{0, 0, 3};
    Vec3d mesh_at{};
    float sun_energy = 1.0f;
    float fog_density = 0.0f;
    uint16_t surface = 0;
    bool atmosphere = false;
    // 0 or 1: the draw is recorded straight, with this vertex-colour flag.
    int recorded_colour = -1;
  };

  // A new bake attempt (a frame that finds it, one that records it), then
  // the key over what the second frame recorded.
  uint64_t key() { return key(Inputs()); }
  uint64_t key(const Inputs& in) {
    r3d.probes().force_reevaluation();
    frame(in);
    frame(in);
    r3d.prepare_capture_frame();
    return r3d.probe_bake_scene_key();
  }

  void frame(const Inputs& in) {
    r3d.begin_frame();
    const RenderView3D view(Transform3D::looking_at(in.camera, {}, {0, 1, 0}),
                            Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false, 0.05f, 100.0f);
    EnvironmentSettings env;
    env.fog.density = in.fog_density;
    if (in.atmosphere) env.sky.type = SkyType::Atmosphere;
    FrameLightSet3D lights;
    lights.directional_count = 1;
    lights.directional.direction = {0.3, 1.0, 0.2};
    lights.directional.energy = in.sun_energy;
    EXPECT_TRUE(r3d.begin_scene(view, env, lights, {0, 0, 32, 32}, 0.0));
    ProbeGIRecord3D gi;
    gi.size = {4, 4, 4};
    r3d.submit_probe_gi(gi);
    Transform3D at;
    at.origin = in.mesh_at;
    DrawParams3D params;
    params.albedo_texture = &texture;
    params.surface_shader.id = in.surface;
    if (in.recorded_colour >= 0) {
      const std::array<double, 6>& b = r3d.find_mesh(static_cast<int>(mesh))->bounds;
      r3d.record_probe_capture_draw(0, mesh, at, AABB{{b[0], b[1], b[2]}, {b[3], b[4], b[5]}}, params, UvTransform3D{},
                                    in.recorded_colour == 1);
    } else {
      r3d.draw_mesh(at, mesh, params, UvTransform3D{}, 0);
    }
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, color, 32, 32);
    r3d.finish_scene_pass();
    recorded = r3d.probe_capture().draws.size();
  }

  uint32_t mesh = 0;
  size_t recorded = 0;
  Texture texture;
  std::map<std::string, std::string> files;
  std::map<std::string, uint64_t> blobs;
  std::vector<std::string> reads, blob_names;
};

TEST_F(ProbeSceneKeyTest, WhatChangesTheKeyAndWhatDoesNot) {
  start();
  const uint64_t base = key();
  ASSERT_EQ(recorded, 1u) << "the bake records the opaque draw";
  EXPECT_EQ(key(), base) << "the same frame again";
  Inputs camera;
  camera.camera = {5, 2, -7};
  EXPECT_EQ(key(camera), base) << "a camera move keeps the key";
  Inputs moved;
  moved.mesh_at = {0.5, 0, 0};
  EXPECT_NE(key(moved), base) << "a moved mesh";
  Inputs sun;
  sun.sun_energy = 2.0f;
  EXPECT_NE(key(sun), base) << "a changed light";
  Inputs fog;
  fog.fog_density = 0.1f;
  EXPECT_NE(key(fog), base) << "a changed fog value";
  // A rewritten texture file counts from the next scene load on.
  files["tex/wall.png"] = "wall v2";
  EXPECT_EQ(key(), base) << "the memo keeps the first contents while the scene stays loaded";
  r3d.reset_scene_caches();
  const uint64_t rewritten = key();
  EXPECT_NE(rewritten, base) << "a rewritten texture file";
  // A recompiled built-in shader.
  blobs["mesh3d.frag"] = 99;
  r3d.reset_scene_caches();
  EXPECT_NE(key(), rewritten) << "a recompiled shader";
}

// The same recorded draw with and without vertex colours: two keys.
TEST_F(ProbeSceneKeyTest, TheVertexColourFlagOfACaptureDrawCounts) {
  start();
  Inputs plain;
  plain.recorded_colour = 0;
  Inputs coloured;
  coloured.recorded_colour = 1;
  const uint64_t white = key(plain);
  ASSERT_EQ(recorded, 1u);
  EXPECT_EQ(key(plain), white);
  EXPECT_NE(key(coloured), white);
}

// Under an atmosphere sky the capture takes this frame's aerial perspective
// as it takes the frame's ambient and sun: the atmosphere slot is copied.
TEST_F(ProbeSceneKeyTest, TheCaptureTakesTheFramesAerialPerspective) {
  start();
  Inputs sky;
  sky.atmosphere = true;
  const uint64_t under_sky = key(sky);
  EXPECT_NE(under_sky, key()) << "the sky is a bake input";
  key(sky);
  const auto& frame = r3d.frame_environment().block.f;
  const auto& capture = r3d.probe_capture().frame.block.f;
  const size_t at = kAtmosphereSlotOffset3D / 4, n = AerialPerspectiveBlock::size() / 4;
  const std::vector<float> want(frame.begin() + at, frame.begin() + at + n);
  const std::vector<float> got(capture.begin() + at, capture.begin() + at + n);
  ASSERT_NE(want, std::vector<float>(n, 0.0f)) << "the sky built its aerial block";
  EXPECT_EQ(got, want);
}

TEST_F(ProbeSceneKeyTest, ShaderSetAndProjectShaderSources) {
  start();
  files["shaders/water.frag.hlsl"] = "water v1";
  const uint16_t water = intern_shader_stem("project/water.frag");
  const uint16_t builtin = intern_shader_stem("zz_custom.frag");
  Inputs project;
  project.surface = water;
  reads.clear();
  blob_names.clear();
  r3d.reset_scene_caches();
  const uint64_t first = key(project);
  EXPECT_NE(std::find(reads.begin(), reads.end(), "shaders/water.frag.hlsl"), reads.end());
  // The built-ins in ascending byte order; the project stem is not a blob.
  std::vector<std::string> sorted = probe_bake_shader_list();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(blob_names, sorted);
  EXPECT_EQ(blob_names.front(), "ibl3d_prefilter.frag");
  files["shaders/water.frag.hlsl"] = "water v2";
  r3d.reset_scene_caches();
  EXPECT_NE(key(project), first) << "an edited project shader source";
  Inputs other;
  other.surface = builtin;
  blob_names.clear();
  r3d.reset_scene_caches();
  key(other);
  EXPECT_EQ(blob_names.back(), "zz_custom.frag") << "a non-project stem joins the set in order";
  EXPECT_EQ(blob_names.size(), 11u);
}

}  // namespace
