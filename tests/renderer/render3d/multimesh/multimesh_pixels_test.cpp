// Instance sets drawn on the headless device through the Renderer entries
// and read back: 100,000 instances in 16 m chunks against the same
// transforms drawn one mesh at a time (sun shadows included), a band that
// keeps only the instances inside it, and a far mesh drawing its coarse level.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/meshes/mesh_lod_3d.h"
#include "renderer/render3d/multimesh/multimesh_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

// The image is kSize by kSize, 9216 pixels, and the limits in the tests are fractions of that: /
// 200 allows 46 differing pixels, / 2 asks for more than 4608 lit ones.
constexpr uint32_t kSize = 96;

// One transform in two forms: `local` feeds the single mesh draws that serve as the reference,
// `data` is what the instance set uploads. Both must describe the same placement, and sorting
// moves them together.
struct Placed {
  Transform3D local;  // in the node's space
  MultiMeshInstanceData3D data;
};

// Owns the device and renderer of one test and gives it the scene pieces. A test builds meshes and
// sets, draws through frame(), which returns the pixels, and compares images or reads the counters
// with scene3d_stats().
class MultiMeshPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    // The skip leaves SetUp with no renderer made. TearDown still runs after it, which is why it
    // tests the pointer before the shutdown.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    start_renderer();
  }
  void start_renderer() {
    RenderingConfig config;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    // Black is what lit_pixels() counts as empty, so the clear colour and the background in
    // environment() both have to stay black.
    renderer->set_clear_color(Color{0, 0, 0, 1});
    // frame() reads the picture back after each end_frame, so the readback is asked for here,
    // before any frame starts.
    renderer->request_frame_readback(true);
  }
  void TearDown() override {
    // The renderer works on the device, so it is shut down and released first.
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }

  // A box from (-h, 0, -h) to (h, 2h, h) with outward normals, clockwise
  // front faces; `lod` adds a coarse level of two triangles (its top).
  int box(double h, bool lod = false) {
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    // Adds one face: `c` is its centre, `n` its normal, `u` and `w` its half edges. u x w has to
    // point along n, or the corner order is no longer clockwise from outside. For the +z face the
    // corners run bottom left, top left, top right, bottom right.
    const auto face = [&](Vec3d c, Vec3d n, Vec3d u, Vec3d w) {
      const uint32_t base = static_cast<uint32_t>(v.size());
      const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
      for (auto& k : corners) {
        const Vec3d p = c + u * k[0] + w * k[1];
        MeshVertex3D m;
        m.position[0] = static_cast<float>(p.x);
        // Adding h lifts the box so that it stands on y = 0, with the instance origin at the
        // centre of its base.
        m.position[1] = static_cast<float>(p.y + h);
        m.position[2] = static_cast<float>(p.z);
        m.normal[0] = static_cast<float>(n.x);
        m.normal[1] = static_cast<float>(n.y);
        m.normal[2] = static_cast<float>(n.z);
        for (int i = 0; i < 4; ++i) m.color[i] = 255;
        v.push_back(m);
      }
      // Offset by the vertices already stored, as each face has four vertices of its own for the
      // sake of its normal.
      for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
    };
    const Vec3d X{h, 0, 0}, Y{0, h, 0}, Z{0, 0, h};
    face(Z, {0, 0, 1}, X, Y);
    face(-Z, {0, 0, -1}, -X, Y);
    face(X, {1, 0, 0}, -Z, Y);
    face(-X, {-1, 0, 0}, Z, Y);
    face(Y, {0, 1, 0}, X, -Z);
    face(-Y, {0, -1, 0}, X, Z);
    const int id = renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                            static_cast<int>(idx.size()));
    if (lod) {
      MeshLodSet3D set;
      // Depends on the order of the face() calls: the top is the fifth face, and four faces of six
      // indices come before it, so its indices are 24 to 29. The level reuses the vertices of the
      // full mesh.
      set.indices.assign(idx.begin() + 24, idx.begin() + 30);  // the top face
      set.levels = {{0, 6, 1.0f}};
      renderer->set_mesh_lods(id, set);
    }
    return id;
  }
  // A 400 m square at y = 0 facing up, wound clockwise as seen from above like the faces of box().
  int ground() {
    std::vector<MeshVertex3D> v(4);
    const float c[4][2] = {{-200, 200}, {-200, -200}, {200, -200}, {200, 200}};
    for (int i = 0; i < 4; ++i) {
      v[i].position[0] = c[i][0];
      v[i].position[2] = c[i][1];
      v[i].normal[1] = 1.0f;
      for (int k = 0; k < 4; ++k) v[i].color[k] = 255;
    }
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    return renderer->create_mesh_3d(v.data(), 4, idx, 6);
  }

  // n instances on a grid 0.4 m apart, each turned and scaled a little.
  static std::vector<Placed> field(int n, int columns) {
    std::vector<Placed> out;
    for (int i = 0; i < n; ++i) {
      // `i / columns` is an integer division and gives the row. With 100,000 instances in 400
      // columns x runs from -80 to 79.6 and z from -2 to -101.6, away from the camera.
      const double x = (i % columns) * 0.4 - columns * 0.2, z = -(i / columns) * 0.4 - 2.0;
      // Seven angles and five scales (0.8 to 1.2) repeat together only after 35 instances, so
      // neighbours differ and a mixed-up instance order can show in the picture.
      const double a = (i % 7) * 0.4, s = 0.8 + (i % 5) * 0.1;
      Placed p;
      p.local.basis = Basis(Vec3d{std::cos(a) * s, 0, -std::sin(a) * s}, Vec3d{0, s, 0},
                            Vec3d{std::sin(a) * s, 0, std::cos(a) * s});
      p.local.origin = {x, 0.0, z};
      // Each row takes a basis row and, in its fourth element, the origin component. The values
      // narrow from double to float here, while the single draws start from the double transform.
      for (int r = 0; r < 3; ++r) {
        p.data.rows[r][0] = static_cast<float>(p.local.basis.row(r).x);
        p.data.rows[r][1] = static_cast<float>(p.local.basis.row(r).y);
        p.data.rows[r][2] = static_cast<float>(p.local.basis.row(r).z);
      }
      p.data.rows[0][3] = static_cast<float>(x);
      p.data.rows[1][3] = 0.0f;
      p.data.rows[2][3] = static_cast<float>(z);
      out.push_back(p);
    }
    return out;
  }
  // Sorted into 16 m cells, each cell one chunk; `order` gets the sorted field.
  static std::vector<MultiMeshDrawArgs3D> chunks(std::vector<Placed>& placed, int set, double reach) {
    // Reorders the caller's vector, because `first` and `count` refer to the sorted order. The
    // instance data must therefore be built from `placed` after this call. The stable sort keeps
    // the field order within a cell, so the result is the same on each run.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
      const auto cell = [](const Placed& p) {
        // floor, not truncation: x = -0.4 belongs to cell -1 and x = 0.4 to cell 0, where
        // truncation would join both sides of zero in one double-width cell. The field of 100,000
        // covers 10 cells in x and 7 in z, which makes 70 chunks.
        return std::make_pair(std::floor(p.local.origin.x / 16.0), std::floor(p.local.origin.z / 16.0));
      };
      return cell(a) < cell(b);
    });
    std::vector<MultiMeshDrawArgs3D> out;
    // Each pass takes one run of equal cells. The inner loop accepts at least the instance at i,
    // so i always advances; an empty field gives no chunks.
    for (size_t i = 0; i < placed.size();) {
      const auto key = std::make_pair(std::floor(placed[i].local.origin.x / 16.0),
                                      std::floor(placed[i].local.origin.z / 16.0));
      size_t j = i;
      // Starts as a box of no size at the first origin and grows by the others. It holds origins
      // only; the extent of the mesh goes into `bounds`.
      AABB origins{placed[i].local.origin, {}};
      while (j < placed.size() && std::make_pair(std::floor(placed[j].local.origin.x / 16.0),
                                                 std::floor(placed[j].local.origin.z / 16.0)) == key) {
        origins.expand_to(placed[j].local.origin);
        ++j;
      }
      MultiMeshDrawArgs3D a;
      a.multimesh_id = set;
      a.first = static_cast<uint32_t>(i);
      a.count = static_cast<uint32_t>(j - i);
      a.origins = origins;
      // `reach` must cover the largest turned instance. For box(0.1) at scale 1.2 the corner lies
      // 0.17 m from the axis and the top at 0.24 m; a reach of 0.3 allows 0.3 m sideways and 0.6 m
      // upwards. Nothing is added below, since the boxes stand on their origin.
      a.bounds = AABB{origins.position - Vec3d{reach, 0.0, reach}, origins.size + Vec3d{2 * reach, 2 * reach, 2 * reach}};
      out.push_back(a);
      i = j;
    }
    return out;
  }

  // Looks down on the field from 12 m up. The near and far distances are given both in the matrix
  // and as values, so change them together.
  RenderView3D camera() const {
    return RenderView3D(Transform3D::looking_at({0.0, 12.0, 6.0}, {0.0, 0.0, -30.0}),
                        Mat4d::perspective(60.0, 1.0, 0.1, 300.0), false, 0.1f, 300.0f);
  }
  static EnvironmentSettings environment() {
    EnvironmentSettings e;
    e.ambient_color = {0.3f, 0.3f, 0.3f, 1};
    e.ambient_energy = 1.0f;
    e.background_color_set = true;
    e.background_color = {0, 0, 0, 1};
    return e;
  }
  static FrameLightSet3D sun() {
    FrameLightSet3D lights;
    lights.directional_count = 1;
    lights.directional.direction = Vec3d{-0.5, -1.0, -0.3}.normalized();
    lights.directional.color = {1.0f, 0.9f, 0.8f, 1.0f};
    lights.directional.energy = 1.0f;
    lights.directional.shadow = 1;
    lights.directional.light_cull_mask = 0xFFFFFu;
    return lights;
  }
  // Draws one complete frame and returns its pixels. `draws` has to run between draw_scene_3d,
  // which sets camera, environment and lights, and end_frame; the readback follows the end. With
  // `shadows` false the light set is empty, so the sun itself is gone and not just its shadows.
  std::vector<uint8_t> frame(const std::function<void()>& draws, bool shadows = true) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    EXPECT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera(), environment(), shadows ? sun() : FrameLightSet3D{});
    draws();
    renderer->end_frame();
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    EXPECT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    return pixels;
  }
  // Channels further apart than 3, and the pixels that differ at all.
  static std::pair<int, int> compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int over = 0, differing = 0;
    // Only the common length is compared, so a difference in size does not show in the result.
    // Alpha is left out. A pixel whose largest channel difference is 3 counts as differing, one
    // with 4 counts as over too.
    for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int{a[i + c]} - int{b[i + c]}));
      over += worst > 3 ? 1 : 0;
      differing += worst > 0 ? 1 : 0;
    }
    return {over, differing};
  }
  static int lit_pixels(const std::vector<uint8_t>& a) {
    int n = 0;
    // A pixel is lit when one of its three colour bytes is not zero. Alpha is left out because the
    // clear colour has it set. The order of red and blue does not matter.
    for (size_t i = 0; i + 3 < a.size(); i += 4) n += (a[i] | a[i + 1] | a[i + 2]) != 0 ? 1 : 0;
    return n;
  }
  // A fresh renderer on the same device (the culling's set-up is decided once a renderer).
  void restart() {
    // Mesh and set ids come from the old renderer, so a test has to create its scene again after
    // this.
    renderer->shutdown();
    start_renderer();
  }
  nlohmann::json scene3d_stats() {
    // Parsed without exceptions: text that is not JSON gives an empty object here. Call this right
    // after the frame of interest, before another one is drawn.
    nlohmann::json j = nlohmann::json::parse(renderer->inspect_render_stats(), nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j["scene3d"];
  }

  // Declared before the renderer, so that it is also destroyed after it if the members go without
  // TearDown.
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
};

