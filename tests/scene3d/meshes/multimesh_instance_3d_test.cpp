// MultiMeshInstance3D: what it submits per level, surface and chunk, its GPU
// data over the tree life, its bounds, and the scatter state machine (inline
// and as a loader job, region waits over a stand-in terrain, the failures it
// hands out once and the scene-wide reports).
#include "scene3d/meshes/multimesh_instance_3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "assets/asset_loader.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/navigation/navmesh_source.h"
#include "scene3d/scatter/scatter_job_3d.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

// Corners are (0, 0, 0), (1, 0, 0) and (0, 1, 0), which is why the bounds are flat in z. Vertex 0
// relies on the default position.
MeshSurface3D triangle() {
  MeshSurface3D s;
  s.vertices.resize(3);
  s.vertices[1].position[0] = 1.0f;
  s.vertices[2].position[1] = 1.0f;
  s.indices = {0, 1, 2};
  s.bounds = AABB{{0, 0, 0}, {1, 1, 0}};
  return s;
}

// The mesh bounds come from `size` alone and are not measured from the triangles, so a test can
// give two levels different extents while their surfaces stay identical.
std::shared_ptr<MeshAsset3D> mesh_of(int surfaces, double size = 1.0) {
  auto mesh = std::make_shared<MeshAsset3D>();
  for (int i = 0; i < surfaces; ++i) mesh->surfaces.push_back(triangle());
  mesh->bounds = AABB{{0, 0, 0}, {size, size, size}};
  return mesh;
}

// Rows are the top three rows of a transform with the translation in column 3; the basis, the
// height and the colours keep their defaults.
MultiMeshInstanceData3D at(float x, float z) {
  MultiMeshInstanceData3D d;
  d.rows[0][3] = x;
  d.rows[2][3] = z;
  return d;
}

// Sets only the far corner of the area, area[2] and area[3]; the near corner keeps its default. A
// density of 0 makes a rule that is valid but places nothing.
ScatterRule3D area_rule(float x1, float z1, float density = 1.0f) {
  ScatterRule3D rule;
  rule.has_area = true;
  rule.area[2] = x1;
  rule.area[3] = z1;
  rule.density = density;
  return rule;
}

// A terrain as the scatter sees it, without the terrain library: its
// resident heights, listed regions and failed reads are the test's to set.
class FakeTerrain : public Node3D {
 public:
  explicit FakeTerrain(std::string name) : Node3D(std::move(name)) { heights.region_size = 4; }
  TerrainHeights3D heights;
  // A region that is listed but not yet added to `heights` is what makes a scatter wait; adding
  // it, or putting it in `failed`, ends the wait.
  std::vector<TerrainRegionCoord3D> listed;
  std::vector<TerrainRegionCoord3D> failed;
  void add(TerrainRegionCoord3D c) {
    // A region of 4 cells a side has 5 samples a side, hence 25 heights. The 4 must match the
    // region_size set in the constructor.
    heights.add_region(make_terrain_region(c, 4, std::vector<float>(25, 0.0f), {}));
  }
};

// Returns false for other nodes, so a mesh or a plain node used as surface is not taken for a
// terrain. The view gets pointers to the node's own members, not copies, so the terrain must
// outlive any use of the view.
bool fake_terrain_view(Node& node, ScatterTerrainView3D& view) {
  auto* t = dynamic_cast<FakeTerrain*>(&node);
  if (!t) return false;
  view.heights = &t->heights;
  view.vertex_spacing = 1.0f;
  view.cells[2] = 8;
  view.cells[3] = 8;
  view.global_origin = t->get_global_transform().origin;
  view.data_regions = &t->listed;
  view.region_failed = [](const Node& n, TerrainRegionCoord3D c) {
    // The cast is unchecked: the callback is only valid for the kind of node that passed the
    // dynamic_cast above.
    for (const TerrainRegionCoord3D& f : static_cast<const FakeTerrain&>(n).failed) {
      if (f == c) return true;
    }
    return false;
  };
  return true;
}

