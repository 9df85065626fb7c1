// MeshInstance3D on a headless device: a tree built in code with a current
// Camera3D, an unshaded red primitive box, a textured .glb quad and mirrored
// shapes; and many nodes of one glTF mesh sharing one upload.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "assets/gltf/lod_test_meshes.h"
#include "assets/project_roots.h"
#include "gpu/device.h"
#include "loader/meshes3d/mesh_resolve_error_3d.h"
#include "loader/scene_loader.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "testkit/gltf_writer.h"
#include "testkit/headless_renderer.h"
#include "testkit/temp_dir.h"
#include "testkit/window_renderer.h"

namespace game {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A 2 x 1 image, green on the left and blue on the right, as PNG bytes.
std::vector<uint8_t> two_colour_png(const std::filesystem::path& dir) {
  // SDL_PIXELFORMAT_RGBA32 names the byte order in memory (R, G, B, A) on either endianness, so
  // the eight bytes can be copied in as written. With a single row the surface's pitch plays no
  // part; a second row would have to start at s->pitch.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
  auto* px = static_cast<uint8_t*>(s->pixels);
  const uint8_t rgba[8] = {0, 255, 0, 255, 0, 0, 255, 255};
  std::copy(rgba, rgba + 8, px);
  const std::string path = (dir / "two.png").string();
  IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  // IMG_SavePNG writes to a path, so the bytes go out to a file in `dir` and are read back before
  // they are embedded in the .glb.
  const std::string bytes = testkit::read_file(path);
  return {bytes.begin(), bytes.end()};
}

// A unit quad facing +Z, unlit, its texture sampled nearest.
std::vector<uint8_t> textured_quad_glb(const std::filesystem::path& dir) {
  testkit::GltfWriter w;
  const int image = w.add_image_bytes(two_colour_png(dir), "image/png");
  // Nearest sampling keeps the two texels as flat halves of the quad. A linear filter would blend
  // green into blue around the middle, and the readback there would match neither colour.
  const int texture = w.add_texture(image, w.add_sampler(9728, 33071, 33071));
  const int material = w.add_material({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", texture}}}}},
                                       {"extensions", {{"KHR_materials_unlit", nlohmann::json::object()}}}});
  // glTF requires an extension used by a material to be listed here as well. Unlit matters to the
  // test: the scene adds no light, and the texels have to read back as their plain colours.
  w.doc()["extensionsUsed"] = {"KHR_materials_unlit"};
  // The corners run counter-clockwise seen from +Z, which is glTF's front face. In the uvs below,
  // v = 1 belongs to the bottom corners because glTF puts the texture origin at the top left, and
  // u = 0 on the left puts the green texel there.
  const std::vector<float> positions = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
  const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const std::vector<float> uvs = {0, 1, 1, 1, 1, 0, 0, 0};
  w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(positions, normals, uvs, {0, 1, 2, 0, 2, 3}, material)})}}));
  return w.glb();
}

// Where the scene's shapes stand in the 64 x 64 picture, and their colours.
struct Spot {
  uint32_t x, y;
  std::array<int, 3> rgb;
  const char* what;
};
// Positions count from the top left, and the numbers fit about 15 pixels a metre at the shapes'
// distance. The red box at (-1.2, 0.7) lands near x = 32 - 18 = 14 and y = 32 - 10.5, about 21.
// The quad's centre falls near x = 50, so 47 and 54 lie on either side of the seam between its
// texels. Moving a shape in build_scene() means moving its spot here.
constexpr Spot kSpots[] = {
    {14, 21, {255, 0, 0}, "the red box"},
    {47, 21, {0, 255, 0}, "the quad's left texel"},
    {54, 21, {0, 0, 255}, "the quad's right texel"},
    {17, 47, {255, 255, 0}, "the mirrored box"},
    {47, 47, {255, 0, 255}, "the mirrored one-sided plane"},
    {32, 6, {26, 31, 41}, "the background between them"},
};

