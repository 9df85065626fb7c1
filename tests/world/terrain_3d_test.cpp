// The Terrain3D node on a real scene tree and its Bullet world: region
// bodies, their layers and places, ray picks through holes, the transform
// report, data replacement and failures.
#include "world/terrain_3d.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/navigation/navmesh_bake.h"
#include "physics/physics_server_3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/bodies/physics_lint_collect.h"
#include "scene/scene_tree.h"
#include "scene3d/navigation/navmesh_source.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Cells along one side of a region, which stores kN + 1 = 5 samples per side. With the default
// spacing of 1 m a region is 4 m wide and its centre lies 2 m from its corner in x and z. The body
// positions expected below are the node's position plus the region's corner plus that 2 m.
constexpr int32_t kN = 4;

// A planar surface, so any point of a cell has a known height.
float plane(int64_t sx, int64_t sz) { return 1.0f + 0.5f * static_cast<float>(sx) + 0.25f * static_cast<float>(sz); }

// Heights are taken from the plane at terrain-wide sample indices, so neighbouring regions agree
// on their shared edge: sample 4 along z = 0 is 3.0 both as the last sample of region (0, 0) and
// as the first of region (1, 0). Hole samples are given as local (x, z) pairs.
TerrainRegionRef region_at(int32_t rx, int32_t rz, std::vector<std::pair<int, int>> hole_samples = {}) {
  std::vector<float> h(static_cast<size_t>(kN + 1) * (kN + 1));
  std::vector<uint8_t> holes;
  if (!hole_samples.empty()) holes.assign(h.size(), 0);
  // Rows run along x and follow one another in z. The region coordinate is widened before the
  // multiplication, so that the product is computed in 64 bits.
  for (int lz = 0; lz <= kN; ++lz)
    for (int lx = 0; lx <= kN; ++lx) h[lz * (kN + 1) + lx] = plane(int64_t{rx} * kN + lx, int64_t{rz} * kN + lz);
  // With no hole samples this loop does not run, and `holes` stays empty. Sample (3, 3) would be
  // index 3 * 5 + 3 = 18.
  for (auto [lx, lz] : hole_samples) holes[lz * (kN + 1) + lx] = 1;
  return make_terrain_region({rx, rz}, kN, std::move(h), std::move(holes));
}

// Records what the node asks, answering from a memory reader.
class RecordingReader : public TerrainRegionReader3D {
 public:
  // The log is borrowed. The reader moves into the node, so the test keeps the log itself and can
  // go on reading it afterwards.
  explicit RecordingReader(std::vector<std::string>* log) : log_(log) {}
  TerrainMemoryReader3D inner;
  void request_region(TerrainRegionCoord3D c) override {
    log_->push_back("request " + std::to_string(c.x) + "," + std::to_string(c.z));
    inner.request_region(c);
  }
  void poll_results(std::vector<TerrainRegionResult3D>& out) override {
    log_->push_back("poll");
    inner.poll_results(out);
  }
  // Nothing is passed on, because the memory reader's results come through with the next poll.
  void wait_pending() override { log_->push_back("wait"); }

 private:
  std::vector<std::string>* log_;
};

class Terrain3DTest : public ::testing::Test {
 protected:
  void SetUp() override { install_terrain_hooks(); }

  // A terrain in the tree holding the given regions (all listed, preloaded).
  Terrain3D* add_terrain(std::vector<TerrainRegionRef> regions, const Vec3d& at = {}) {
    auto t = std::make_unique<Terrain3D>("Ground");
    t->set_position(at);
    // The node joins the tree before it gets its data, so a physics world is there when the
    // regions attach. The pointer is borrowed from the tree.
    terrain_ = static_cast<Terrain3D*>(tree_.root()->add_child(std::move(t)));
    set_regions(*terrain_, std::move(regions));
    return terrain_;
  }