// Gives each test its own tree, recording renderer and failure strings. The scatter terrain hook
// is shared state outside the fixture, so it is installed before each test and removed after it.
class MultiMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_scatter_terrain_hook(fake_terrain_view);
    renderer.available_3d = true;
    renderer.accept_multimeshes = true;
    static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
  }
  void TearDown() override { set_scatter_terrain_hook(nullptr); }
  template <class T>
  T* add(std::unique_ptr<T> node, Node* parent = nullptr) {
    // The tree takes ownership and the returned pointer is only borrowed: it stays valid until the
    // node, or a parent of it, is removed and destroyed.
    return static_cast<T*>((parent ? parent : tree.root())->add_child(std::move(node)));
  }
  // No mesh is set, so the node draws its default primitive, whose GPU mesh it owns itself. The
  // two instances are 40 apart with chunks of 16, which puts them in separate chunks.
  std::unique_ptr<MultiMeshInstance3D> primitive_node(const std::string& name = "Rocks") {
    auto node = std::make_unique<MultiMeshInstance3D>(name);
    node->instances = {at(0, 0), at(40, 0)};
    node->chunk_size = 16.0f;
    return node;
  }
  bool poll(MultiMeshInstance3D& node, bool block = false) {
    // Only `code` is cleared, so after a poll that reports nothing `detail` and `fix` may still
    // hold the text of an earlier failure.
    code.clear();
    return node.poll_scatter(block, code, detail, fix);
  }
  // Members are destroyed in reverse order, so it must stay declared before `tree`: nodes that go
  // down with the tree free their GPU data through it.
  testkit::RecordingRenderer renderer;  // outlives the tree
  SceneTree tree;
  std::string code, detail, fix;
};

// A level's band ends where the next level begins and borrows that level's begin margin as its end
// margin; the last level ends with the node's own range. Level 0 thus runs from 2 to 30 with
// margins 0.5 and 3, and level 2 from 80 to 200 with margins 8 and 9.
TEST_F(MultiMeshTest, LevelsDrawPerChunkWithTheBandOfEachLevel) {
  auto node = primitive_node();
  node->visibility_range_begin = 2.0f;
  node->visibility_range_begin_margin = 0.5f;
  node->visibility_range_end = 200.0f;
  node->visibility_range_end_margin = 9.0f;
  node->fade_self = true;
  node->lods.resize(2);
  node->lods[0].visibility_range_begin = 30.0f;
  node->lods[0].visibility_range_begin_margin = 3.0f;
  node->lods[1].visibility_range_begin = 80.0f;
  node->lods[1].visibility_range_begin_margin = 8.0f;
  MultiMeshInstance3D* mm = add(std::move(node));
  mm->render_3d(renderer);

  ASSERT_EQ(mm->chunks.size(), 2u);  // 40 m apart with 16 m chunks
  ASSERT_EQ(renderer.created_multimeshes.size(), 1u);
  EXPECT_EQ(renderer.created_multimeshes[0].count, 2);
  EXPECT_EQ(renderer.created_meshes.size(), 3u);  // one primitive mesh per level
  ASSERT_EQ(renderer.multimesh_draws_3d.size(), 6u);  // 3 levels x 1 surface x 2 chunks
  struct Band {
    float begin, begin_margin, end, end_margin;
  };
  const Band bands[] = {{2, 0.5f, 30, 3}, {30, 3, 80, 8}, {80, 8, 200, 9}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const auto& d = renderer.multimesh_draws_3d[i];
    // Draws come level by level with the chunks inside each level, so i / 2 is the level and i % 2
    // the chunk. Draw 3 is level 1, chunk 1.
    const Band& b = bands[i / 2];
    EXPECT_EQ(d.args.begin, b.begin);
    EXPECT_EQ(d.args.begin_margin, b.begin_margin);
    EXPECT_EQ(d.args.end, b.end);
    EXPECT_EQ(d.args.end_margin, b.end_margin);
    EXPECT_TRUE(d.args.fade_self);
    // All levels share one instance set; what differs between draws is the mesh, the band and the
    // slice of instances given by first and count.
    EXPECT_EQ(d.args.multimesh_id, 1);
    EXPECT_EQ(d.mesh, static_cast<uint32_t>(renderer.created_meshes[i / 2]));
    EXPECT_EQ(d.args.first, static_cast<uint32_t>(mm->chunks[i % 2].first));
    EXPECT_EQ(d.args.count, 1u);
  }
  // Uploaded once: the next frame only draws.
  renderer.multimesh_draws_3d.clear();
  mm->render_3d(renderer);
  EXPECT_EQ(renderer.created_multimeshes.size(), 1u);
  EXPECT_EQ(renderer.multimesh_draws_3d.size(), 6u);
}