TEST_F(MultiMeshPixelsTest, ChunksDrawTheImageOfSingleMeshesShadowsIncluded) {
  const int mesh = box(0.1);
  const int floor = ground();
  std::vector<Placed> placed = field(100000, 400);
  std::vector<MultiMeshInstanceData3D> data;
  // The set id is not known yet: the set can only be created from the sorted data, and the sorting
  // happens in this call. The 0 is replaced below.
  std::vector<MultiMeshDrawArgs3D> args = chunks(placed, 0, 0.3);
  for (const Placed& p : placed) data.push_back(p.data);
  const int set = renderer->create_multimesh_3d(data.data(), static_cast<int>(data.size()));
  ASSERT_EQ(set, 1);
  for (MultiMeshDrawArgs3D& a : args) a.multimesh_id = set;
  Transform3D node;
  // A moved node makes the test cover the node transform too: the instanced draw passes it beside
  // the instance rows, the single draws multiply it in.
  node.origin = {0.5, 0.0, -1.0};
  DrawParams3D params;
  params.albedo_color = {0.9f, 0.6f, 0.3f, 1.0f};
  DrawParams3D ground_params;
  ground_params.albedo_color = {0.4f, 0.8f, 0.4f, 1.0f};
  const auto draw_ground = [&] { renderer->draw_mesh_3d(Transform3D{}, floor, ground_params, UvTransform3D{}, 0); };
  const auto instanced = [&] {
    draw_ground();
    for (const MultiMeshDrawArgs3D& a : args) {
      renderer->draw_multimesh_3d(node, static_cast<uint32_t>(mesh), params, UvTransform3D{}, a, 7 << 8);
    }
  };
  const auto singles = [&] {
    draw_ground();
    for (const Placed& p : placed) {
      renderer->draw_mesh_3d(node * p.local, static_cast<uint32_t>(mesh), params, UvTransform3D{}, 0);
    }
  };
  // The first frames build their pipelines.
  frame(instanced);
  frame(singles);
  const std::vector<uint8_t> a = frame(instanced);
  // Taken before the next frame(singles), so the counters belong to the instanced frame.
  const nlohmann::json stats = scene3d_stats();
  const std::vector<uint8_t> b = frame(singles);
  ASSERT_EQ(a.size(), b.size());
  // Without a well-filled picture two black images would pass the comparison.
  ASSERT_GT(lit_pixels(a), static_cast<int>(kSize * kSize / 2));
  const auto [over, differing] = compare(a, b);
  // Rasterisation may round an edge pixel differently; the picture is the same.
  EXPECT_LE(over, static_cast<int>(kSize * kSize / 200)) << differing << " pixels differ";
  EXPECT_EQ(stats["multimesh"]["chunk_draws"], args.size());
  EXPECT_GT(stats["multimesh"]["draws"].get<int>(), 0);
  EXPECT_GT(stats["multimesh"]["shadow_draws"].get<int>(), 0);
  EXPECT_GT(stats["multimesh"]["instances_drawn"].get<int>(), 10000);
  EXPECT_EQ(stats["multimesh"]["instances_allocated"], 100000);
}