  // Static, so that it also serves a terrain that belongs to no tree. Every region passed is
  // listed in the reader and preloaded, in the order given. The bounds stay at one region's size
  // whatever is passed.
  static void set_regions(Terrain3D& t, std::vector<TerrainRegionRef> regions) {
    auto reader = std::make_unique<TerrainMemoryReader3D>();
    std::vector<TerrainRegionCoord3D> coords;
    int64_t lo[2] = {0, 0};
    int64_t hi[2] = {kN, kN};
    for (auto& r : regions) {
      coords.push_back(r->coord);
      reader->add(r);
    }
    t.set_data(kN, nullptr, lo, hi, std::move(reader), coords, true);
  }

  PhysicsServer3D& world() { return tree_.physics_server_3d(); }

  SceneTree tree_;
  Terrain3D* terrain_ = nullptr;
};

// Each vertical ray is asked twice, through the node's own intersect_ray and through the world's
// ray cast, and both must agree with the plane. The node's position is off the origin on all axes,
// so mixing up local and world coordinates would show.
TEST_F(Terrain3DTest, ARayMissesThroughAHoleAndHitsBesideItAtTheSampledHeight) {
  // Samples (3, 3) and (4, 4) are holes: both triangles of cell (3, 3) go.
  const Vec3d at{10.0, 5.0, -3.0};
  Terrain3D* t = add_terrain({region_at(0, 0, {{3, 3}, {4, 4}})}, at);
  ASSERT_EQ(t->body_count(), 1u);
  struct Case {
    double x, z;  // local metres
    bool hits;
  };
  // The last point lies in cell (3, 3), where both triangles are missing, so the ray finds nothing
  // below it. The others lie on solid cells: at (1.5, 0.5) the plane gives 1 + 0.75 + 0.125 =
  // 1.875, which is 6.875 in the world.
  for (const Case& c : {Case{1.5, 0.5, true}, Case{0.2, 2.7, true}, Case{3.6, 3.6, false}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    const Vec3d from{at.x + c.x, 50.0, at.z + c.z};
    const double expected_y = at.y + 1.0 + 0.5 * c.x + 0.25 * c.z;
    double t_hit = -1.0;
    const int answer = t->intersect_ray(from, {0.0, -1.0, 0.0}, t_hit);
    // The script's 3D ray query goes through the world's ray cast.
    RayQuery3D q;
    q.from = from;
    // A ray query takes end points instead of a direction, so the segment runs from y = 50 to y =
    // -50, well past the surface on both sides.
    q.to = {from.x, -50.0, from.z};
    const RayHit3D hit = world().cast_ray(q);
    if (!c.hits) {
      EXPECT_EQ(answer, Node3D::kRayMissed);
      EXPECT_FALSE(hit.hit);
      continue;
    }
    ASSERT_EQ(answer, Node3D::kRayHit);
    // The direction has unit length, so t_hit is a distance in metres, and subtracting it from the
    // start gives the height of the hit.
    EXPECT_NEAR(from.y - t_hit, expected_y, 1e-3);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.point.y, expected_y, 1e-3);
    EXPECT_EQ(hit.collider, t->region_body({0, 0}));
    EXPECT_EQ(world().body_node(hit.collider), t);
    float h = 0.0f;
    Vec3d n;
    // Heights are sampled in the terrain's local metres, so the node's y is added before the
    // comparison.
    ASSERT_TRUE(t->heights().sample_height_normal(c.x, c.z, 1.0f, h, n));
    EXPECT_NEAR(at.y + h, expected_y, 1e-4);
  }
}

TEST_F(Terrain3DTest, RaysAndBoundsNeedDataAndATree) {
  Terrain3D loose("Loose");
  // This terrain has data but no tree, so there is no world to cast a ray in, and the answer is a
  // plain miss.
  set_regions(loose, {region_at(0, 0)});
  double t = 0.0;
  EXPECT_EQ(loose.intersect_ray({1, 10, 1}, {0, -1, 0}, t), Node3D::kRayMissed) << "no physics world";
  Terrain3D empty("Empty");
  AABB box;
  EXPECT_FALSE(empty.get_world_aabb(nullptr, box));

  Terrain3D* placed = add_terrain({region_at(0, 0), region_at(1, 0)}, {10.0, 5.0, -3.0});
  ASSERT_TRUE(placed->get_world_aabb(nullptr, box));
  // The plane is lowest at sample (0, 0), with height 1, so the box starts at 5 + 1 = 6. It rises
  // to plane(8, 4) = 6 above the node, which makes it 5 high. It is 8 wide, for two regions of 4
  // cells.
  EXPECT_EQ(box.position, (Vec3d{10.0, 6.0, -3.0}));
  EXPECT_EQ(box.size, (Vec3d{8.0, plane(8, 4) - 1.0f, 4.0}));
}