TEST_F(MultiMeshTest, WithoutLodsEveryDrawCarriesTheNodeRange) {
  auto node = primitive_node();
  node->visibility_range_end = 60.0f;
  node->visibility_range_end_margin = 4.0f;
  MultiMeshInstance3D* mm = add(std::move(node));
  mm->render_3d(renderer);
  // One level with one surface over two chunks gives two draws, and the node's range goes to both
  // unsplit.
  ASSERT_EQ(renderer.multimesh_draws_3d.size(), 2u);
  for (const auto& d : renderer.multimesh_draws_3d) {
    EXPECT_EQ(d.args.begin, 0.0f);
    EXPECT_EQ(d.args.end, 60.0f);
    EXPECT_EQ(d.args.end_margin, 4.0f);
  }
}

TEST_F(MultiMeshTest, DrawKeyHoldsLevelAndSurfaceBelowTheNodeId) {
  // Uses up ids until a filler gets 4, so the node under test receives 5 and the expected keys can
  // be written as constants. The ASSERT on 5 below guards this assumption.
  while (tree.ensure_node_id(tree.root()->add_child(std::make_unique<Node>("filler"))) < 4) {
  }
  auto node = std::make_unique<MultiMeshInstance3D>("Rocks");
  node->instances = {at(0, 0)};
  node->set_mesh(mesh_of(1));
  node->lods.resize(2);
  node->lods[0].mesh = mesh_of(1);
  node->lods[0].visibility_range_begin = 10.0f;
  node->lods[1].mesh = mesh_of(4);
  node->lods[1].visibility_range_begin = 20.0f;
  MultiMeshInstance3D* mm = add(std::move(node));
  ASSERT_EQ(tree.ensure_node_id(mm), 5u);
  mm->render_3d(renderer);
  // The levels have 1, 1 and 4 surfaces and there is a single chunk, so six draws.
  ASSERT_EQ(renderer.multimesh_draws_3d.size(), 6u);
  // The low byte is level * 16 + surface and the node id sits above it. The last draw is level 2,
  // surface 3: 2 * 16 + 3 = 35, so its key is 5 * 256 + 35 = 1315.
  EXPECT_EQ(renderer.multimesh_draws_3d[0].key, (5u << 8) | 0u);
  EXPECT_EQ(renderer.multimesh_draws_3d[1].key, (5u << 8) | 16u);
  EXPECT_EQ(renderer.multimesh_draws_3d[5].key, (5u << 8) | 35u);

  // A node without an id draws with key 0.
  MultiMeshInstance3D loose("loose");
  loose.instances = {at(0, 0)};
  testkit::RecordingRenderer other;
  other.accept_multimeshes = true;
  loose.render_3d(other);
  ASSERT_EQ(other.multimesh_draws_3d.size(), 1u);
  EXPECT_EQ(other.multimesh_draws_3d[0].key, 0u);
}

