// A Terrain3D's frames on a recording renderer: when it uploads, updates
// and destroys its terrain, what its draw carries, its probe-capture
// proxies and its collision lines; and the upload record of its heights.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scene/scene_tree.h"
#include "renderer/render3d/terrain/terrain_draw_3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"
#include "testkit/recording_renderer.h"
#include "world/terrain_3d.h"

namespace game {
namespace {

// Cells along one side of a region. A region stores kN + 1 = 5 samples per side, because
// neighbours repeat the samples on their shared edge: region (1, 0) starts at sample 4, where
// region (0, 0) ends. Regions (0, 0) and (1, 0) together therefore span samples 0 to 8 in x and 0
// to 4 in z, the numbers the tests below expect.
constexpr int32_t kN = 4;

// Every sample has the same height, so expected heights need no interpolation. Without a hole the
// hole vector stays empty instead of being filled with zeros, and the upload record then carries a
// null hole pointer for that region.
TerrainRegionRef flat_region(int32_t rx, int32_t rz, float height = 2.0f, bool with_hole = false) {
  std::vector<float> h(static_cast<size_t>(kN + 1) * (kN + 1), height);
  std::vector<uint8_t> holes;
  if (with_hole) {
    holes.assign(h.size(), 0);
    // Samples are stored row by row in z, so index 6 is 1 * 5 + 1, the interior sample (1, 1).
    holes[6] = 1;
  }
  return make_terrain_region({rx, rz}, kN, std::move(h), std::move(holes));
}

// The recording renderer with its terrain calls listed ("upload 1",
// "update 1", "destroy 1") and each created mesh's vertices kept. Terrain
// ids count from 1 (0 while refuse_terrains is set); updates answer
// !refuse_terrain_updates.
class TerrainRecorder : public testkit::RecordingRenderer {
 public:
  struct TerrainCall {
    std::string what;
    size_t regions = 0;
  };
  std::vector<TerrainCall> terrain_calls;
  std::vector<TerrainDraw3D> terrain_draws;
  std::vector<std::vector<MeshVertex3D>> mesh_vertices;
  bool refuse_terrains = false;
  bool refuse_terrain_updates = false;
  int next_terrain_id = 1;

  int upload_terrain(const TerrainUploadDesc3D& desc) override {
    // A refusal does not advance the counter. After a refused "upload 0" the next accepted upload
    // is therefore "upload 1", not "upload 2".
    const int id = refuse_terrains ? 0 : next_terrain_id++;
    // Only the region count is kept, not the descriptor, because the descriptor's regions point
    // into the heights' own storage.
    terrain_calls.push_back({"upload " + std::to_string(id), desc.regions.size()});
    return id;
  }
  bool update_terrain(int id, const TerrainUploadDesc3D& desc) override {
    // The call is logged before the answer is given, so a refused update still appears in the
    // list.
    terrain_calls.push_back({"update " + std::to_string(id), desc.regions.size()});
    return !refuse_terrain_updates;
  }
  void destroy_terrain(int id) override { terrain_calls.push_back({"destroy " + std::to_string(id), 0}); }
  void draw_terrain(const TerrainDraw3D& draw) override { terrain_draws.push_back(draw); }
  int create_mesh_3d(const MeshVertex3D* vertices, uint32_t count, const uint32_t* indices, int index_count) override {
    // The base class decides whether the mesh is accepted, and 0 means refused. The vertices are
    // copied only for accepted meshes, so mesh_vertices has no entry for a refusal, and the copies
    // stay readable after the caller's buffer is gone.
    const int id = RecordingRenderer::create_mesh_3d(vertices, count, indices, index_count);
    if (id != 0) mesh_vertices.emplace_back(vertices, vertices + count);
    return id;
  }
};

// Keeps the texts alone, so that a test can compare a whole sequence of calls in one expectation.
// Region counts are checked separately through terrain_calls.
std::vector<std::string> calls(const TerrainRecorder& r) {
  std::vector<std::string> out;
  for (const auto& c : r.terrain_calls) out.push_back(c.what);
  return out;
}

class TerrainDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { install_terrain_hooks(); }