TEST_F(Terrain3DTest, RegionBodiesAreCentredStaticHeightFieldsWithTheNodesLayers) {
  auto t = std::make_unique<Terrain3D>("Ground");
  // Layer and mask are set before the node has a tree or data, so the bodies must pick them up
  // when they are created.
  t->set_collision_layer(2);
  t->set_collision_mask(5);
  t->set_position({1.0, 2.0, 3.0});
  terrain_ = static_cast<Terrain3D*>(tree_.root()->add_child(std::move(t)));
  set_regions(*terrain_, {region_at(0, 0), region_at(1, -1)});
  ASSERT_EQ(terrain_->body_count(), 2u);
  const uint32_t b = terrain_->region_body({1, -1});
  ASSERT_NE(b, 0u);
  EXPECT_EQ(world().find_body(b)->kind, PhysicsServer3D::Static);
  EXPECT_EQ(world().body_layers(b), (std::pair<uint32_t, uint32_t>{2, 5}));
  ASSERT_EQ(world().body_shape_count(b), 1);
  EXPECT_EQ(world().body_shape(b, 0)->shape.kind, BodyShape3D::Heightfield);
  // The field's width counts samples, not cells: 5 for 4 cells.
  EXPECT_EQ(world().body_shape(b, 0)->shape.heightfield->width, kN + 1);
  // Region (1, -1) of 4 cells 1 m apart: centred at (1·4 + 2, 0, -1·4 + 2) from the node.
  EXPECT_EQ(world().body_transform(b).origin, (Vec3d{7.0, 2.0, 1.0}));

  // The setters push the pair to every region body.
  terrain_->set_collision_layer(6);
  // The second setter must keep the layer set just before, since each body carries the two as a
  // pair.
  terrain_->set_collision_mask(9);
  for (TerrainRegionCoord3D c : {TerrainRegionCoord3D{0, 0}, TerrainRegionCoord3D{1, -1}}) {
    EXPECT_EQ(world().body_layers(terrain_->region_body(c)), (std::pair<uint32_t, uint32_t>{6, 9}));
  }
}

