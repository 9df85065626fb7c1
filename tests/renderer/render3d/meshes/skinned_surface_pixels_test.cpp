// Skinned meshes and project surface shaders through the renderer on the
// headless device, read back: a two-bone column bent at 90 degrees in the
// colour and shadow passes and in its motion under TAA, and a compiled HLSL
// surface shader that colours a box and lifts it in the colour and shadow
// passes alike, with its missing-shader and missing-variant paths.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/meshes/joint_palette_3d.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "../box_mesh_3d.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSize = 96;

using testkit3d::add_box;
using testkit3d::Rgb;

// Joint 1 of the column: identity, or a quarter turn about z around (0, 1, 0)
// that lays the upper half along +x. 3 x 4 rows.
std::vector<float> column_pose(bool bent) {
  // Two identity joints of 12 floats each. Joint 0 stays like this in both poses, so the lower
  // half serves as a fixed reference.
  std::vector<float> p = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  if (bent) {
    // (x, y) -> (y - 1, 1 - x)
    const float turned[12] = {0, 1, 0, -1, -1, 0, 0, 1, 0, 0, 1, 0};
    // Overwrites joint 1 alone, from float 12. The joint at (0, 1) maps to itself and the tip (0,
    // 2) to (1, 1), so the bent upper half fills x 0 to 1 and y 0.75 to 1.25.
    std::copy(turned, turned + 12, p.begin() + 12);
  }
  return p;
}