TEST_F(MultiMeshPixelsTest, WithABandOnlyTheInstancesInsideItShow) {
  const int mesh = box(0.15);
  std::vector<Placed> placed = field(4000, 100);
  std::vector<MultiMeshDrawArgs3D> args = chunks(placed, 0, 0.4);
  std::vector<MultiMeshInstanceData3D> data;
  for (const Placed& p : placed) data.push_back(p.data);
  const int set = renderer->create_multimesh_3d(data.data(), static_cast<int>(data.size()));
  ASSERT_GT(set, 0);
  const Vec3d eye = camera().camera.origin;
  for (MultiMeshDrawArgs3D& a : args) {
    a.multimesh_id = set;
    // The band cuts through the field: the nearest origins lie about 14.4 m from the eye and the
    // rows past z = -16 more than 25 m. The chunks of those far rows are entirely outside, which
    // the check of `band_culled` at the end needs.
    a.begin = 18.0f;
    a.end = 24.0f;
  }
  DrawParams3D params;
  params.albedo_color = {0.9f, 0.9f, 0.9f, 1.0f};
  params.shading = 0;
  const auto instanced = [&] {
    for (const MultiMeshDrawArgs3D& a : args) {
      renderer->draw_multimesh_3d(Transform3D{}, static_cast<uint32_t>(mesh), params, UvTransform3D{}, a, 0);
    }
  };
  int inside = 0;
  const auto singles = [&] {
    // The lambda runs for two frames, so the count starts over each time; otherwise it would
    // double.
    inside = 0;
    for (const Placed& p : placed) {
      const double d = (p.local.origin - eye).length();
      // The reference for the band, on the CPU: begin is included, end is not, and the distance
      // goes from the eye to the instance origin, not to the nearest point of its box.
      if (d < 18.0 || d >= 24.0) continue;
      ++inside;
      renderer->draw_mesh_3d(p.local, static_cast<uint32_t>(mesh), params, UvTransform3D{}, 0);
    }
  };
  frame(instanced);
  frame(singles);
  const std::vector<uint8_t> a = frame(instanced);
  const nlohmann::json stats = scene3d_stats();
  const std::vector<uint8_t> b = frame(singles);
  // Both limits together show that the band keeps some of the 4000 instances and drops many.
  ASSERT_GT(inside, 100);
  ASSERT_LT(inside, 3000);
  EXPECT_GT(lit_pixels(b), 50);
  const auto [over, differing] = compare(a, b);
  EXPECT_LE(over, static_cast<int>(kSize * kSize / 200)) << differing << " pixels differ";
  // Chunks wholly outside the band are not drawn at all.
  EXPECT_GT(stats["multimesh"]["band_culled"].get<int>(), 0);
}

