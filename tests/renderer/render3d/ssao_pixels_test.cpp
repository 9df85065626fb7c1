// The screen-space occlusion drawn on the headless device and read back:
// a box resting on a floor under ambient light darkens the floor at its
// foot with the occlusion on, leaves open floor as it was, and with a sun
// the contact shadow darkens the box's contact line; light_affect dims an
// omni lamp under the occlusion and ao_channel_affect picks how a material's
// own occlusion joins it. Both shading models. A floor drawn by a project
// surface shader takes the occlusion exactly as the engine's material does.
// The prepass counts alpha-tested draws, a multimesh chunk and its
// instances, and a multimesh drawn by a surface shader with vertex() says
// once that it draws unmoved.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "box_mesh_3d.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

constexpr uint32_t kSize = 128;

struct Frame {
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  std::string stats;
  int grey(int x, int y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4];
    return (int(p[0]) + int(p[1]) + int(p[2])) / 3;
  }
};

class SsaoPixelsTest : public ::testing::TestWithParam<ShadingModel> {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    RenderingConfig config;
    config.render_3d.shading_model = GetParam();
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    // The compiled fixture surface shader (tint_lift.frag.hlsl), read in place.
    renderer->set_project_shader_dir(TAVRIC_SURFACE_SPIRV_DIR);
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    renderer->request_frame_readback(true);
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    testkit3d::add_box(v, idx, {-8, -1, -8}, {8, 0, 8});
    floor = renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                     static_cast<uint32_t>(idx.size()));
    v.clear();
    idx.clear();
    testkit3d::add_box(v, idx, {-1, 0, -1}, {1, 1.5, 1});
    box = renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                   static_cast<uint32_t>(idx.size()));
  }
  void TearDown() override {
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  static RenderView3D camera() {
    return RenderView3D(Transform3D::looking_at({0, 5, 7}, {0, 0.3, 0}, {0, 1, 0}),
                        Mat4d::perspective(50.0, 1.0, 0.1, 100.0), false, 0.1f, 100.0f);
  }
  // The pixel a world point lands on.
  static std::pair<int, int> pixel_of(const Vec3d& p) {
    const RenderView3D view = camera();
    const Vec3d q = view.camera.affine_inverse().xform(p);
    const Vec4d c = view.projection * Vec4d{q.x, q.y, q.z, 1.0};
    return {static_cast<int>((c.x / c.w * 0.5 + 0.5) * kSize), static_cast<int>((0.5 - c.y / c.w * 0.5) * kSize)};
  }
  struct Look {
    float ambient = 0.6f;
    float light_affect = 0.0f;
    float ao_channel_affect = 0.0f;
    bool lamp = false;                    // an omni lamp before the box's front face
    const Texture* occlusion = nullptr;   // the floor's material occlusion
    float roughness = 0.5f;               // the floor's
    bool surface_floor = false;           // the floor drawn by the project surface shader
    bool crowd = false;                   // eight more tiny lamps: the frame clusters its lights
    int row = 0;                          // boxes drawn as one multimesh chunk over the far floor
    bool row_surface = false;             // the row drawn by the project surface shader
    bool box_cut_out = false;             // the box drawn alpha-tested
  };
  Frame draw(bool ao, bool contact, bool sun) { return draw(ao, contact, sun, Look{}); }
  Frame draw(bool ao, bool contact, bool sun, const Look& look) {
    EnvironmentSettings env;
    env.ambient_color = {1, 1, 1, 1};
    env.ambient_energy = look.ambient;
    env.background_color_set = true;
    env.background_color = {0, 0, 0, 1};
    env.ssao.enabled = ao;
    env.ssao.intensity = 1.5f;
    env.ssao.light_affect = look.light_affect;
    env.ssao.ao_channel_affect = look.ao_channel_affect;
    env.contact_shadow.enabled = contact;
    env.contact_shadow.length = 0.6f;
    env.contact_shadow.thickness = 0.5f;
    std::vector<LightRecord3D> lamps;
    if (look.lamp) {
      LightRecord3D l;
      l.position = {0.0, 1.0, 2.5};
      l.range = 4.0f;
      l.energy = 1.5f;
      lamps.push_back(l);
    }
    // Hanging over the far floor, too small to reach it.
    for (int i = 0; look.crowd && i < 8; ++i) {
      LightRecord3D l;
      l.position = {-4.0 + 0.2 * i, 3.0, -5.0};
      l.range = 0.1f;
      lamps.push_back(l);
    }
    FrameLightSet3D lights;
    build_frame_lights(lamps, camera(), lights);
    DrawParams3D floor_params;
    floor_params.occlusion_texture = look.occlusion;
    floor_params.roughness = look.roughness;
    // The fixture surface shader paints the albedo of its first three
    // parameters, dielectric with roughness 1.
    if (look.surface_floor) {
      floor_params.surface_shader.id = intern_shader_stem("project/tint_lift.frag");
      floor_params.surface_shader.params[0] = floor_params.surface_shader.params[1] =
          floor_params.surface_shader.params[2] = 1.0f;
    }
    if (sun) {
      lights.directional_count = 1;
      lights.directional.direction = Vec3d{-0.3, 0.35, -1.0}.normalized();
      lights.directional.basis = Transform3D::looking_at({}, -lights.directional.direction, {0, 1, 0}).basis;
      lights.directional.energy = 0.6f;
    }
    // The row: `look.row` boxes 3 m apart along x, 5 m behind the box.
    std::vector<MultiMeshInstanceData3D> instances(static_cast<size_t>(look.row));
    for (int i = 0; i < look.row; ++i) {
      instances[static_cast<size_t>(i)].rows[0][3] = -3.0f + 3.0f * static_cast<float>(i);
      instances[static_cast<size_t>(i)].rows[2][3] = -5.0f;
    }
    const int set = look.row > 0 ? renderer->create_multimesh_3d(instances.data(), look.row) : 0;
    if (look.row > 0) {
      EXPECT_GT(set, 0);
    }
    MultiMeshDrawArgs3D chunk;
    chunk.multimesh_id = set;
    chunk.count = static_cast<uint32_t>(look.row);
    chunk.origins = AABB{{-3.0, 0.0, -5.0}, {3.0 * (look.row - 1), 0.0, 0.0}};
    chunk.bounds = AABB{{-4.0, 0.0, -6.0}, {3.0 * (look.row - 1) + 2.0, 1.5, 2.0}};
    DrawParams3D row_params;
    if (look.row_surface) row_params.surface_shader.id = intern_shader_stem("project/tint_lift.frag");
    Frame f;
    // Two frames: the pipelines of the first may still be building.
    for (int i = 0; i < 2; ++i) {
      renderer->begin_frame([](Vec2) { return Transform2D{}; });
      EXPECT_TRUE(renderer->frame_active());
      renderer->select_canvas_layer(0);
      renderer->draw_scene_3d(camera(), env, lights);
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), floor_params, UvTransform3D{}, 0);
      DrawParams3D box_params;
      if (look.box_cut_out) box_params.alpha_class = 1;
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(box), box_params, UvTransform3D{}, 0);
      if (set > 0) {
        renderer->draw_multimesh_3d(Transform3D{}, static_cast<uint32_t>(box), row_params, UvTransform3D{}, chunk, 7);
      }
      renderer->end_frame();
    }
    EXPECT_TRUE(renderer->read_back_last_frame(f.pixels, f.w, f.h, f.format));
    f.stats = renderer->inspect_render_stats();
    if (set > 0) renderer->destroy_multimesh_3d(set);
    return f;
  }
  // The mean grey of a 3 x 3 patch around a world point.
  static int patch(const Frame& f, const Vec3d& p) {
    const auto [x, y] = pixel_of(p);
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) sum += f.grey(x + dx, y + dy);
    }
    return sum / 9;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  int floor = 0, box = 0;
};