// Runs the whole renderer on a headless device and checks world points in the picture. init() sets
// the renderer up, frame() draws and reads one frame back, and at_world() looks up the colour
// where a point was projected by that frame's camera.
class SkinnedSurfacePixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    // A machine without a suitable device skips the test instead of failing it. TearDown still
    // runs then, which is why it checks for a null renderer.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    // The renderer works on a raw pointer to the device, so it is shut down and destroyed before
    // the device goes.
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  void init(ShadingModel model, const std::string& project_shaders = {}) {
    RenderingConfig config;
    config.render_3d.shading_model = model;
    config.render_3d.shadow_size = 1024;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    // With no directory given the project shader path is left unset, as the tests without surface
    // shaders do.
    if (!project_shaders.empty()) renderer->set_project_shader_dir(project_shaders);
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    // Asked for once here, because frame() reads back every frame it draws.
    renderer->request_frame_readback(true);
  }
  int mesh(const std::vector<std::pair<Vec3d, Vec3d>>& boxes) {
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    // The boxes are appended to the same two arrays and become one mesh with one id.
    for (const auto& [lo, hi] : boxes) add_box(v, idx, lo, hi);
    return renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                    static_cast<int>(idx.size()));
  }
  // A column 0.5 wide and 2 high on the floor, split at y 1 into two bones.
  int column() {
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    add_box(v, idx, {-0.25, 0, -0.25}, {0.25, 1, 0.25});
    add_box(v, idx, {-0.25, 1, -0.25}, {0.25, 2, 0.25});
    std::vector<SkinInfluence3D> skin(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      // A box has 24 vertices, four for each of its six faces, so index 24 is the first vertex of
      // the upper box. The two boxes share no vertices, so the bend does not stretch the lower
      // one.
      skin[i].joints[0] = i >= 24 ? 1 : 0;
      skin[i].weights[0] = 1.0f;
    }
    return renderer->create_skinned_mesh_3d(v.data(), skin.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                            static_cast<int>(idx.size()));
  }
  static RenderView3D camera_at(const Vec3d& eye, const Vec3d& target) {
    // The aspect of 1 fits the square target; pixel_of uses the same projection again to find its
    // pixels.
    return RenderView3D(Transform3D::looking_at(eye, target), Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false,
                        0.05f, 100.0f);
  }
  static EnvironmentSettings dim() {
    EnvironmentSettings e;
    e.ambient_color = {1, 1, 1, 1};
    // Weak ambient light keeps shaded surfaces dark, so the comparisons between shade and open
    // floor have a clear gap. The black background adds nothing to a sum.
    e.ambient_energy = 0.15f;
    e.background_color_set = true;
    e.background_color = {0, 0, 0, 1};
    return e;
  }
  // along is the way the light travels and may have any length but zero, as it is normalized here.
  // With (-1, -1, 0) a point at height 1 throws its shadow 1 to the left.
  static FrameLightSet3D sun(const Vec3d& along) {
    FrameLightSet3D l;
    l.directional_count = 1;
    l.directional.basis = Basis::looking_at(along.normalized());
    l.directional.direction = -along.normalized();
    l.directional.shadow = 1;
    l.directional.shadow_blur = 0.5f;
    return l;
  }
  void frame(const RenderView3D& cam, const FrameLightSet3D& lights, const std::function<void()>& draws) {
    // Kept for pixel_of, so world points are looked up with the camera of the frame last read
    // back.
    camera = cam;
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(cam, dim(), lights);
    // The mesh draws have to come after the scene is opened and before the frame ends. They run
    // inside this call, so the callback may refer to the caller's locals.
    draws();
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Projects a world point to a pixel of the last frame. Clip x from -1 to 1 maps to 0 to 96 and y
  // is flipped, since rows count downwards; the centre lands on pixel 48. Points outside the view
  // are clamped to the edge.
  void pixel_of(const Vec3d& p, int& x, int& y) const {
    const Mat4d vp = make_view_projection(camera.projection, camera.camera.affine_inverse());
    const Vec4d c = vp * Vec4d{p.x, p.y, p.z, 1.0};
    x = static_cast<int>(std::clamp((c.x / c.w * 0.5 + 0.5) * w, 0.0, w - 1.0));
    y = static_cast<int>(std::clamp((0.5 - c.y / c.w * 0.5) * h, 0.0, h - 1.0));
  }
  // Gives the colour that is visible at the pixel, whatever surface it belongs to. The tests
  // therefore pick points on faces turned towards the camera, such as z 0.25 on the column's
  // front.
  Rgb at_world(const Vec3d& p) const {
    int x = 0, y = 0;
    pixel_of(p, x, y);
    const uint8_t* px = &pixels[(static_cast<uint32_t>(y) * w + static_cast<uint32_t>(x)) * 4];
    // The readback keeps the target's own byte order, so blue and red are swapped back for the
    // BGRA formats.
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{px[2], px[1], px[0]} : Rgb{px[0], px[1], px[2]};
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  RenderView3D camera;
};

TEST_F(SkinnedSurfacePixelsTest, TwoBoneColumnBendsInColourAndShadow) {
  init(ShadingModel::Lambert);
  const int floor = mesh({{{-6, -0.1, -6}, {6, 0, 6}}});
  const int arm = column();
  ASSERT_GT(arm, 0);
  const RenderView3D cam = camera_at({0.3, 2.5, 5}, {0.3, 0.8, 0});
  // The light leans slightly to the left, so the upright column's shadow falls on the negative x
  // side, away from the floor point tested below.
  const FrameLightSet3D light = sun({-0.2, -1, 0});
  for (bool bent : {false, true}) {
    const std::vector<float> pose = column_pose(bent);
    JointPalette3D palette;
    palette.matrices = pose.data();
    palette.joint_count = 2;
    // Minimum corner, then size: x -0.3 to 1.3, y -0.1 to 2.1 and z -0.3 to 0.3. One box for both
    // poses keeps the bounds out of what is being compared.
    const double bounds[6] = {-0.3, -0.1, -0.3, 1.6, 2.2, 0.6};  // covers both poses
    std::copy(bounds, bounds + 6, palette.bounds);
    DrawParams3D red;
    red.albedo_color = {1.0f, 0.1f, 0.1f, 1.0f};
    frame(cam, light, [&] {
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), DrawParams3D{}, UvTransform3D{}, 0);
      renderer->draw_skinned_mesh_3d(Transform3D{}, static_cast<uint32_t>(arm), red, UvTransform3D{}, palette, 256);
    });
    // The bent arm ends at y 1.25, so nothing of the column is left at 1.75 in that pose.
    const Rgb upright = at_world({0, 1.75, 0.25});   // the straight upper half's front
    // The straight column ends at x 0.25, so x 0.8 is covered in the bent pose alone.
    const Rgb laid = at_world({0.8, 1.0, 0.25});     // where the bent upper half lies
    const Rgb lower = at_world({0, 0.5, 0.25});
    // Traced back against the light, this point reaches x 0.85 at height 1, which is inside the
    // laid arm. With the column upright the same ray meets nothing.
    const Rgb shade = at_world({0.65, 0, 0.0});      // under the laid arm, beside the column's own shadow
    const Rgb open_floor = at_world({2.0, 0, 0.0});
    // The minimum of 40 rules out dark pixels, where a ratio says little, and the factor of 2
    // rules out the grey floor.
    const auto is_red = [](const Rgb& c) { return c.r > 40 && c.r > 2 * std::max(c.g, c.b); };
    EXPECT_TRUE(is_red(lower)) << "the lower bone never moves " << lower;
    if (bent) {
      EXPECT_FALSE(is_red(upright)) << "nothing stands up any more " << upright;
      EXPECT_TRUE(is_red(laid)) << laid;
      EXPECT_LT(shade.sum() * 2, open_floor.sum()) << "the laid arm shades the floor " << shade << " " << open_floor;
    } else {
      EXPECT_TRUE(is_red(upright)) << upright;
      EXPECT_FALSE(is_red(laid)) << laid;
      // Nine tenths of the open floor's brightness is enough, which leaves room for small
      // differences across the floor.
      EXPECT_GE(shade.sum() * 10, open_floor.sum() * 9) << "an upright column leaves it lit " << shade;
    }
  }
  const std::string stats = renderer->inspect_render_stats();
  // The statistics describe the last frame, so two frames still give one draw, one caster and one
  // palette.
  EXPECT_NE(stats.find("\"skin\":{\"draws\":1,\"casters\":1,\"palettes\":1}"), std::string::npos) << stats;
}