TEST_F(MultiMeshPixelsTest, AFarTwoLevelMeshDrawsItsCoarseLevel) {
  const int mesh = box(0.5, true);
  DrawParams3D params;
  params.shading = 0;
  params.lod_bias = 1.0f;
  const auto at = [&](double z) {
    Transform3D t;
    t.origin = {0.0, 0.0, z};
    return t;
  };
  // `params` is captured by reference, so a later change of lod_bias would also apply to this
  // lambda.
  const auto near = [&] { renderer->draw_mesh_3d(at(-20.0), static_cast<uint32_t>(mesh), params, UvTransform3D{}, 0); };
  frame(near);  // builds the pipelines
  frame(near);
  nlohmann::json lod = scene3d_stats()["lod"];
  EXPECT_EQ(lod["meshes_with_lods"], 1);
  // Six faces of two triangles: the full mesh, with nothing from the coarse level.
  EXPECT_EQ(lod["triangles_by_lod"][0], 12);
  EXPECT_EQ(lod["triangles_by_lod"][1], 0);
  // About 37 m away with a bias of 0.4 the 1 m error is under a pixel.
  params.lod_bias = 0.4f;
  // In a 96 pixel, 60 degree view 1 m at 38 m covers about 2.2 pixels, and the bias of 0.4 brings
  // that to 0.9. At z = -20 with a bias of 1 it is about 2.9 pixels, which keeps the full mesh.
  frame([&] { renderer->draw_mesh_3d(at(-30.0), static_cast<uint32_t>(mesh), params, UvTransform3D{}, 0); });
  lod = scene3d_stats()["lod"];
  EXPECT_EQ(lod["draws"][1], 1);
  EXPECT_EQ(lod["triangles_by_lod"][1], 2);
  EXPECT_EQ(lod["triangles"], 2);
  // The shadow views draw the coarse level too.
  EXPECT_GT(lod["shadow_draws"][1].get<int>(), 0);
}