// A scatter that places nothing ends as done, not failed. With no final instance neither the
// instance set nor the primitive mesh is uploaded, and the node reports no bounds.
TEST_F(MultiMeshTest, EmptyFinalListCreatesNothing) {
  auto node = std::make_unique<MultiMeshInstance3D>("Nothing");
  node->scatter = {area_rule(4, 4, 0.0f)};  // places none
  MultiMeshInstance3D* mm = add(std::move(node));
  mm->render_3d(renderer);
  EXPECT_EQ(mm->scatter_state, ScatterState::done);
  EXPECT_TRUE(renderer.created_multimeshes.empty());
  EXPECT_TRUE(renderer.created_meshes.empty());
  EXPECT_TRUE(renderer.multimesh_draws_3d.empty());
  AABB box;
  EXPECT_FALSE(mm->get_world_aabb(nullptr, box));
}

// The primitive mesh belongs to the node and is destroyed with its instance set; the surfaces of a
// shared mesh asset are not, since other nodes may be using them.
TEST_F(MultiMeshTest, LeavingTheTreeFreesOnlyWhatTheNodeOwnsAndReentryReusesTheResult) {
  Node3D* holder = add(std::make_unique<Node3D>("holder"));
  auto gltf = std::make_unique<MultiMeshInstance3D>("Gltf");
  gltf->instances = {at(0, 0)};
  gltf->set_mesh(mesh_of(2));
  MultiMeshInstance3D* g = add(std::move(gltf), holder);
  MultiMeshInstance3D* p = add(primitive_node("Prim"), holder);
  g->render_3d(renderer);
  p->render_3d(renderer);
  ASSERT_EQ(renderer.created_multimeshes.size(), 2u);
  ASSERT_EQ(renderer.created_meshes.size(), 3u);  // 2 asset surfaces, 1 primitive
  // Meshes are recorded in creation order: the first two are the asset surfaces drawn by `g`, the
  // third is the primitive of `p`.
  const int primitive_mesh = renderer.created_meshes[2];

  // Removing the holder takes both children out of the tree, but `taken` keeps them alive, so `g`
  // and `p` can still be read below.
  std::unique_ptr<Node> taken = tree.root()->remove_child(holder);
  ASSERT_TRUE(taken);
  EXPECT_EQ(renderer.destroyed_multimeshes, (std::vector<int>{1, 2}));
  EXPECT_EQ(renderer.destroyed_meshes, (std::vector<int>{primitive_mesh}));
  EXPECT_EQ(g->multimesh_id(), 0);
  EXPECT_TRUE(g->level_mesh_ids().empty());

  // The kept result comes back without a new expansion: a changed list is not read.
  p->instances.push_back(at(5, 5));
  tree.root()->add_child(std::move(taken));
  p->render_3d(renderer);
  ASSERT_EQ(renderer.created_multimeshes.size(), 3u);
  // The count is 2, not 3: the instance pushed while outside the tree is ignored because the node
  // is already done and uploads its kept final list again.
  EXPECT_EQ(renderer.created_multimeshes[2].count, 2);
  EXPECT_EQ(p->scatter_state, ScatterState::done);
}

// A refusal by the renderer is remembered, so later frames neither try again nor upload meshes for
// a set that can't be drawn. Letting the renderer accept is not enough on its own;
// release_gpu_sets() clears the mark and the next render uploads.
TEST_F(MultiMeshTest, RefusedInstanceSetIsNotRetriedUntilReleased) {
  renderer.accept_multimeshes = false;
  MultiMeshInstance3D* mm = add(primitive_node());
  mm->render_3d(renderer);
  mm->render_3d(renderer);
  EXPECT_TRUE(renderer.created_meshes.empty());
  EXPECT_TRUE(renderer.multimesh_draws_3d.empty());
  renderer.accept_multimeshes = true;
  mm->render_3d(renderer);
  EXPECT_TRUE(renderer.created_multimeshes.empty());
  mm->release_gpu_sets();
  mm->render_3d(renderer);
  EXPECT_EQ(renderer.created_multimeshes.size(), 1u);
}