TEST_F(Terrain3DTest, ARotatedTerrainIsReportedOnceAndMovingOnlyMovesTheBodies) {
  testkit::LogCapture log;
  Terrain3D* t = add_terrain({region_at(0, 0)});
  const uint32_t b = t->region_body({0, 0});
  // Loading the data raised both flags. They are cleared here, so that the checks below show
  // whether moving alone raises them again.
  t->upload_dirty = false;
  t->meshes_dirty = false;
  // Unrotated: moving re-places the body, with no report (by frame and by sync).
  t->set_position({4.0, 0.0, 0.0});
  // A frame update re-places the body at the node's position plus the region's centre: 4 + 2 = 6
  // in x.
  tree_.update(1.0f / 60.0f);
  EXPECT_EQ(world().body_transform(b).origin, (Vec3d{6.0, 0.0, 2.0}));
  t->set_position({0.0, 1.0, 0.0});
  // This path re-places the body at once, without a frame update in between.
  sync_node_physics(*t);
  EXPECT_EQ(world().body_transform(b).origin, (Vec3d{2.0, 1.0, 2.0}));
  EXPECT_EQ(log.count("terrain.transform_ignored"), 0);
  EXPECT_FALSE(t->upload_dirty) << "moving changes no data";
  EXPECT_FALSE(t->meshes_dirty);
  EXPECT_EQ(world().body_count(), 1u);

  t->set_rotation_degrees({0.0, 90.0, 0.0});
  tree_.update(1.0f / 60.0f);
  // The node stays rotated while it moves through three more frames, so a report made on each
  // frame would be counted four times.
  for (int i = 0; i < 3; ++i) {
    t->set_position({static_cast<double>(i), 0.0, 0.0});
    tree_.update(1.0f / 60.0f);
  }
  ASSERT_EQ(log.count("terrain.transform_ignored"), 1);
  // The grid stays the world's: the body keeps an identity basis.
  EXPECT_EQ(world().body_transform(b).basis, Basis{});
  // From the last position, x = 2, plus the unrotated centre (2, 0, 2). A quarter turn about the
  // node would have carried the centre elsewhere.
  EXPECT_EQ(world().body_transform(b).origin, (Vec3d{4.0, 0.0, 2.0}));
  for (const std::string& m : log.messages()) {
    if (m.find("terrain.transform_ignored") == std::string::npos) continue;
    // Parsed objects compare equal whatever the order of their members, so the text's own order
    // needs the separate prefix check below.
    EXPECT_EQ(nlohmann::json::parse(m),
              (nlohmann::json{{"code", "terrain.transform_ignored"},
                              {"node", "Ground"},
                              {"detail",
                               "the terrain (or an ancestor) is rotated or scaled; a Terrain3D takes its position only "
                               "(its grid is the world's x / z: the drawn surface and the collision ignore the "
                               "rotation / scale)"},
                              {"fix",
                               "keep the terrain unrotated at scale [1, 1, 1]: size it with vertex_spacing / "
                               "height_scale (or the data's heights), place it with position"}}));
    EXPECT_EQ(m.rfind("{\"code\":", 0), 0u) << "members in key order: " << m;
  }
}

TEST_F(Terrain3DTest, ReenteringTheTreeRebuildsEveryBodyWithTheCurrentLayers) {
  Terrain3D* t = add_terrain({region_at(0, 0), region_at(1, 0)});
  std::unique_ptr<Node> held = tree_.root()->remove_child(t);
  // Leaving the tree removes the bodies from the world, while the node and its region data live on
  // in `held`.
  EXPECT_EQ(t->body_count(), 0u);
  EXPECT_EQ(world().body_count(), 0u);
  // There are no bodies to push these values to at this point. They reach the world only if
  // re-entering builds the bodies from the node's current settings.
  t->set_collision_layer(3);
  t->set_collision_mask(12);
  tree_.root()->add_child(std::move(held));
  ASSERT_EQ(t->body_count(), 2u);
  for (TerrainRegionCoord3D c : {TerrainRegionCoord3D{0, 0}, TerrainRegionCoord3D{1, 0}}) {
    const uint32_t b = t->region_body(c);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(world().body_layers(b), (std::pair<uint32_t, uint32_t>{3, 12}));
    EXPECT_EQ(world().body_shape_count(b), 1);
  }
  double hit = 0.0;
  // x = 5.5 falls in the second region, so the hit shows that its shape was rebuilt as well as its
  // body.
  EXPECT_EQ(t->intersect_ray({5.5, 20.0, 1.5}, {0.0, -1.0, 0.0}, hit), Node3D::kRayHit);
}