TEST_F(SkinnedSurfacePixelsTest, TaaMotionFollowsTheBend) {
  init(ShadingModel::Lambert);
  renderer->set_anti_aliasing({1, true, 0});
  const int arm = column();
  ASSERT_GT(arm, 0);
  const RenderView3D cam = camera_at({0.3, 1.2, 5}, {0.3, 1.2, 0});
  const auto pose_frame = [&](bool bent) {
    const std::vector<float> pose = column_pose(bent);
    JointPalette3D palette;
    palette.matrices = pose.data();
    palette.joint_count = 2;
    const double bounds[6] = {-0.3, -0.1, -0.3, 1.6, 2.2, 0.6};
    std::copy(bounds, bounds + 6, palette.bounds);
    frame(cam, FrameLightSet3D{}, [&] {
      renderer->draw_skinned_mesh_3d(Transform3D{}, static_cast<uint32_t>(arm), DrawParams3D{}, UvTransform3D{},
                                     palette, 256);
    });
  };
  // The first frame has no earlier pose to compare with. The second repeats the pose, so a still
  // arm should read as zero motion.
  pose_frame(true);
  pose_frame(true);
  int lx = 0, ly = 0, bx = 0, by = 0;
  // Needs a frame drawn before it, as the projection comes from the stored camera. The camera
  // stays put, so these pixels serve for the later frames too.
  pixel_of({0, 0.5, 0.25}, lx, ly);  // lower bone
  pixel_of({0.8, 1.0, 0.25}, bx, by);  // the laid arm
  std::array<float, 4> m{};
  std::string error;
  ASSERT_TRUE(renderer->read_pixel(bx, by, m, error)) << error;
  EXPECT_NEAR(m[0], 0.0f, 2e-3f) << "a still pose has no motion";
  EXPECT_NEAR(m[1], 0.0f, 2e-3f);
  // Bent -> straight: the arm tip swings up and to the left.
  pose_frame(false);
  // The motion read next is the step from the straight pose of the frame before to the bent pose
  // of this one.
  pose_frame(true);
  ASSERT_TRUE(renderer->read_pixel(bx, by, m, error)) << error;
  EXPECT_EQ(m[3], 1.0f) << "the arm covers the pixel";
  // The point now at (0.8, 1.0) was at (0, 1.8) a frame ago, so it moved 0.8 right and 0.8 down.
  // Motion is positive to the right and negative downwards.
  EXPECT_GT(m[0], 0.01f) << "it came from the left";
  EXPECT_LT(m[1], -0.01f) << "and from above";
  ASSERT_TRUE(renderer->read_pixel(lx, ly, m, error)) << error;
  // Joint 0 is the same in both poses, so motion here would mean that the arm's movement leaked
  // onto the lower bone.
  EXPECT_NEAR(m[0], 0.0f, 2e-3f) << "the lower bone stood still";
  EXPECT_NEAR(m[1], 0.0f, 2e-3f);
}