TEST_F(MultiMeshTest, WorldBoundsCoverEveryChunkThroughTheNodeTransform) {
  auto node = std::make_unique<MultiMeshInstance3D>("Rocks");
  node->instances = {at(0, 0), at(40, 0)};
  node->set_mesh(mesh_of(1, 2.0));
  node->lods.resize(1);
  node->lods[0].mesh = mesh_of(1, 3.0);  // the larger level mesh widens every box
  node->lods[0].visibility_range_begin = 10.0f;
  node->set_position({100, 0, 0});
  MultiMeshInstance3D* mm = add(std::move(node));
  AABB box;
  EXPECT_FALSE(mm->get_world_aabb(nullptr, box));  // nothing expanded yet
  ASSERT_TRUE(poll(*mm));
  ASSERT_TRUE(mm->get_world_aabb(nullptr, box));
  // The boxes use the larger mesh, 0 to 3. With instances at 0 and 40 the local x range is 0 to
  // 43, and the node's position moves it to start at 100. In y a single layer leaves the mesh's 3.
  EXPECT_DOUBLE_EQ(box.position.x, 100.0);
  EXPECT_DOUBLE_EQ(box.size.x, 43.0);
  EXPECT_DOUBLE_EQ(box.size.y, 3.0);
}

// Having a loader doesn't by itself start a job: without rules there is nothing to compute, so the
// list is copied to the result within the poll and the handle stays 0, meaning no job.
TEST_F(MultiMeshTest, ExplicitInstancesAloneAreDoneOnTheFirstPollWithoutAJob) {
  AssetLoader loader{LoaderSettings{}};
  auto token = std::make_shared<const int>(0);
  MultiMeshInstance3D* mm = add(primitive_node());
  mm->set_scatter_loader(&loader, token);
  EXPECT_TRUE(poll(*mm));
  EXPECT_EQ(mm->scatter_state, ScatterState::done);
  EXPECT_EQ(mm->job_handle, 0u);
  EXPECT_EQ(loader.entry_count(), 0u);
  EXPECT_EQ(mm->final_instances.size(), 2u);
}

TEST_F(MultiMeshTest, RulesRunAsAJobWithAKeyCountedAcrossTheProcess) {
  AssetLoader loader{LoaderSettings{}};
  // Stands for the loader's lifetime. The node doesn't keep it alive, so resetting the last
  // reference tells the node that the loader is gone.
  auto token = std::make_shared<const int>(0);
  MultiMeshInstance3D* a = add(primitive_node("Rocks"));
  Node3D* other = add(std::make_unique<Node3D>("other"));
  // Same node name under another parent: the two job keys would collide if they were built from
  // the name alone.
  MultiMeshInstance3D* b = add(primitive_node("Rocks"), other);
  for (MultiMeshInstance3D* n : {a, b}) {
    n->scatter = {area_rule(4, 4)};
    n->set_scatter_loader(&loader, token);
    ASSERT_TRUE(n->start_scatter(code, detail, fix));
    EXPECT_EQ(n->scatter_state, ScatterState::running);
  }
  // The counter is the process's: find the first of the two keys.
  int first = 0;
  // Where the counter stands depends on the scatter jobs started earlier in this process, so the
  // number is searched for and not assumed. `a` was started first, which makes the lower number
  // its key and the next one that of `b`.
  for (int n = 1; n < 10000 && first == 0; ++n) {
    if (loader.is_known("scatter:" + std::to_string(n) + "#Rocks", 0)) first = n;
  }
  ASSERT_GT(first, 0);
  EXPECT_TRUE(loader.is_known("scatter:" + std::to_string(first + 1) + "#Rocks", 0));

  AABB box;
  EXPECT_FALSE(a->get_world_aabb(nullptr, box));  // still pending: nothing to bound
  // Blocking makes the poll wait for the job, so the result can be checked at once without a loop
  // over frames.
  EXPECT_TRUE(poll(*a, true));
  EXPECT_EQ(a->scatter_state, ScatterState::done);
  EXPECT_EQ(a->job_handle, 0u);
  EXPECT_GT(a->final_instances.size(), 2u);  // the explicit two and the placed ones
  EXPECT_TRUE(a->get_world_aabb(nullptr, box));
  // A loader that went away ends the job without a message.
  token.reset();
  // True means there is no failure to hand out, not that the scatter succeeded; the state has to
  // be read for that.
  EXPECT_TRUE(poll(*b));
  EXPECT_EQ(b->scatter_state, ScatterState::failed);
  EXPECT_EQ(b->job_handle, 0u);
}