TEST_F(MultiMeshPixelsTest, AFadingDrawDithers) {
  const int floor = ground();
  // Draws the ground with one fade value. Its size is the share of pixels kept, and its sign
  // selects which of two complementary patterns is used.
  const auto plane = [&](float fade, const Color& c) {
    DrawParams3D p;
    p.shading = 0;
    p.albedo_color = c;
    p.fade = fade;
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), p, UvTransform3D{}, 0);
  };
  const Color white{1, 1, 1, 1};
  frame([&] { plane(1.0f, white); });
  // The number of pixels the plane covers without fading, against which the faded draws are
  // measured. The frame before it is drawn only to have the pipelines built.
  const int full = lit_pixels(frame([&] { plane(1.0f, white); }));
  ASSERT_GT(full, static_cast<int>(kSize * kSize / 4));
  const int half = lit_pixels(frame([&] { plane(0.5f, white); }));
  const int quarter = lit_pixels(frame([&] { plane(-0.25f, white); }));
  // The dither pattern does not divide an arbitrary outline exactly, hence a tolerance of 5
  // percent of the full count.
  EXPECT_NEAR(half, full / 2, full / 20);
  EXPECT_NEAR(quarter, full / 4, full / 20);
  // Fading out and fading in at once cover each pixel exactly once.
  const std::vector<uint8_t> both = frame([&] {
    plane(0.5f, {1, 0, 0, 1});
    plane(-0.5f, {0, 0, 1, 1});
  });
  // Red and blue sit in bytes 0 and 2 in either byte order: never both.
  int overlapping = 0;
  for (size_t i = 0; i + 3 < both.size(); i += 4) overlapping += both[i] > 128 && both[i + 2] > 128 ? 1 : 0;
  // Equal to the full count, so the two patterns leave no hole; the next check looks for pixels
  // holding both colours.
  EXPECT_EQ(lit_pixels(both), full);
  EXPECT_EQ(overlapping, 0);
}