TEST_P(SsaoPixelsTest, OcclusionDarkensTheFootOfTheBoxAndLeavesOpenFloor) {
  const Frame off = draw(false, false, false);
  const Frame on = draw(true, false, false);
  ASSERT_EQ(on.pixels.size(), off.pixels.size());
  EXPECT_NE(on.stats.find("\"ssao\":{\"enabled\":true,\"active\":true"), std::string::npos) << on.stats;
  // The floor just in front of the box's front face, and beside it.
  const Vec3d foot{0, 0, 1.12}, side{1.12, 0, 0.2}, open{-5, 0, -3}, far_side{5, 0, 3.5};
  EXPECT_LT(patch(on, foot), patch(off, foot) - 8) << "foot " << patch(on, foot) << " vs " << patch(off, foot);
  EXPECT_LT(patch(on, side), patch(off, side) - 8) << "side " << patch(on, side) << " vs " << patch(off, side);
  EXPECT_NEAR(patch(on, open), patch(off, open), 3);
  EXPECT_NEAR(patch(on, far_side), patch(off, far_side), 3);
  // The box's top is open to the sky too.
  EXPECT_NEAR(patch(on, {0, 1.5, 0}), patch(off, {0, 1.5, 0}), 4);
}

TEST_P(SsaoPixelsTest, ContactShadowDarkensTheContactLineUnderTheSun) {
  const Frame off = draw(false, false, true);
  const Frame on = draw(false, true, true);
  EXPECT_NE(on.stats.find("\"contact_shadow\":{\"enabled\":true,\"active\":true"), std::string::npos) << on.stats;
  // The sun stands behind the box (towards -z) and low: the floor at the
  // foot of the front face lies in the box's contact shadow.
  const Vec3d line{0, 0, 1.05}, open{-5, 0, 3};
  EXPECT_LT(patch(on, line), patch(off, line) - 5) << patch(on, line) << " vs " << patch(off, line);
  EXPECT_NEAR(patch(on, open), patch(off, open), 3);
}