// SetUp() prepares files and roots but no device. A test calls start_headless() or start_window()
// first and skips when it returns false; both end in start_scene(), which makes the loader, the
// tree and the camera that quad() and add() rely on. draw() then fills `pixels`, `w`, `h` and
// `format`, which pixel() reads, so a pixel is meaningful only after a draw.
class MeshInstanceGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // canonical() returns an absolute path with symlinks resolved and no trailing slash, hence the
    // one appended here.
    const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
    set_project_roots({.project = root, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {root});
    const std::vector<uint8_t> glb = textured_quad_glb(dir.path());
    dir.write("props/quad.glb", std::string(glb.begin(), glb.end()));
  }
  // The order follows the dependencies: the nodes go before the loader, and the loader before the
  // renderer whose raw pointer it was given; the window goes last. This also runs after a skipped
  // test, where the tree, loader and window may still be null.
  void TearDown() override {
    tree.reset();
    loader.reset();
    testkit::stop_headless_renderer(device, renderer);
    if (window) SDL_DestroyWindow(window);
  }
  // False (the test skips) without a Vulkan device.
  bool start_headless() {
    error = testkit::start_headless_renderer(64, 64, device, renderer);
    return device && renderer && start_scene();
  }
  // False (the test skips) without a display or a Vulkan device.
  bool start_window() {
    error = testkit::start_window_renderer(64, 64, window, device, renderer);
    return error.empty() && start_scene();
  }
  // Returns true so that the start functions can end in it. A loader that cannot be created is a
  // failed expectation and not a reason to skip, unlike a missing device.
  bool start_scene() {
    loader = std::make_unique<SceneLoader>(renderer.get());
    LoaderSettings settings;
    settings.workers = 0;
    EXPECT_TRUE(loader->create_asset_loader(settings));
    tree = std::make_unique<SceneTree>();
    tree->set_viewport_size_2d({64.0f, 64.0f});
    // The camera keeps its default transform, which looks down -Z from the origin; that is why the
    // shapes stand at negative z.
    static_cast<Camera3D*>(tree->root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
    return true;
  }
  // A failed load is recorded but does not stop the test, and null is returned. A test that
  // dereferences the mesh has to assert on it first.
  std::shared_ptr<const MeshAsset3D> quad() {
    MeshResolveError3D diag;
    auto mesh = loader->load_gltf_mesh("props/quad.glb", diag);
    EXPECT_TRUE(mesh) << diag.code << ": " << diag.message;
    return mesh;
  }
  // The tree owns the node; the pointer returned is borrowed and ends with the tree. A node that
  // is given no mesh draws as a box, which the red, yellow and "box" nodes rely on.
  MeshInstance3D* add(const std::string& name, const Vec3d& at) {
    auto* n = static_cast<MeshInstance3D*>(tree->root()->add_child(std::make_unique<MeshInstance3D>(name)));
    n->set_position(at);
    return n;
  }
  // An unshaded red box, the textured quad, a mirrored box and a mirrored
  // one-sided plane, 5 m in front of the camera.
  void build_scene(const std::shared_ptr<const MeshAsset3D>& quad);
  // The ASSERT leaves this helper only, so after a failed readback the test itself carries on with
  // the previous frame's values.
  void draw() {
    tree->update(1.0f / 60.0f);
    tree->render(*renderer);
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Rows are tightly packed, four bytes a pixel: (14, 21) in a 64-wide frame starts at byte (21 *
  // 64 + 14) * 4 = 5432. A window's swapchain may store blue first, so the channels are swapped to
  // give red, green, blue in either case. The position must lie inside the last frame.
  std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  // The tolerance holds for each channel on its own: a red of 31 passes for a wanted 26, while 33
  // is off by 7 and fails. On a mismatch the message carries the colour actually read.
  static ::testing::AssertionResult near(std::array<int, 3> got, std::array<int, 3> want, int tol = 6) {
    for (size_t i = 0; i < 3; ++i) {
      if (std::abs(got[i] - want[i]) > tol)
        return ::testing::AssertionFailure() << got[0] << "," << got[1] << "," << got[2];
    }
    return ::testing::AssertionSuccess();
  }

  testkit::TempDir dir;
  std::string error;
  // Stays null in headless runs; otherwise the fixture owns it and TearDown() destroys it.
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<SceneLoader> loader;
  std::unique_ptr<SceneTree> tree;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_F(MeshInstanceGpuTest, HundredNodesOfOneMeshUploadItOnce) {
  if (!start_headless()) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  const auto mesh = quad();
  ASSERT_TRUE(mesh);
  // Ten columns from x = -1.0 to 0.8; from i = 10 on the positions repeat, so ten nodes share each
  // place. The overlap does not matter, since the statistics are expected to count nodes and not
  // visible pixels.
  for (int i = 0; i < 100; ++i) add("quad", {static_cast<double>(i % 10) * 0.2 - 1.0, 0.0, -5.0})->set_mesh(mesh);
  // Its default box is a second piece of geometry, which takes the counts to 101 meshes and 2
  // handles.
  add("box", {0, 0, -5});
  draw();
  const nlohmann::json j = nlohmann::json::parse(renderer->inspect_render_stats());
  const nlohmann::json& s = j.at("scene3d");
  EXPECT_EQ(s.at("meshes"), 101);
  EXPECT_EQ(s.at("mesh_handles"), 2);  // the quad's one surface and the box
  EXPECT_GT(mesh->gpu_bytes(), 0u);
}


void MeshInstanceGpuTest::build_scene(const std::shared_ptr<const MeshAsset3D>& quad) {
  MeshInstance3D* red = add("red", {-1.2, 0.7, -5});
  red->material.unshaded = true;
  red->material.albedo_color = {1, 0, 0, 1};
  // The node's own material is left alone, so the texels should come through untinted.
  add("quad", {1.2, 0.7, -5})->set_mesh(quad);
  MeshInstance3D* mirrored = add("mirrored", {-1.0, -1.0, -5});
  mirrored->material.unshaded = true;
  mirrored->material.albedo_color = {1, 1, 0, 1};
  // A negative scale on one axis reverses the triangles' winding. This box alone could not show a
  // mistake there: with its front faces culled, the inside of its far faces would fill the same
  // pixels with the same yellow.
  mirrored->set_scale({-1, 1, 1});
  // One-sided: a mirror that lost the winding would cull it.
  MeshInstance3D* plane = add("mirrored plane", {1.0, -1.0, -5});
  PrimitiveSpec3D flat;
  flat.kind = 1;
  flat.plane_size[0] = flat.plane_size[1] = 1.0f;
  plane->set_primitive(flat);
  // The angle is in radians. A quarter turn about X carries a normal from +Y to +Z, towards the
  // camera at the origin.
  plane->set_rotation({kPi / 2, 0, 0});  // faces the camera
  plane->set_scale({-1, 1, 1});
  plane->material.unshaded = true;
  plane->material.albedo_color = {1, 0, 1, 1};
}

TEST_F(MeshInstanceGpuTest, ShapesReadBackWhereTheyStand) {
  if (!start_headless()) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  build_scene(quad());
  draw();
  for (const Spot& spot : kSpots) EXPECT_TRUE(near(pixel(spot.x, spot.y), spot.rgb)) << spot.what;
}

// The same frame through a real X11 swapchain (Xvfb in the test run).
TEST_F(MeshInstanceGpuTest, TheSameFrameShowsInAWindow) {
  if (!start_window()) GTEST_SKIP() << error;
  build_scene(quad());
  // Each draw() should present one frame, which the count below checks; the pixels compared are
  // those of the third.
  for (int frame = 0; frame < 3; ++frame) draw();
  EXPECT_EQ(renderer->frames_presented(), 3u);
  // The spots are fixed positions in a 64-pixel-wide picture. A window of another width would
  // shift the shapes, so the test stops before comparing colours.
  ASSERT_EQ(w, 64u);
  for (const Spot& spot : kSpots) EXPECT_TRUE(near(pixel(spot.x, spot.y), spot.rgb)) << spot.what;
}

// A unit sphere of 1,920 triangles as a .glb.
std::vector<uint8_t> sphere_glb() {
  // The count fits 16 rows by 64 segments: 2 * 64 * (16 - 1) = 1,920, because the two rows at the
  // poles have one triangle a segment instead of two.
  const lod_test::Surface ball = lod_test::sphere(16, 64);
  std::vector<float> positions, normals;
  for (const MeshVertex3D& v : ball.vertices) {
    positions.insert(positions.end(), v.position, v.position + 3);
    normals.insert(normals.end(), v.normal, v.normal + 3);
  }
  testkit::GltfWriter w;
  w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(positions, normals, {}, ball.indices)})}}));
  return w.glb();
}