// Paths are resolved from the scattering node, so "../" reaches its siblings. Two targets exist
// but have the wrong type and the third doesn't exist, which gives two different codes. Either way
// the two explicit instances become the final list, and the failure is reported by one poll only.
TEST_F(MultiMeshTest, SurfaceFailuresKeepTheExplicitInstances) {
  struct Case {
    const char* surface;
    const char* code;
    const char* detail;
  };
  const Case cases[] = {
      {"../Other", "scene3d.scatter.surface_unsupported",
       "scatter[0].surface '../Other' is not a Terrain3D or a MeshInstance3D"},
      {"../Plain", "scene3d.scatter.surface_unsupported",
       "scatter[0].surface '../Plain' is not a Terrain3D or a MeshInstance3D"},
      {"../Nowhere", "scene3d.scatter.surface_missing",
       "scatter[0].surface '../Nowhere' does not name a node (relative to Rocks)"},
  };
  add(primitive_node("Other"));
  add(std::make_unique<Node3D>("Plain"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.surface);
    auto node = primitive_node("Rocks");
    node->scatter = {area_rule(4, 4)};
    node->scatter[0].surface = c.surface;
    MultiMeshInstance3D* mm = add(std::move(node));
    EXPECT_FALSE(poll(*mm));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(detail, c.detail);
    EXPECT_EQ(mm->scatter_state, ScatterState::failed);
    EXPECT_EQ(mm->final_instances.size(), 2u);
    // Handed out once.
    EXPECT_TRUE(poll(*mm));
    // The returned owner is dropped, which destroys the node, so the next case starts without a
    // sibling already named Rocks.
    tree.root()->remove_child(mm);
  }
}

// The ground is raised to y = 3 while the scattering node stays at the origin, so the placed
// instances must carry a height of 3 in their own rows. The rule sets no area, so the ground mesh
// itself decides where instances go.
TEST_F(MultiMeshTest, MeshGroundIsReadInTheNodeSpace) {
  auto ground = std::make_unique<MeshInstance3D>("Ground");
  PrimitiveSpec3D plane;
  plane.kind = 1;
  plane.plane_size[0] = 10.0f;
  plane.plane_size[1] = 10.0f;
  ground->set_primitive(plane);
  ground->set_position({0, 3, 0});
  add(std::move(ground));
  auto node = std::make_unique<MultiMeshInstance3D>("Rocks");
  node->scatter = {ScatterRule3D{}};
  node->scatter[0].surface = "../Ground";
  node->scatter[0].density = 2.0f;
  MultiMeshInstance3D* mm = add(std::move(node));
  ASSERT_TRUE(poll(*mm));
  ASSERT_EQ(mm->scatter_state, ScatterState::done);
  // Only a lower bound, so the test doesn't depend on the exact number of placements; it mainly
  // keeps the loop below from passing on an empty list.
  ASSERT_GT(mm->final_instances.size(), 50u);
  for (const MultiMeshInstanceData3D& d : mm->final_instances) EXPECT_NEAR(d.rows[1][3], 3.0f, 1e-4);
}