  // A terrain in the tree; `regions` are listed and preloaded, `later` are
  // listed and left for request_region.
  Terrain3D* add_terrain(std::vector<TerrainRegionRef> regions, std::vector<TerrainRegionRef> later = {}) {
    auto t = std::make_unique<Terrain3D>("Ground");
    // The tree takes ownership, and the returned pointer is valid while the node lives. The node
    // enters the tree before it gets its data.
    Terrain3D* node = static_cast<Terrain3D*>(tree_.root()->add_child(std::move(t)));
    auto reader = std::make_unique<TerrainMemoryReader3D>();
    std::vector<TerrainRegionCoord3D> preload;
    for (auto& r : regions) {
      preload.push_back(r->coord);
      reader->add(r);
    }
    for (auto& r : later) reader->add(r);
    // The bounds are fixed at samples 0 to 8 by 0 to 4, whichever regions are listed.
    const int64_t lo[2] = {0, 0};
    const int64_t hi[2] = {2 * kN, kN};
    // The final true makes set_data request the preload list and attach the results before it
    // returns. Regions in `later` are known to the reader but stay out until a test requests them.
    node->set_data(kN, nullptr, lo, hi, std::move(reader), preload, true);
    return node;
  }

  // Renderers outlive the tree: the node releases on them when it goes.
  TerrainRecorder a_;
  TerrainRecorder b_;
  SceneTree tree_;
};

TEST_F(TerrainDrawTest, ATerrainWithoutDataCallsNothing) {
  Terrain3D* t = add_terrain({});
  // The 3D path and the debug lines are both switched on, so the empty lists below are due to the
  // missing data and not to a disabled output.
  a_.available_3d = true;
  tree_.set_physics_debug_draw(true);
  for (int frame = 0; frame < 2; ++frame) t->render_3d(a_);
  EXPECT_TRUE(a_.terrain_calls.empty());
  EXPECT_TRUE(a_.terrain_draws.empty());
  EXPECT_TRUE(a_.created_meshes.empty());
  EXPECT_TRUE(a_.line_draws_3d.empty());
}

// The settings have different values from one another where they could be confused, such as a size
// of 32 against 5 levels, so a draw that mixed up two fields would fail.
TEST_F(TerrainDrawTest, UploadsOnceThenDrawsEveryFrameWithTheNodesSettings) {
  Terrain3D* t = add_terrain({flat_region(0, 0), flat_region(1, 0)});
  t->set_position({3.0, 1.0, -2.0});
  t->vertex_spacing = 2.0f;
  t->mesh_size = 32;
  t->mesh_lods = 5;
  t->cast_shadow = 0;
  t->render_layers = 0x5;
  // The scale lands on the diagonal of the draw's uv transform: 4 in row 0 for u and 8 in row 1
  // for v, with a zero beside them because nothing is rotated.
  t->draw_material.uv_scale = {4.0f, 8.0f};
  t->draw_material.albedo_color = {0.5f, 0.25f, 1.0f, 1.0f};
  auto set = std::make_shared<TerrainLayerSet3D>();
  t->layer_set = set;
  for (int frame = 0; frame < 3; ++frame) t->render_3d(a_);

  // Three frames give three draws but a single upload: unchanged data is not sent again.
  EXPECT_EQ(calls(a_), (std::vector<std::string>{"upload 1"}));
  EXPECT_EQ(a_.terrain_calls[0].regions, 2u);
  EXPECT_EQ(t->terrain_id(), 1);
  EXPECT_EQ(t->upload_count(), 1u);
  ASSERT_EQ(a_.terrain_draws.size(), 3u);
  const TerrainDraw3D& d = a_.terrain_draws.back();
  EXPECT_EQ(d.handle, 1);
  EXPECT_EQ(d.transform.origin, (Vec3d{3.0, 1.0, -2.0}));
  EXPECT_EQ(d.cell_size, 2.0f);
  EXPECT_EQ(d.piece_size, 32);
  EXPECT_EQ(d.level_count, 5);
  EXPECT_EQ(d.material.casts_shadows, 0);
  EXPECT_EQ(d.material.render_layers, 0x5u);
  EXPECT_EQ(d.render_layers, 0x5u);
  EXPECT_EQ(d.material.albedo_color.g, 0.25f);
  // Compared by address, after a cast to the base type that the material refers to: the draw
  // points at the node's own layer set, not at a copy.
  EXPECT_EQ(d.material.terrain_layers, static_cast<const TerrainLayers3D*>(set.get()));
  EXPECT_EQ(d.uv.row0[0], 4.0f);
  EXPECT_EQ(d.uv.row1[1], 8.0f);
  EXPECT_EQ(d.uv.row0[1], 0.0f);
}

TEST_F(TerrainDrawTest, SwitchingRenderersReleasesOnTheOldAndUploadsToTheNewInTheSameFrame) {
  Terrain3D* t = add_terrain({flat_region(0, 0)});
  a_.available_3d = b_.available_3d = true;
  t->render_3d(a_);
  ASSERT_FALSE(a_.created_meshes.empty());
  ASSERT_EQ(a_.terrain_draws.size(), 1u);

  // Different starting ids keep the two renderers apart. If the node carried terrain 1 or a mesh
  // id over from the first renderer, the handle 7 or the mesh list checked below would not match.
  b_.next_terrain_id = 7;
  b_.next_mesh_id = 100;
  t->render_3d(b_);
  EXPECT_EQ(calls(a_), (std::vector<std::string>{"upload 1", "destroy 1"}));
  EXPECT_EQ(a_.destroyed_meshes, a_.created_meshes);
  EXPECT_EQ(a_.terrain_draws.size(), 1u);
  EXPECT_EQ(calls(b_), (std::vector<std::string>{"upload 7"}));
  ASSERT_EQ(b_.terrain_draws.size(), 1u);
  EXPECT_EQ(b_.terrain_draws[0].handle, 7);
  // The recorder lists created meshes as int while the draw carries uint32_t, so the ids are
  // converted before the comparison.
  std::vector<uint32_t> b_meshes(b_.created_meshes.begin(), b_.created_meshes.end());
  EXPECT_EQ(b_.terrain_draws[0].capture_meshes, b_meshes);
}

TEST_F(TerrainDrawTest, RegionsAttachedInOneFrameUpdateOnceOnTheNext) {
  Terrain3D* t = add_terrain({flat_region(0, 0)}, {flat_region(1, 0), flat_region(0, 1), flat_region(1, 1)});
  t->render_3d(a_);
  // Requesting alone changes nothing on the renderer. The regions become part of the data in
  // attach_finished, and the next render sends all three in one update.
  for (TerrainRegionCoord3D c : {TerrainRegionCoord3D{1, 0}, {0, 1}, {1, 1}}) t->request_region(c);
  EXPECT_EQ(t->attach_finished(), 3);
  t->render_3d(a_);
  // A further frame without a change must add neither an update nor an upload.
  t->render_3d(a_);
  EXPECT_EQ(calls(a_), (std::vector<std::string>{"upload 1", "update 1"}));
  EXPECT_EQ(a_.terrain_calls[1].regions, 4u);
  // The count includes accepted updates: one upload and one update make 2.
  EXPECT_EQ(t->upload_count(), 2u);
  // Evicting also re-uploads.
  ASSERT_TRUE(t->evict_region({1, 1}));
  t->render_3d(a_);
  // The previous call was also "update 1", so the text alone would not show a new call. The region
  // count falling from 4 to 3 does.
  EXPECT_EQ(calls(a_).back(), "update 1");
  EXPECT_EQ(a_.terrain_calls.back().regions, 3u);
}

TEST_F(TerrainDrawTest, WithoutThe3DPathTheDrawGoesOutWithoutProxiesAndNoneAreBuilt) {
  Terrain3D* t = add_terrain({flat_region(0, 0), flat_region(1, 0)});
  // The flag holds back only the proxy meshes. The terrain itself is still uploaded and drawn on
  // both frames.
  a_.available_3d = false;
  t->render_3d(a_);
  t->render_3d(a_);
  ASSERT_EQ(a_.terrain_draws.size(), 2u);
  EXPECT_TRUE(a_.terrain_draws[1].capture_meshes.empty());
  EXPECT_TRUE(a_.created_meshes.empty());

  a_.available_3d = true;
  t->render_3d(a_);
  t->render_3d(a_);
  // The number of proxies is left open here. It is remembered so that the old ids can be told from
  // the rebuilt ones further down.
  const size_t built = a_.created_meshes.size();
  ASSERT_GT(built, 0u);
  EXPECT_EQ(a_.terrain_draws.back().capture_meshes, t->proxy_ids());
  // The next frame reuses them.
  EXPECT_TRUE(a_.destroyed_meshes.empty());
  // A data change rebuilds them, destroying the old ones first.
  ASSERT_TRUE(t->evict_region({1, 0}));
  t->render_3d(a_);
  // created_meshes now holds the old ids followed by the new ones, so its first `built` entries
  // are the old set. Equality with destroyed_meshes shows that each old proxy was released and no
  // new one was.
  std::vector<int> first(a_.created_meshes.begin(), a_.created_meshes.begin() + static_cast<long>(built));
  EXPECT_EQ(a_.destroyed_meshes, first);
}

TEST_F(TerrainDrawTest, ProxyVerticesAreOpaqueWhiteAndTheirUvSpansTheDataRectangle) {
  Terrain3D* t = add_terrain({flat_region(0, 0, 3.0f), flat_region(1, 0, 3.0f)});
  // With a spacing other than 1, metres and sample indices differ, so a uv computed from the wrong
  // one would show. Sample 8 lies at x = 4, and 4 / 0.5 / 8 gives u = 1.
  t->vertex_spacing = 0.5f;
  a_.available_3d = true;
  a_.refuse_meshes = false;
  t->render_3d(a_);
  ASSERT_FALSE(a_.mesh_vertices.empty());
  // The starting values lie far outside the uv range, so the first vertex replaces them.
  float min_u = 1e9f, max_u = -1e9f, min_v = 1e9f, max_v = -1e9f;
  for (const auto& mesh : a_.mesh_vertices) {
    for (const MeshVertex3D& v : mesh) {
      EXPECT_EQ(v.position[1], 3.0f);
      EXPECT_NEAR(v.normal[1], 1.0f, 1e-6);
      // The data rectangle is samples [0, 8] x [0, 4].
      EXPECT_NEAR(v.uv[0], v.position[0] / 0.5f / 8.0f, 1e-6);
      EXPECT_NEAR(v.uv[1], v.position[2] / 0.5f / 4.0f, 1e-6);
      min_u = std::min(min_u, v.uv[0]);
      max_u = std::max(max_u, v.uv[0]);
      min_v = std::min(min_v, v.uv[1]);
      max_v = std::max(max_v, v.uv[1]);
      for (uint8_t c : v.color) EXPECT_EQ(c, 255);
    }
  }
  // The ends are compared exactly: the proxies must reach both borders of the data rectangle, not
  // merely stay inside it.
  EXPECT_EQ(min_u, 0.0f);
  EXPECT_EQ(max_u, 1.0f);
  EXPECT_EQ(min_v, 0.0f);
  EXPECT_EQ(max_v, 1.0f);
  // A refused mesh is left out of the list.
  a_.refuse_meshes = true;
  // Evicting marks the data as changed, which forces a rebuild. Otherwise the existing proxies
  // would be reused and the refusal would not come into play.
  ASSERT_TRUE(t->evict_region({1, 0}));
  t->render_3d(a_);
  EXPECT_TRUE(t->proxy_ids().empty());
  EXPECT_TRUE(a_.terrain_draws.back().capture_meshes.empty());
}

TEST_F(TerrainDrawTest, AFailedUploadStaysUndrawnUntilTheDataChanges) {
  Terrain3D* t = add_terrain({flat_region(0, 0)}, {flat_region(1, 0)});
  a_.refuse_terrains = true;
  a_.available_3d = true;
  t->render_3d(a_);
  t->render_3d(a_);
  // Two frames, one call: the failed attempt is remembered and not repeated each frame. Nothing is
  // drawn and no proxies are built, although the 3D path is available.
  EXPECT_EQ(calls(a_), (std::vector<std::string>{"upload 0"}));
  EXPECT_TRUE(a_.terrain_draws.empty());
  EXPECT_TRUE(a_.created_meshes.empty());

  a_.refuse_terrains = false;
  t->render_3d(a_);
  EXPECT_EQ(calls(a_).size(), 1u) << "no retry without a data change";
  // Attaching a region is the data change that allows a new attempt. As no terrain exists yet,
  // this is an upload and not an update.
  t->request_region({1, 0});
  ASSERT_EQ(t->attach_finished(), 1);
  t->render_3d(a_);
  EXPECT_EQ(calls(a_), (std::vector<std::string>{"upload 0", "upload 1"}));
  EXPECT_EQ(a_.terrain_draws.size(), 1u);
  // The refused upload is not counted.
  EXPECT_EQ(t->upload_count(), 1u);
}

TEST_F(TerrainDrawTest, AnUpdateTheStoreRefusesUploadsAnew) {
  Terrain3D* t = add_terrain({flat_region(0, 0)}, {flat_region(1, 0)});
  t->render_3d(a_);
  a_.refuse_terrain_updates = true;
  t->request_region({1, 0});
  ASSERT_EQ(t->attach_finished(), 1);
  t->render_3d(a_);
  // All of the last three calls belong to one frame: the refused update is followed by the release
  // of terrain 1 and a full upload, so the second draw already uses handle 2.
  EXPECT_EQ(calls(a_), (std::vector<std::string>{"upload 1", "update 1", "destroy 1", "upload 2"}));
  ASSERT_EQ(a_.terrain_draws.size(), 2u);
  EXPECT_EQ(a_.terrain_draws[1].handle, 2);
  // Two accepted uploads. The refused update adds nothing.
  EXPECT_EQ(t->upload_count(), 2u);
}

TEST_F(TerrainDrawTest, LeavingTheTreeReleasesAndComingBackUploadsAgain) {
  auto* t = add_terrain({flat_region(0, 0)});
  a_.available_3d = true;
  t->render_3d(a_);
  const std::vector<int> proxies = a_.created_meshes;
  // remove_child hands the node over to `held`, which keeps `t` valid while it is outside the
  // tree.
  std::unique_ptr<Node> held = tree_.root()->remove_child(t);
  ASSERT_TRUE(held);
  EXPECT_EQ(calls(a_), (std::vector<std::string>{"upload 1", "destroy 1"}));
  EXPECT_EQ(a_.destroyed_meshes, proxies);
  // An id of 0 means that the node holds no terrain on a renderer.
  EXPECT_EQ(t->terrain_id(), 0);
  tree_.root()->add_child(std::move(held));
  t->render_3d(a_);
  // Neither the data nor the renderer has changed, yet the terrain goes up again, because leaving
  // the tree gave up the earlier copy.
  EXPECT_EQ(calls(a_).back(), "upload 2");
  EXPECT_EQ(a_.terrain_draws.back().handle, 2);
}

TEST_F(TerrainDrawTest, CollisionLinesOnlyWithPhysicsDebugDrawing) {
  Terrain3D* t = add_terrain({flat_region(0, 0), flat_region(1, 0)});
  t->render_3d(a_);
  EXPECT_TRUE(a_.line_draws_3d.empty());
  tree_.set_physics_debug_draw(true);
  t->render_3d(a_);
  ASSERT_EQ(a_.line_draws_3d.size(), 1u);
  const auto& lines = a_.line_draws_3d[0];
  EXPECT_EQ(lines.color.r, 0.0f);
  EXPECT_EQ(lines.color.g, 0.6f);
  EXPECT_EQ(lines.color.b, 0.7f);
  EXPECT_EQ(lines.color.a, 1.0f);
  // Depth testing is off, so the ground does not hide the lines.
  EXPECT_EQ(lines.depth_tested, 0);
  // A box of 12 edges around each region's field, placed in x over [0, 8].
  EXPECT_EQ(lines.count, 24);
  double lo = 1e9, hi = -1e9;
  for (const Vec3d& p : lines.points) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  EXPECT_NEAR(lo, 0.0, 1e-4);
  EXPECT_NEAR(hi, 8.0, 1e-4);
}

TEST(TerrainUploadRecord, FollowsTheHeightsOrderWithHolesFarMapAndBounds) {
  TerrainHeights3D h;
  h.region_size = kN;
  // The regions are added out of order and expected by z first, then by x: (3, 0), (0, 1), (1, 1).
  // The region with the hole goes in first and comes out last.
  h.add_region(flat_region(1, 1, 5.0f, true));
  h.add_region(flat_region(0, 1, 1.0f));
  h.add_region(flat_region(3, 0, 2.0f));
  auto far = std::make_shared<TerrainFar3D>();
  far->origin_x = -8;
  far->origin_z = -4;
  far->step = 4;
  far->width = 6;
  far->height = 5;
  // The far map has 6 * 5 = 30 samples, with one height and four splat bytes each.
  far->heights.assign(30, 0.5f);
  far->splat.assign(30 * 4, 9);
  far->min_height = -1.0f;
  far->max_height = 0.5f;
  h.far = far;
  const int64_t lo[2] = {-2, -1};
  const int64_t hi[2] = {16, 8};
  TerrainUploadDesc3D d;
  build_terrain_upload(h, lo, hi, d);
  EXPECT_EQ(d.region_size, kN);
  ASSERT_EQ(d.regions.size(), 3u);
  const int expected[3][2] = {{3, 0}, {0, 1}, {1, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d.regions[i].x, expected[i][0]);
    EXPECT_EQ(d.regions[i].z, expected[i][1]);
    // The record points at the regions' own arrays, as it does for the far map's heights and
    // splat. The heights must therefore outlive any use of the record.
    EXPECT_EQ(d.regions[i].heights, h.regions[i]->heights.data());
  }
  EXPECT_EQ(d.regions[0].holes, nullptr);
  ASSERT_NE(d.regions[2].holes, nullptr);
  EXPECT_EQ(d.regions[2].holes[6], 1);
  EXPECT_TRUE(d.far_present);
  EXPECT_EQ(d.far_origin_x, -8);
  EXPECT_EQ(d.far_origin_z, -4);
  EXPECT_EQ(d.far_step, 4);
  EXPECT_EQ(d.far_width, 6);
  EXPECT_EQ(d.far_height, 5);
  EXPECT_EQ(d.far_heights, far->heights.data());
  EXPECT_EQ(d.far_color, far->splat.data());
  // A step of 4 samples is two doublings of 1, hence level 2.
  EXPECT_EQ(d.far_level, 2);
  // The range joins regions and far map. The low end is the far map's stated minimum of -1,
  // although all its samples are 0.5, and the high end is region (1, 1) at 5.
  EXPECT_EQ(d.min_height, -1.0f);
  EXPECT_EQ(d.max_height, 5.0f);
  EXPECT_EQ(d.extent, (std::array<int64_t, 4>{-2, -1, 16, 8}));
  int64_t x0, z0, x1, z1;
  ASSERT_TRUE(h.sample_bounds(x0, z0, x1, z1));
  EXPECT_EQ(d.data_bounds, (std::array<int64_t, 4>{x0, z0, x1, z1}));

  // Nothing resident: the record's own defaults.
  TerrainHeights3D none;
  // The record filled above is reused, so building from empty heights must also clear what the
  // earlier call left in it.
  build_terrain_upload(none, lo, hi, d);
  EXPECT_TRUE(d.regions.empty());
  EXPECT_FALSE(d.far_present);
  EXPECT_EQ(d.far_level, kTerrainNoFarLevel);
  EXPECT_EQ(d.far_step, 1);
  // A maximum below the minimum denotes an empty rectangle.
  EXPECT_EQ(d.data_bounds, (std::array<int64_t, 4>{0, 0, -1, -1}));
  EXPECT_EQ(d.min_height, 0.0f);
}

}  // namespace
}  // namespace game