TEST_F(Terrain3DTest, EvictingRemovesOnlyAResidentRegion) {
  Terrain3D* t = add_terrain({region_at(0, 0), region_at(1, 0)});
  t->upload_dirty = false;
  t->meshes_dirty = false;
  const size_t bodies = world().body_count();
  // Asking for a region that is not resident answers false and must leave the bodies, the attached
  // list and both flags as they were. Otherwise it would cause a needless upload and mesh rebuild.
  EXPECT_FALSE(t->evict_region({5, 5}));
  EXPECT_EQ(world().body_count(), bodies);
  EXPECT_EQ(t->attached().size(), 2u);
  EXPECT_FALSE(t->upload_dirty);
  EXPECT_FALSE(t->meshes_dirty);

  // The id is read before the eviction, because region_body answers 0 afterwards and the world
  // could then no longer be asked about the old body.
  const uint32_t b = t->region_body({1, 0});
  EXPECT_TRUE(t->evict_region({1, 0}));
  EXPECT_FALSE(world().has_body(b));
  EXPECT_EQ(t->region_body({1, 0}), 0u);
  EXPECT_EQ(t->heights().find_region({1, 0}), nullptr);
  ASSERT_EQ(t->attached().size(), 1u);
  EXPECT_EQ(t->attached()[0].coord, (TerrainRegionCoord3D{0, 0}));
  EXPECT_TRUE(t->upload_dirty);
  EXPECT_TRUE(t->meshes_dirty);
  // A request brings it back.
  t->request_region({1, 0});
  // Eviction drops the resident copy, not the reader's data, so the same region can be requested
  // and attached again.
  EXPECT_EQ(t->attach_finished(), 1);
  EXPECT_NE(t->region_body({1, 0}), 0u);
}

TEST_F(Terrain3DTest, FailedReadsKeepTheFirstErrorAndEveryKey) {
  Terrain3D* t = add_terrain({});
  // The reader is left empty, so each of the three listed regions fails.
  auto reader = std::make_unique<TerrainMemoryReader3D>();
  const int64_t lo[2] = {0, 0};
  const int64_t hi[2] = {kN, kN};
  t->set_data(kN, nullptr, lo, hi, std::move(reader), {{0, 0}, {-1, 2}, {7, 7}}, true);
  EXPECT_EQ(t->failed_regions().size(), 3u);
  // A failure is kept under a key made from both coordinates, and negative ones must work as well.
  for (auto [x, z] : {std::pair{0, 0}, std::pair{-1, 2}, std::pair{7, 7}}) {
    EXPECT_EQ(t->failed_regions().count(region_key(x, z)), 1u);
  }
  // The error names [0, 0], the first region in the list. The two later failures are recorded but
  // do not replace it.
  EXPECT_EQ(t->first_error_code(), "terrain.region.missing");
  EXPECT_EQ(t->first_error_message(), "region [0, 0] is not in the terrain's data");
  EXPECT_EQ(t->body_count(), 0u);
}

TEST_F(Terrain3DTest, SetDataPreloadsInListOrderAndReplacesWhatWasThere) {
  Terrain3D* t = add_terrain({region_at(0, 0), region_at(1, 0)});
  ASSERT_EQ(world().body_count(), 2u);
  std::vector<std::string> calls;
  auto reader = std::make_unique<RecordingReader>(&calls);
  reader->inner.add(region_at(2, 0));
  reader->inner.add(region_at(0, 1));
  const int64_t lo[2] = {0, 0};
  const int64_t hi[2] = {12, 8};
  t->set_data(kN, nullptr, lo, hi, std::move(reader), {{2, 0}, {0, 1}}, true);
  // All requests go out before the single wait, and one poll then collects the results, so the
  // reader gets the whole list before the node blocks on it.
  EXPECT_EQ(calls, (std::vector<std::string>{"request 2,0", "request 0,1", "wait", "poll"}));
  // Without the replacement there would be four bodies, the two old ones and the two new ones.
  EXPECT_EQ(world().body_count(), 2u) << "the old regions' bodies are gone";
  EXPECT_EQ(t->heights().find_region({0, 0}), nullptr);
  EXPECT_NE(t->heights().find_region({2, 0}), nullptr);
  EXPECT_NE(t->region_body({0, 1}), 0u);
  EXPECT_EQ(t->bounds_max()[0], 12);

  // Without preload nothing is requested until asked.
  calls.clear();
  auto later = std::make_unique<RecordingReader>(&calls);
  later->inner.add(region_at(0, 0));
  t->set_data(kN, nullptr, lo, hi, std::move(later), {{0, 0}}, false);
  // set_data still polls once without preload, but it requests nothing and does not wait.
  EXPECT_EQ(calls, (std::vector<std::string>{"poll"}));
  EXPECT_TRUE(t->attached().empty());
  t->request_region({0, 0});
  EXPECT_EQ(t->wait_and_attach(), 1);
  t->request_region({0, 0});  // resident: not asked again
  EXPECT_EQ(calls, (std::vector<std::string>{"poll", "request 0,0", "wait", "poll"}));
}