// The rule reaches to 2 by 2, which lies inside region [0, 0] of 4 cells. That region is the only
// one waited for: [0, 1] is listed and missing too, but the rule doesn't touch it, and [1, 0] is
// already resident.
TEST_F(MultiMeshTest, TerrainRegionsAreWaitedForThenTheRuleExpands) {
  FakeTerrain* terrain = add(std::make_unique<FakeTerrain>("Ground"));
  terrain->listed = {{0, 0}, {1, 0}, {0, 1}};
  terrain->add({1, 0});
  auto node = std::make_unique<MultiMeshInstance3D>("Rocks");
  node->scatter = {area_rule(2, 2)};
  node->scatter[0].surface = "../Ground";
  MultiMeshInstance3D* mm = add(std::move(node));

  testkit::LogCapture log;
  const std::vector<Node*> roots = {tree.root()};
  // This call also starts the scatter. Waiting for a region is not a failure, so it returns true
  // and leaves the node in waiting_regions.
  EXPECT_TRUE(report_scatter_failures(roots, "scenes/main.json"));
  ASSERT_EQ(mm->scatter_state, ScatterState::waiting_regions);
  EXPECT_EQ(mm->pending_region_names(), (std::vector<std::string>{"../Ground [0, 0]"}));
  EXPECT_TRUE(report_scatter_waits(roots, "scenes/main.json", true, true));
  bool logged = false;
  for (const std::string& m : log.messages()) {
    // Parsing without exceptions turns a log line that isn't JSON into a discarded value, which
    // is_object() then filters out.
    const nlohmann::json j = nlohmann::json::parse(m, nullptr, false);
    if (!j.is_object() || j.value("code", "") != "scene3d.scatter.surface_waiting") continue;
    logged = true;
    EXPECT_EQ(j["regions"], nlohmann::json::parse(R"(["../Ground [0, 0]"])"));
    EXPECT_EQ(j["node"], "Rocks");
    EXPECT_EQ(j["file"], "scenes/main.json");
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(mm->final_instances.empty());

  // Still missing: the wait goes on; a failed read ends it.
  EXPECT_TRUE(poll(*mm));
  EXPECT_EQ(mm->scatter_state, ScatterState::waiting_regions);
  // A region whose read failed will not arrive, so it no longer holds the rule back, and the
  // scatter ends as done and not as failed.
  terrain->failed = {{0, 0}};
  EXPECT_TRUE(poll(*mm));
  EXPECT_EQ(mm->scatter_state, ScatterState::done);
}

TEST_F(MultiMeshTest, ArrivingRegionStartsTheExpansionOnTheNextPoll) {
  FakeTerrain* terrain = add(std::make_unique<FakeTerrain>("Ground"));
  terrain->listed = {{0, 0}};
  auto node = std::make_unique<MultiMeshInstance3D>("Rocks");
  node->scatter = {area_rule(2, 2, 4.0f)};
  node->scatter[0].surface = "../Ground";
  MultiMeshInstance3D* mm = add(std::move(node));
  EXPECT_TRUE(poll(*mm));
  ASSERT_EQ(mm->scatter_state, ScatterState::waiting_regions);
  // The region arrives between two polls. No loader is set, so the poll that notices it also runs
  // the expansion inline and ends as done.
  terrain->add({0, 0});
  EXPECT_TRUE(poll(*mm));
  EXPECT_EQ(mm->scatter_state, ScatterState::done);
  EXPECT_GT(mm->final_instances.size(), 0u);
}

TEST_F(MultiMeshTest, ExpansionFailureIsHandedOutOnceAndLoggedOnceWhileDrawing) {
  auto node = primitive_node();
  // An area of 1e6 by 1e6 at density 10 asks for about 1e13 placements.
  node->scatter = {area_rule(1e6f, 1e6f, 10.0f)};  // far more than the cap
  MultiMeshInstance3D* mm = add(std::move(node));
  testkit::LogCapture log;
  mm->render_3d(renderer);
  mm->render_3d(renderer);
  EXPECT_EQ(mm->scatter_state, ScatterState::failed);
  EXPECT_EQ(mm->failure_code, "scene3d.multimesh.too_many_instances");
  int lines = 0;
  // The comparison adds 1 for each message containing the code, so the sum is the number of such
  // messages.
  for (const std::string& m : log.messages()) lines += m.find("too_many_instances") != std::string::npos;
  EXPECT_EQ(lines, 1);
  // The explicit instances of the result still draw.
  EXPECT_EQ(renderer.multimesh_draws_3d.size(), 4u);
  // Rendering polled the node and already took the failure, so a later poll has nothing left to
  // hand out.
  EXPECT_TRUE(poll(*mm));
}

// The scene-wide report and the polls share one failure that is given out once. After
// report_scatter_failures() has logged it, the wait report, a direct poll and a render must all
// stay silent, so the message count remains 1.
TEST_F(MultiMeshTest, ReportedStartFailureIsNotHandedOutAgain) {
  auto node = primitive_node();
  node->scatter = {area_rule(4, 4)};
  node->scatter[0].surface = "../Missing";
  MultiMeshInstance3D* mm = add(std::move(node));
  testkit::LogCapture log;
  const std::vector<Node*> roots = {tree.root()};
  EXPECT_FALSE(report_scatter_failures(roots, "scenes/main.json"));
  ASSERT_EQ(log.messages().size(), 1u);
  const nlohmann::json line = nlohmann::json::parse(log.messages()[0]);
  EXPECT_EQ(line["code"], "scene3d.scatter.surface_missing");
  EXPECT_EQ(line["key"], "scatter");
  EXPECT_EQ(line["node"], "Rocks");
  EXPECT_EQ(line["file"], "scenes/main.json");
  EXPECT_TRUE(report_scatter_waits(roots, "scenes/main.json", true, true));
  EXPECT_TRUE(poll(*mm));
  mm->render_3d(renderer);
  EXPECT_EQ(log.messages().size(), 1u);
}

// The bake reads the expanded result and not the `instances` list, so the region yields nothing
// until the first poll has run. The hooks are shared state outside the fixture; the multimesh one
// is cleared on the last line because TearDown() only resets the terrain hook.
TEST_F(MultiMeshTest, NavigationBakeTakesTheMeshOncePerInstance) {
  install_multimesh_hooks();
  Node3D* region = add(std::make_unique<Node3D>("region"));
  auto node = primitive_node();
  node->set_position({0, 1, 0});
  MultiMeshInstance3D* mm = add(std::move(node), region);
  NavmeshSource source;
  gather_navmesh_source(*region, NavmeshBakeSettings{}, source);
  EXPECT_TRUE(source.vertices.empty()) << "nothing placed before the expansion";
  ASSERT_TRUE(poll(*mm));
  gather_navmesh_source(*region, NavmeshBakeSettings{}, source);
  // Counted from the default primitive instead of written as a number, so the check is exactly one
  // copy of the mesh for each of the two instances.
  const size_t box_triangles = build_primitive_mesh(PrimitiveSpec3D{}).indices.size() / 3;
  ASSERT_EQ(source.indices.size() / 3, 2 * box_triangles);
  // The second instance stands 40 m along x, lifted with the node.
  double max_x = -1e9, min_y = 1e9;
  for (const auto& v : source.vertices) {
    max_x = std::max<double>(max_x, v.x);
    min_y = std::min<double>(min_y, v.y);
  }
  // The default box reaches 0.5 from its centre: 40 + 0.5 = 40.5 in x, and with the node lifted by
  // 1, 1 - 0.5 = 0.5 in y.
  EXPECT_NEAR(max_x, 40.5, 1e-5);
  EXPECT_NEAR(min_y, 0.5, 1e-5);
  set_navmesh_source_hook(NavmeshSourceSeam::MultiMesh, nullptr);
}

}  // namespace
}  // namespace game