// 100,000 instances in chunks whose bands begin and end inside them, under
// a shadowing sun: culled on the GPU, drawn whole, and with compute denied.
class MultiMeshCullPixelsTest : public MultiMeshPixelsTest {
 protected:
  // The variable belongs to the whole process. Unset here, it cannot reach later tests even when
  // an assertion ends a test early.
  void TearDown() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    MultiMeshPixelsTest::TearDown();
  }
  // Assigns each member anew, so it can run again after restart(), when the old ids no longer
  // apply. The data is collected after chunks() has sorted `placed`.
  void scene() {
    mesh = box(0.1);
    floor = ground();
    placed = field(100000, 400);
    args = chunks(placed, 0, 0.3);
    std::vector<MultiMeshInstanceData3D> data;
    for (const Placed& p : placed) data.push_back(p.data);
    set = renderer->create_multimesh_3d(data.data(), static_cast<int>(data.size()));
    ASSERT_GT(set, 0);
    for (MultiMeshDrawArgs3D& a : args) {
      a.multimesh_id = set;
      // With the margins and fade_self the camera keeps instances from 12 to 43 m, while the
      // shadow side keeps 14 to 40 m. The two sides thus have different results to verify.
      a.begin = 14.0f;
      a.begin_margin = 2.0f;
      a.end = 40.0f;
      a.end_margin = 3.0f;
      a.fade_self = true;
    }
  }
  void draws() {
    DrawParams3D ground_params;
    ground_params.albedo_color = {0.4f, 0.8f, 0.4f, 1.0f};
    renderer->draw_mesh_3d(Transform3D{}, floor, ground_params, UvTransform3D{}, 0);
    DrawParams3D params;
    params.albedo_color = {0.9f, 0.6f, 0.3f, 1.0f};
    Transform3D node;
    node.origin = {0.5, 0.0, -1.0};
    for (const MultiMeshDrawArgs3D& a : args) {
      renderer->draw_multimesh_3d(node, static_cast<uint32_t>(mesh), params, UvTransform3D{}, a, 7 << 8);
    }
  }
  // The first frame may still build pipelines, so the second one is returned.
  std::vector<uint8_t> settled() {
    frame([&] { draws(); });
    return frame([&] { draws(); });
  }
  // Checks the last frame culled on the GPU and returns the report. It may only be called between
  // frames; a refusal fails the test with the error text.
  nlohmann::json verify() {
    std::string report, error;
    EXPECT_TRUE(renderer->verify_multimesh_cull(report, error)) << error;
    nlohmann::json j = nlohmann::json::parse(report, nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j;
  }
  int mesh = 0, floor = 0, set = 0;
  std::vector<Placed> placed;
  std::vector<MultiMeshDrawArgs3D> args;
};