TEST_P(SsaoPixelsTest, LightAffectDimsAnOmniLampUnderTheOcclusion) {
  Look look;
  look.ambient = 0.05f;
  look.lamp = true;
  const Frame lamp_only = draw(true, false, false, look);
  look.light_affect = 1.0f;
  const Frame dimmed = draw(true, false, false, look);
  const Vec3d foot{0, 0, 1.12}, lit_open{2.5, 0, 2.5};
  EXPECT_GT(patch(lamp_only, foot), 40) << "the lamp lights the foot of the box";
  EXPECT_LT(patch(dimmed, foot), patch(lamp_only, foot) - 8)
      << "light_affect 1 " << patch(dimmed, foot) << " vs 0 " << patch(lamp_only, foot);
  EXPECT_NEAR(patch(dimmed, lit_open), patch(lamp_only, lit_open), 3) << "no occlusion, no dimming";
}

TEST_P(SsaoPixelsTest, AoChannelAffectTakesTheDarkerTermOrTheProduct) {
  if (GetParam() != ShadingModel::Pbr) GTEST_SKIP() << "a material occlusion texture is a PBR map";
  // The floor's own occlusion: 0.55 everywhere.
  const std::vector<uint8_t> grey(4 * 4 * 4, 140);
  const std::unique_ptr<Texture> occlusion = testkit::upload_rgba8_texture(*device, 4, 4, grey.data());
  const Vec3d foot{0, 0, 1.12}, open{-5, 0, -3};
  struct Case {
    float ao_channel_affect;
    const char* name;
  };
  int at_foot[2] = {0, 0}, at_open[2] = {0, 0};
  for (const Case& c : {Case{0.0f, "the darker of the two"}, Case{1.0f, "their product"}}) {
    Look look;
    look.occlusion = occlusion.get();
    look.ao_channel_affect = c.ao_channel_affect;
    const Frame f = draw(true, false, false, look);
    at_foot[c.ao_channel_affect > 0.5f ? 1 : 0] = patch(f, foot);
    at_open[c.ao_channel_affect > 0.5f ? 1 : 0] = patch(f, open);
  }
  // Where the screen term is 1 both agree; at the foot the product is darker.
  EXPECT_NEAR(at_open[0], at_open[1], 3);
  EXPECT_LT(at_foot[1], at_foot[0] - 3) << "product " << at_foot[1] << " vs darker " << at_foot[0];
  // And without the screen term the material's occlusion alone darkens the floor.
  Look plain;
  const Frame bare = draw(true, false, false, plain);
  EXPECT_LT(at_open[0], patch(bare, open) - 10);
}