// The compiled fixture shader (tint_lift.frag.hlsl), copied so a variant can go.
class SurfaceShaderPixelsTest : public SkinnedSurfacePixelsTest {
 protected:
  // Has to run before init(), which hands the directory to the renderer. Working on a copy lets a
  // test damage one variant without touching the build's files.
  void copy_shaders() {
    for (const auto& e : fs::directory_iterator(TAVRIC_SURFACE_SPIRV_DIR)) {
      // The .d files are left out; the rest is copied under its own name.
      if (e.path().extension() != ".d") fs::copy_file(e.path(), dir.path() / e.path().filename());
    }
  }
  void scene(uint16_t shader, float lift) {
    const int floor = mesh({{{-6, -0.1, -6}, {6, 0, 6}}});
    const int box = mesh({{{-0.5, 0, -0.5}, {0.5, 1, 0.5}}});
    DrawParams3D p;
    p.surface_shader.id = shader;
    p.surface_shader.params[0] = 1.0f;  // red
    // Parameter 4 is the height by which the vertex hook raises the box.
    p.surface_shader.params[4] = lift;
    // The mesh's own bounds know nothing of the displacement, so they are widened by the lift;
    // otherwise the raised box could be culled by the place it left.
    p.bounds_margin = lift;
    // The ids and parameters are captured by value, because the function is called after scene()
    // has returned.
    draws = [this, floor, box, p] {
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), DrawParams3D{}, UvTransform3D{}, 0);
      renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(box), p, UvTransform3D{}, 256);
    };
  }
  RenderView3D view() const { return camera_at({0, 3, 6}, {-0.8, 0.8, 0}); }
  // Light at 45 degrees makes shadows easy to place: each unit of height moves the shadow one unit
  // along -x.
  FrameLightSet3D light() const { return sun({-1, -1, 0}); }

  testkit::TempDir dir;
  std::function<void()> draws;
};

TEST_F(SurfaceShaderPixelsTest, ShaderColoursTheBoxAndItsVertexHookLiftsItInEveryPass) {
  copy_shaders();
  init(ShadingModel::Pbr, dir.path().string());
  testkit::LogCapture log;
  scene(intern_shader_stem("project/tint_lift.frag"), 1.0f);
  frame(view(), light(), draws);
  frame(view(), light(), draws);
  // Lifted by 1, the box spans y 1 to 2, so this is the middle of its front face.
  const Rgb lifted = at_world({0, 1.5, 0.5});
  EXPECT_GT(lifted.r, 40) << lifted;
  EXPECT_GT(lifted.r, 3 * std::max(lifted.g, lifted.b)) << "surface() paints it red " << lifted;
  // Where the box stood is floor now; its shadow moved with it.
  const Rgb below = at_world({0, 0.2, 0.5});
  EXPECT_LT(below.r, 3 * std::max(below.g, 1) + 10) << "no red left at the old place " << below;
  // The lifted box's shadow reaches from x -0.5 to -2.5. Standing on the floor it would end at
  // -1.5, so shade at -2.3 shows that the shadow pass applied the hook too.
  const Rgb far_shadow = at_world({-2.3, 0, 0});
  const Rgb open_floor = at_world({2.5, 0, 0});
  EXPECT_LT(far_shadow.sum() * 2, open_floor.sum()) << "the lifted box's shadow " << far_shadow << " " << open_floor;
  const std::string stats = renderer->inspect_render_stats();
  // The text stops before the number of casters, so that number is not tested.
  EXPECT_NE(stats.find("\"vertex_hook\":{\"shaders\":1,\"drawn\":1,\"casters\":"), std::string::npos) << stats;
  // Neither a missing shader nor a missing variant may have been reported on the working path.
  EXPECT_EQ(log.count("render3d.surface_shader"), 0);
}

TEST_F(SurfaceShaderPixelsTest, SurfaceShadedFloorReceivesTheSunShadow) {
  copy_shaders();
  init(ShadingModel::Pbr, dir.path().string());
  const int floor = mesh({{{-6, -0.1, -6}, {6, 0, 6}}});
  const int box = mesh({{{-0.5, 0, -0.5}, {0.5, 1, 0.5}}});
  DrawParams3D white;
  white.surface_shader.id = intern_shader_stem("project/tint_lift.frag");
  // The first three parameters are the colour, here white. No lift is set, so the floor stays
  // where it is.
  white.surface_shader.params[0] = white.surface_shader.params[1] = white.surface_shader.params[2] = 1.0f;
  draws = [&] {
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), white, UvTransform3D{}, 256);
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(box), DrawParams3D{}, UvTransform3D{}, 512);
  };
  frame(view(), light(), draws);
  // The standing box shades the floor from x -0.5 to -1.5, and this point is in the middle of
  // that.
  const Rgb shade = at_world({-1.0, 0, 0});
  const Rgb open_floor = at_world({2.5, 0, 0});
  // Checked first, because a black floor would make the comparison with the shade meaningless.
  EXPECT_GT(open_floor.sum(), 60) << open_floor;
  EXPECT_LT(shade.sum() * 2, open_floor.sum()) << "the box's shadow on the floor " << shade << " " << open_floor;
}