TEST_F(MeshInstanceGpuTest, AModelWithBakedLevelsDrawsACoarserOneFarAway) {
  if (!start_headless()) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  const std::vector<uint8_t> glb = sphere_glb();
  dir.write("props/ball.glb", std::string(glb.begin(), glb.end()));
  // The sidecar sits beside the model, with .import.json in place of .glb. It has to exist before
  // the load below, because the levels are made during the import.
  dir.write("props/ball.import.json", R"({"meshes": {"generate_lods": true}})");
  MeshResolveError3D diag;
  const auto ball = loader->load_gltf_mesh("props/ball.glb", diag);
  ASSERT_TRUE(ball) << diag.code << ": " << diag.message;
  // Without coarser levels the comparison below would have nothing to choose from, so this one is
  // fatal.
  ASSERT_FALSE(ball->surfaces[0].lods.levels.empty());
  MeshInstance3D* node = add("ball", {0, 0, -3});
  node->set_mesh(ball);
  struct Sample {
    double distance;
    uint64_t triangles;
    std::vector<uint64_t> draws;  // per level
  };
  std::vector<Sample> samples;
  for (double distance : {1.6, 60.0}) {
    node->set_position({0, 0, -distance});
    draw();
    const nlohmann::json lod = nlohmann::json::parse(renderer->inspect_render_stats()).at("scene3d").at("lod");
    // Still 1 on the second pass, which shows that these counts are for one frame and do not add
    // up over the run.
    EXPECT_EQ(lod.at("meshes_with_lods"), 1);
    samples.push_back({distance, lod.at("triangles").get<uint64_t>(), lod.at("draws").get<std::vector<uint64_t>>()});
  }
  // The level each distance drew (one draw a frame).
  const auto level = [](const Sample& s) {
    for (size_t i = 0; i < s.draws.size(); ++i) {
      if (s.draws[i] > 0) return static_cast<int>(i);
    }
    return -1;
  };
  ASSERT_GE(level(samples[0]), 0);
  EXPECT_GT(level(samples[1]), level(samples[0])) << "far away a coarser level is drawn";
  // Doubling the far count asks for less than half the triangles: if the near frame drew 1,920,
  // the far one must stay under 960.
  EXPECT_LT(samples[1].triangles * 2, samples[0].triangles) << "with fewer triangles";
  // An upper bound only: the near frame may use a coarser level, but not more triangles than the
  // model's full index list holds.
  EXPECT_LE(samples[0].triangles, ball->surfaces[0].indices.size() / 3);
}

}  // namespace
}  // namespace game