TEST_P(SsaoPixelsTest, ASurfaceShadedFloorIsOccludedAsTheEngineMaterialIs) {
  if (GetParam() != ShadingModel::Pbr) GTEST_SKIP() << "surface shaders draw in the PBR model";
  // The floor's own occlusion, for the ao_channel_affect case: 0.55 everywhere.
  const std::vector<uint8_t> grey(4 * 4 * 4, 140);
  const std::unique_ptr<Texture> occlusion = testkit::upload_rgba8_texture(*device, 4, 4, grey.data());
  struct Case {
    const char* name;
    float ambient, light_affect, ao_channel_affect;
    bool lamp, sun, contact, crowd, material_occlusion;
  };
  const Case cases[] = {
      {"ambient only", 0.6f, 0.0f, 0.0f, false, false, false, false, false},
      {"a lamp, light_affect 0", 0.15f, 0.0f, 0.0f, true, false, false, false, false},
      {"a lamp, light_affect 1", 0.15f, 1.0f, 0.0f, true, false, false, false, false},
      {"the sun and its contact shadow, light_affect 0.5", 0.3f, 0.5f, 0.0f, false, true, true, false, false},
      {"the material's occlusion times the screen's", 0.6f, 0.0f, 1.0f, false, false, false, false, true},
      {"clustered lamps, light_affect 1", 0.15f, 1.0f, 0.0f, true, false, false, true, false},
  };
  const Vec3d foot{0, 0, 1.12}, side{1.12, 0, 0.2}, open{-5, 0, -3}, lit_open{2.5, 0, 2.5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Look look;
    look.ambient = c.ambient;
    look.light_affect = c.light_affect;
    look.ao_channel_affect = c.ao_channel_affect;
    look.lamp = c.lamp;
    look.crowd = c.crowd;
    look.occlusion = c.material_occlusion ? occlusion.get() : nullptr;
    // White, dielectric and matte, as the surface shader paints it.
    look.roughness = 1.0f;
    const Frame engine = draw(true, c.contact, c.sun, look);
    look.surface_floor = true;
    const Frame surface = draw(true, c.contact, c.sun, look);
    const Frame unoccluded = draw(false, false, c.sun, look);
    EXPECT_NE(surface.stats.find("\"surface_shader\":{\"drawn\":1"), std::string::npos) << surface.stats;
    if (c.crowd) {
      EXPECT_NE(surface.stats.find("\"path\":\"clustered\""), std::string::npos) << surface.stats;
    }
    // The occlusion is there to see on the surface-shaded floor...
    EXPECT_LT(patch(surface, foot), patch(unoccluded, foot) - 8)
        << "occluded " << patch(surface, foot) << " vs " << patch(unoccluded, foot);
    // ...and it darkens the floor as much as it darkens the engine's.
    for (const Vec3d& p : {foot, side, open, lit_open}) {
      EXPECT_NEAR(patch(surface, p), patch(engine, p), 2) << "at " << p.x << ", " << p.z;
    }
    ASSERT_EQ(surface.pixels.size(), engine.pixels.size());
    int worst = 0;
    for (size_t i = 0; i < engine.pixels.size(); ++i) {
      worst = std::max(worst, std::abs(int(engine.pixels[i]) - int(surface.pixels[i])));
    }
    EXPECT_LE(worst, 3) << "the largest channel difference over the frame";
  }
}