TEST_F(MultiMeshCullPixelsTest, CulledWholeAndDeniedDrawTheSamePicture) {
  scene();
  const std::vector<uint8_t> culled = settled();
  const nlohmann::json stats = scene3d_stats()["multimesh"]["gpu_cull"];
  EXPECT_EQ(stats["active"], true);
  EXPECT_GT(stats["entries"].get<int>(), 10);
  EXPECT_GT(stats["camera_draws"].get<int>(), 0);
  EXPECT_GT(stats["shadow_draws"].get<int>(), 0);
  // Each chunk is drawn with a single surface, so each draw gets a command and none falls back to
  // a plain draw.
  EXPECT_EQ(stats["plain_draws"], 0);
  EXPECT_GT(lit_pixels(culled), static_cast<int>(kSize * kSize / 2));
  // The GPU kept exactly what the CPU rule keeps, in order.
  const nlohmann::json report = verify();
  EXPECT_EQ(report["mismatched_entries"], 0) << report.dump();
  EXPECT_EQ(report["order_mismatches"], 0) << report.dump();
  EXPECT_EQ(report["skipped_entries"], 0);
  // Together with the zero above: no entry was left out, so the absence of mismatches speaks for
  // the whole frame.
  EXPECT_EQ(report["checked_entries"], report["entries"]);
  EXPECT_GT(report["order_checked"].get<int>(), 0);
  EXPECT_GT(report["instances_tested"].get<int>(), 10000);
  // Fewer instances reach the vertex shader than the chunks hold.
  EXPECT_LT(report["camera"]["gpu"].get<int>(), report["instances_tested"].get<int>());
  // A lower limit as well, since a culling that kept nothing would also be below the tested count.
  EXPECT_GT(report["camera"]["gpu"].get<int>(), 1000);

  renderer->set_multimesh_gpu_cull(false);
  EXPECT_FALSE(renderer->multimesh_gpu_cull());
  const std::vector<uint8_t> whole = settled();
  EXPECT_EQ(scene3d_stats()["multimesh"]["gpu_cull"]["active"], false);
  // Off after a culled frame: the kept frame is still there to check.
  EXPECT_EQ(verify()["mismatched_entries"], 0);

  // Needed before denying compute: the running renderer has already set up its culling, and the
  // variable would come too late for it.
  restart();
  ::setenv("TAVRIC_DEBUG_DENY_COMPUTE", "1", 1);
  scene();
  const std::vector<uint8_t> denied = settled();
  EXPECT_EQ(scene3d_stats()["multimesh"]["gpu_cull"]["reason"], "unavailable");
  // Culled is compared with both others, so the drawing without compute is held to the same
  // picture as the one with culling switched off.
  for (const auto* other : {&whole, &denied}) {
    ASSERT_EQ(other->size(), culled.size());
    const auto [over, differing] = compare(culled, *other);
    EXPECT_LE(over, static_cast<int>(kSize * kSize / 200)) << differing << " pixels differ";
  }
}