TEST_F(Terrain3DTest, TheLayerLintSeesTheTerrain) {
  Terrain3D* t = add_terrain({region_at(0, 0)});
  // Layer and mask differ, so a lint entry that swapped them would fail.
  t->set_collision_layer(4);
  t->set_collision_mask(8);
  const std::vector<LintPhysicsObject> found = physics_lint_collect(*tree_.root());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].type, "Terrain3D");
  EXPECT_EQ(found[0].path, "/Ground");
  EXPECT_EQ(found[0].layer, 4u);
  EXPECT_EQ(found[0].mask, 8u);
}

TEST_F(Terrain3DTest, ANavigationRegionGathersTheResidentHeightFieldsOnTheWorldGrid) {
  // A region moved off the origin holds a terrain that is moved and turned
  // (the turn is ignored, as for drawing and collision). Two regions side by
  // side, one with a hole at sample (2, 2): 2 x 16 cells, two triangles each,
  // less the six triangles that touch the hole.
  auto nav = std::make_unique<Node3D>("Nav");
  nav->set_position({2.0, -1.0, 1.0});
  Node3D* region = static_cast<Node3D*>(tree_.root()->add_child(std::move(nav)));
  auto t = std::make_unique<Terrain3D>("Ground");
  t->set_position({10.0, 5.0, -3.0});
  t->set_rotation_degrees({0.0, 30.0, 0.0});
  t->set_collision_layer(4);
  Terrain3D* terrain = static_cast<Terrain3D*>(region->add_child(std::move(t)));
  set_regions(*terrain, {region_at(0, 0), region_at(1, 0, {{2, 2}})});
  ASSERT_EQ(terrain->attached().size(), 2u);
  const Vec3d origin = terrain->get_global_transform().origin;
  const Vec3d region_origin = region->get_global_transform().origin;
  struct Case {
    const char* name;
    int32_t parsed_type;
    uint32_t mask;
    size_t triangles;
  };
  // With type 0 the mask plays no part: it is 0 and the triangles still come. With type 1 the mask
  // must share a bit with the terrain's layer 4, so 4 | 1 matches and 1 alone does not. Type 2
  // accepts both sources and must still give 58 triangles, not 116.
  const Case cases[] = {
      {"mesh instances", 0, 0, 58},
      {"colliders on the terrain's layer", 1, 4 | 1, 58},
      {"colliders on another layer", 1, 1, 0},
      {"both, taken once", 2, 4, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavmeshBakeSettings settings;
    settings.geometry_parsed_geometry_type = c.parsed_type;
    settings.geometry_collision_mask = c.mask;
    NavmeshSource source;
    gather_navmesh_source(*region, settings, source);
    ASSERT_EQ(source.indices.size(), 3 * c.triangles);
    for (const Vec3d& v : source.vertices) {
      // Back in the world, every corner is a sample of the terrain's grid at
      // the plane's height.
      const Vec3d w = v + region_origin - origin;
      // At 1 m spacing a local coordinate is also the sample index. Had the 30 degree turn been
      // applied, corners would fall between whole numbers and fail the next checks.
      const double sx = std::round(w.x), sz = std::round(w.z);
      ASSERT_NEAR(w.x, sx, 1e-6);
      ASSERT_NEAR(w.z, sz, 1e-6);
      ASSERT_GE(sx, 0.0);
      ASSERT_LE(sx, 2.0 * kN);
      ASSERT_GE(sz, 0.0);
      ASSERT_LE(sz, 1.0 * kN);
      ASSERT_NEAR(w.y, plane(static_cast<int64_t>(sx), static_cast<int64_t>(sz)), 1e-5);
    }
  }
}

}  // namespace
}  // namespace game