// The "prepass" member of the occlusion's statistics, parsed.
nlohmann::json prepass_stats(const Frame& f) {
  const nlohmann::json stats = nlohmann::json::parse(f.stats, nullptr, false);
  std::function<nlohmann::json(const nlohmann::json&)> find = [&find](const nlohmann::json& j) {
    if (!j.is_object()) return nlohmann::json::object();
    if (j.contains("prepass") && j["prepass"].is_object()) return j["prepass"];
    for (const auto& [key, value] : j.items()) {
      nlohmann::json found = find(value);
      if (!found.empty()) return found;
    }
    return nlohmann::json::object();
  };
  return find(stats);
}

TEST_P(SsaoPixelsTest, ThePrepassCountsAlphaTestedDrawsAMultimeshChunkAndItsInstances) {
  struct Case {
    int row;
    bool box_cut_out;
    int draws, alpha_tested, instanced, instances;
  };
  for (const Case& c : {Case{0, false, 2, 0, 0, 0}, Case{0, true, 2, 1, 0, 0}, Case{3, false, 3, 0, 1, 3},
                        Case{1, true, 3, 1, 1, 1}}) {
    Look look;
    look.row = c.row;
    look.box_cut_out = c.box_cut_out;
    const nlohmann::json p = prepass_stats(draw(true, false, false, look));
    ASSERT_TRUE(p.value("active", false)) << p.dump();
    EXPECT_EQ(p.value("draws", -1), c.draws) << p.dump();
    EXPECT_EQ(p.value("alpha_tested", -1), c.alpha_tested) << p.dump();
    EXPECT_EQ(p.value("instanced", -1), c.instanced) << p.dump();
    EXPECT_EQ(p.value("instances", -1), c.instances) << p.dump();
  }
}

TEST_P(SsaoPixelsTest, AMultimeshWithAVertexHookIsWarnedOnceAHookedMeshIsNot) {
  if (GetParam() != ShadingModel::Pbr) GTEST_SKIP() << "surface shaders draw in the PBR model";
  const std::string code = "\"code\":\"render3d.surface_shader.vertex_unsupported\"";
  testkit::LogCapture log;
  Look look;
  look.surface_floor = true;  // tint_lift.frag's vertex() lifts the floor: no warning
  const Frame lifted = draw(true, false, false, look);
  EXPECT_NE(lifted.stats.find("\"vertex_hook\":{\"shaders\":1,\"drawn\":1"), std::string::npos) << lifted.stats;
  EXPECT_EQ(log.count(code), 0) << ::testing::PrintToString(log.messages());
  look.row = 2;
  look.row_surface = true;
  draw(true, false, false, look);
  draw(true, false, false, look);
  ASSERT_EQ(log.count(code), 1) << ::testing::PrintToString(log.messages());
  for (const std::string& m : log.messages()) {
    if (m.find(code) == std::string::npos) continue;
    const nlohmann::json line = nlohmann::json::parse(m, nullptr, false);
    EXPECT_EQ(line.value("shader", ""), "project/tint_lift.frag") << m;
    EXPECT_EQ(line.value("draw", ""), "instanced") << m;
    EXPECT_NE(line.value("message", "").find("this instanced mesh draws unmoved"), std::string::npos) << m;
  }
}

INSTANTIATE_TEST_SUITE_P(ShadingModels, SsaoPixelsTest, ::testing::Values(ShadingModel::Lambert, ShadingModel::Pbr),
                         [](const auto& info) { return info.param == ShadingModel::Pbr ? "pbr" : "lambert"; });

}  // namespace
}  // namespace game