TEST_F(MultiMeshCullPixelsTest, VerificationAnswers) {
  std::string report = "untouched", error;
  // Off before any frame.
  renderer->set_multimesh_gpu_cull(false);
  // The order of the cases matters: the first two refusals need a renderer that has not culled a
  // frame yet, so scene() comes only after them.
  EXPECT_FALSE(renderer->verify_multimesh_cull(report, error));
  EXPECT_EQ(error, "no frame culled on the GPU yet (off): nothing to verify");
  renderer->set_multimesh_gpu_cull(true);
  // A frame without chunks.
  frame([] {});
  // The culling is on now, but nothing was given to it, and the reason in brackets changes
  // accordingly.
  EXPECT_FALSE(renderer->verify_multimesh_cull(report, error));
  EXPECT_EQ(error, "no frame culled on the GPU yet (no MultiMeshInstance3D chunk drawn): nothing to verify");
  scene();
  settled();
  // During a frame.
  renderer->begin_frame([](Vec2) { return Transform2D{}; });
  EXPECT_FALSE(renderer->verify_multimesh_cull(report, error));
  EXPECT_EQ(error, "verify-multimesh-cull runs between frames");
  // The frame has to be closed before verify() may run. It drew no chunks, yet the culled frame
  // before it can still be checked.
  renderer->end_frame();
  const nlohmann::json before = verify();
  EXPECT_EQ(before["skipped_entries"], 0);
  // The set destroyed after the culled frame: its entries are skipped.
  renderer->destroy_multimesh_3d(set);
  const nlohmann::json after = verify();
  // The CPU side has no instances left to compare with, so each entry counts as skipped and not as
  // mismatched.
  EXPECT_EQ(after["skipped_entries"], before["entries"]);
  EXPECT_EQ(after["checked_entries"], 0);
  EXPECT_EQ(after["mismatched_entries"], 0);
}

TEST_F(MultiMeshCullPixelsTest, AFifthSurfaceOnAChunkDrawsPlain) {
  mesh = box(0.2);
  std::vector<Placed> few = field(400, 20);
  // The 8 m wide field straddles x = 0 and gives two chunks of 200 instances. Only the first is
  // drawn, but all 400 instances are uploaded because `first` and `count` index the whole set.
  std::vector<MultiMeshDrawArgs3D> one = chunks(few, 0, 0.4);
  ASSERT_FALSE(one.empty());
  std::vector<MultiMeshInstanceData3D> data;
  for (const Placed& p : few) data.push_back(p.data);
  one[0].multimesh_id = renderer->create_multimesh_3d(data.data(), static_cast<int>(data.size()));
  DrawParams3D params;
  params.shading = 0;
  const auto five = [&] {
    for (int s = 0; s < 5; ++s) {
      renderer->draw_multimesh_3d(Transform3D{}, static_cast<uint32_t>(mesh), params, UvTransform3D{}, one[0], 0);
    }
  };
  frame(five, false);
  frame(five, false);
  const nlohmann::json g = scene3d_stats()["multimesh"]["gpu_cull"];
  // The five draws share chunk, band and transform, so they share one entry, and an entry has room
  // for four commands.
  EXPECT_EQ(g["entries"], 1);
  EXPECT_EQ(g["commands"], 4);
  // Four commands drawn indirectly, the fifth surface whole, in every pass that draws them.
  ASSERT_GE(g["plain_draws"].get<int>(), 1);
  // Stated as a ratio so that it holds for any number of passes: one pass gives 4 and 1, two
  // passes 8 and 2.
  EXPECT_EQ(g["camera_draws"].get<int>(), 4 * g["plain_draws"].get<int>());
  EXPECT_EQ(verify()["mismatched_entries"], 0);
}

}  // namespace
}  // namespace game