TEST_F(SurfaceShaderPixelsTest, MissingShaderIsSaidOnceAndItsMeshesAreSkipped) {
  copy_shaders();
  init(ShadingModel::Pbr, dir.path().string());
  testkit::LogCapture log;
  scene(intern_shader_stem("project/not_built.frag"), 0.0f);
  // Two frames, so that a message repeated per frame would be counted twice.
  frame(view(), light(), draws);
  frame(view(), light(), draws);
  EXPECT_EQ(log.count("\"code\":\"render3d.surface_shader.unavailable\""), 1);
  EXPECT_TRUE(log.contains("\"shader\":\"project/not_built.frag\""));
  const Rgb box = at_world({0, 0.5, 0.5});
  const Rgb floor = at_world({2.5, 0, 0});
  EXPECT_GT(floor.sum(), 30) << "the rest of the scene draws";
  // With the box skipped this pixel shows what lies behind it, so it may be no brighter than the
  // open floor by more than a small margin.
  EXPECT_LT(box.sum(), floor.sum() + 10) << "the box is not drawn " << box;
}

TEST_F(SurfaceShaderPixelsTest, UnloadableVertexVariantDrawsTheBoxUnmoved) {
  copy_shaders();
  // Present but broken: the hook exists and does not load.
  std::ofstream(dir.path() / "tint_lift.vertex.vert.spv", std::ios::trunc) << "not spir-v";
  init(ShadingModel::Pbr, dir.path().string());
  testkit::LogCapture log;
  scene(intern_shader_stem("project/tint_lift.frag"), 1.0f);
  frame(view(), light(), draws);
  frame(view(), light(), draws);
  EXPECT_EQ(log.count("\"code\":\"render3d.surface_shader.vertex_unavailable\""), 1);
  EXPECT_TRUE(log.contains("\"stage\":\"mesh\""));
  // The box keeps its red surface, so losing the vertex variant costs the displacement and not the
  // material.
  const Rgb standing = at_world({0, 0.5, 0.5});
  EXPECT_GT(standing.r, 3 * std::max(standing.g, standing.b)) << "red, where it always stood " << standing;
  // A box lifted by 1 would cover this point, as it would span y 1 to 2.
  const Rgb lifted_place = at_world({0, 1.6, 0.5});
  EXPECT_LT(lifted_place.sum(), 10) << lifted_place;
}

TEST_F(SurfaceShaderPixelsTest, AFrameOfMoreThanEightLampsLightsTheSurfaceByTheClusteredLamps) {
  copy_shaders();
  init(ShadingModel::Pbr, dir.path().string());
  testkit::LogCapture log;
  const int floor = mesh({{{-6, -0.1, -6}, {6, 0, 6}}});
  DrawParams3D white;
  white.surface_shader.id = intern_shader_stem("project/tint_lift.frag");
  white.surface_shader.params[0] = white.surface_shader.params[1] = white.surface_shader.params[2] = 1.0f;
  draws = [&] { renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), white, UvTransform3D{}, 256); };
  // Eight small lamps in front of the camera light nothing of the floor;
  // the ninth, the farthest, stands over it beyond the forward eight.
  const auto lamps = [&](bool ninth) {
    std::vector<LightRecord3D> list;
    for (int i = 0; i < 8; ++i) {
      LightRecord3D l;
      l.position = {-0.4 + 0.1 * i, 2.7, 5.0};
      // A range of 0.1 at height 2.7 cannot reach the floor, so these eight fill the list without
      // changing the picture.
      l.range = 0.1f;
      list.push_back(l);
    }
    if (ninth) {
      LightRecord3D l;
      // It hangs 0.8 above the tested spot, well within its range of 3, so light arriving there
      // can be told from the weak ambient.
      l.position = {2.0, 0.8, -1.0};
      l.range = 3.0f;
      l.energy = 2.0f;
      list.push_back(l);
    }
    FrameLightSet3D set;
    build_frame_lights(list, view(), set);
    return set;
  };
  const Vec3d spot{2.0, 0.0, -1.0};
  // The frame with eight lamps is the baseline; it is read before the next frame overwrites the
  // stored pixels.
  frame(view(), lamps(false), draws);
  const Rgb unlit = at_world(spot);
  frame(view(), lamps(true), draws);
  frame(view(), lamps(true), draws);
  const Rgb lit = at_world(spot);
  const nlohmann::json lights = nlohmann::json::parse(renderer->inspect_render_stats()).at("scene3d").at("lights");
  // Checking the path as well as the brightness makes sure that the light came through the
  // clustered lamps.
  EXPECT_EQ(lights.at("path"), "clustered") << lights.dump();
  // The sum adds three channels, so a gain of 60 is about 20 in each.
  EXPECT_GT(lit.sum(), unlit.sum() + 60) << "the ninth lamp lights the floor " << lit << " over " << unlit;
  EXPECT_EQ(log.count("render3d.lights.cluster_shader_unavailable"), 0);
}

}  // namespace
}  // namespace game
