// Particles3D in a scene tree: the alive budget every emitter shares (its
// refusal line, deaths, clear and leaving the tree), and the quads it hands
// the renderer: billboard modes under a pitching camera, stretched quads,
// sizes from the sprite and the project's pixels per unit, local space under
// a moving node, view-depth order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/texture.h"
#include "core/world_3d_settings.h"
#include "scene/nodes3d/billboard_3d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "particles/particle_test_support.h"
#include "particles/particles_3d.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using particle_test::resource_of;

constexpr double kPi = 3.14159265358979323846;

// A 3D document: main body, emission body, extra modules and renderer body.
std::string doc3(const std::string& main, const std::string& emission = R"("rate_over_time": 0)",
                 const std::string& extra = "", const std::string& renderer = "") {
  return R"({"dimension": "3d", "main": {"seed": 5, "start_speed": 0, )" + main + R"(}, "emission": {)" + emission +
         R"(}, "shape": {"type": "point"})" + (extra.empty() ? "" : ", " + extra) +
         R"(, "renderer": {"texture": "t.png")" + (renderer.empty() ? "" : ", " + renderer) + "}}";
}

std::unique_ptr<Texture> fake_texture(int w, int h) {
  auto t = std::make_unique<Texture>();
  t->texture = {1, 1};
  t->width = w;
  t->height = h;
  return t;
}

class Particles3DTest : public ::testing::Test {
 protected:
  void SetUp() override { apply_pixels_per_unit(kDefaultPixelsPerUnit); }
  void TearDown() override { apply_pixels_per_unit(kDefaultPixelsPerUnit); }

  Particles3D* add(const std::string& name, const std::string& text, Node* parent = nullptr) {
    auto node = std::make_unique<Particles3D>(name);
    node->system.resource = resource_of(text);
    node->draw_texture.texture = texture.get();
    Node* at = parent != nullptr ? parent : tree.root();
    return static_cast<Particles3D*>(at->add_child(std::move(node)));
  }
  Particles3DBudget& budget() { return tree.particles3d_budget(); }
  // update_emitters with a camera at the origin looking down -Z, turned.
  std::vector<ParticleQuad3D> quads_of(Particles3D& p, const Basis& camera = Basis{}) {
    std::vector<ParticleQuad3D> out;
    AABB box;
    Vec3d facing;
    p.update_emitters(texture->width, texture->height, Transform3D{camera, {}}, out, box, facing);
    return out;
  }

  std::unique_ptr<Texture> texture = fake_texture(64, 64);
  SceneTree tree;
};

TEST_F(Particles3DTest, TwoEmittersShareTheBudgetAndTheFirstRefusalIsLoggedOnce) {
  testkit::LogCapture log;
  const std::string busy = doc3(R"("max_particles": 3000, "start_lifetime": 100)", R"("rate_over_time": 6000)");
  Particles3D* a = add("A", busy);
  Particles3D* b = add("B", busy);
  for (int frame = 0; frame < 12; ++frame) {
    tree.update(0.1f);
    ASSERT_LE(a->system.alive_count + b->system.alive_count, kParticles3DMaxAlive) << frame;
    EXPECT_EQ(budget().alive_total, a->system.alive_count + b->system.alive_count) << frame;
  }
  EXPECT_EQ(budget().alive_total, kParticles3DMaxAlive);
  EXPECT_GT(budget().dropped_total, 1000u);
  EXPECT_GT(budget().dropped_this_frame, 0);
  EXPECT_EQ(log.count("particles3d.budget.exceeded"), 1);
  // The frame's render hands the counters to the renderer's statistics.
  testkit::RecordingRenderer renderer;
  tree.render(renderer);
  EXPECT_EQ(renderer.particles3d_budget.alive, kParticles3DMaxAlive);
  EXPECT_EQ(renderer.particles3d_budget.limit, kParticles3DMaxAlive);
  EXPECT_EQ(renderer.particles3d_budget.dropped, budget().dropped_this_frame);
  EXPECT_EQ(renderer.particles3d_budget.dropped_total, budget().dropped_total);
  EXPECT_GT(renderer.particles3d_budget.process_ms, 0.0);
  // A paused frame shows no refusals and no emitter time, not the last step's.
  tree.update(0.0f);
  tree.render(renderer);
  EXPECT_EQ(renderer.particles3d_budget.dropped, 0);
  EXPECT_EQ(renderer.particles3d_budget.process_ms, 0.0);
  EXPECT_EQ(renderer.particles3d_budget.dropped_total, budget().dropped_total);
  // The line is parsed JSON with the node that met the full budget.
  for (const std::string& m : log.messages()) {
    if (m.find("particles3d.budget.exceeded") == std::string::npos) continue;
    const nlohmann::json j = nlohmann::json::parse(m);
    EXPECT_EQ(j.at("limit"), kParticles3DMaxAlive);
    EXPECT_EQ(j.at("node"), "A");  // A spawns first in every frame
  }
}

TEST_F(Particles3DTest, ARefusalLineKeepsAQuotedNodeNameValidJson) {
  testkit::LogCapture log;
  budget().limit = 1;
  Particles3D* p = add("say \"hi\"\\", doc3(R"("max_particles": 4, "start_lifetime": 100)"));
  p->burst(3);
  const std::vector<std::string> lines = log.messages();
  ASSERT_EQ(lines.size(), 1u);
  const nlohmann::json j = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(j.at("node"), "say \"hi\"\\");
  EXPECT_EQ(j.at("code"), "particles3d.budget.exceeded");
  // Members in the line's fixed order (code, node, limit, message, fix), read
  // from the text itself: a parsed object sorts its keys whatever the order.
  size_t at = 0;
  for (const char* key : {"\"code\":", "\"node\":", "\"limit\":", "\"message\":", "\"fix\":"}) {
    const size_t found = lines[0].find(key);
    ASSERT_NE(found, std::string::npos) << key << " in " << lines[0];
    EXPECT_GE(found, at) << key << " in " << lines[0];
    at = found;
  }
  EXPECT_EQ(lines[0].rfind("{\"code\":", 0), 0u) << lines[0];
  EXPECT_EQ(budget().dropped_total, 2u);
}

TEST_F(Particles3DTest, DeathsClearAndLeavingTheTreeGiveUnitsBack) {
  Particles3D* p = add("P", doc3(R"("max_particles": 20, "start_lifetime": 1)"));
  p->burst(2);
  tree.update(0.5f);
  p->burst(3);
  EXPECT_EQ(budget().alive_total, 5);
  tree.update(0.6f);  // the first two are past their lifetime
  EXPECT_EQ(p->system.alive_count, 3);
  EXPECT_EQ(budget().alive_total, 3);
  p->clear();
  EXPECT_EQ(budget().alive_total, 0);

  Particles3D* q = add("Q", doc3(R"("max_particles": 20, "start_lifetime": 100)"));
  q->burst(7);
  p->burst(4);
  EXPECT_EQ(budget().alive_total, 11);
  tree.root()->remove_child(q);
  EXPECT_EQ(budget().alive_total, 4);
}

TEST_F(Particles3DTest, ANodeOutsideATreeSpawnsWithoutTheBudget) {
  Particles3D loose("Loose");
  loose.system.resource = resource_of(doc3(R"("max_particles": 50, "start_lifetime": 100)"));
  loose.ready();
  budget().limit = 0;
  loose.burst(50);
  EXPECT_EQ(loose.system.alive_count, 50);
}

TEST_F(Particles3DTest, BillboardModesUnderAPitchingCamera) {
  struct Case {
    const char* billboard;
    bool upright;
  };
  const Case cases[] = {{"enabled", false}, {"y_axis", true}};
  const Basis pitched = Basis::from_euler_yxz(Vec3d{-kPi / 4.0, 0.0, 0.0});
  for (const Case& c : cases) {
    Particles3D* p = add(c.billboard, doc3(R"("max_particles": 1, "start_lifetime": 100, "start_size": 1)", R"("rate_over_time": 0)",
                                           "", std::string(R"("billboard": ")") + c.billboard + "\""));
    p->burst(1);
    const std::vector<ParticleQuad3D> q = quads_of(*p, pitched);
    ASSERT_EQ(q.size(), 1u) << c.billboard;
    const Vec3d up = q[0].axis_b.normalized();
    // Both modes keep the camera's right (pitching about it leaves it level).
    EXPECT_NEAR(q[0].axis_a.normalized().dot(pitched.x_axis), 1.0, 1e-9) << c.billboard;
    if (c.upright) {
      EXPECT_NEAR(up.y, 1.0, 1e-9) << c.billboard;
    } else {
      // Parallel to the view plane: the camera's own up.
      EXPECT_NEAR(up.dot(pitched.y_axis), 1.0, 1e-9) << c.billboard;
      EXPECT_NEAR(q[0].axis_a.normalized().dot(pitched.x_axis), 1.0, 1e-9) << c.billboard;
    }
    EXPECT_NEAR(q[0].axis_a.length(), 0.5, 1e-6) << c.billboard;
  }
}

TEST_F(Particles3DTest, AnUprightBoardSeenFromStraightAboveOrBelowIsNotMirrored) {
  // Looking straight down or up there is no forward to turn toward: the
  // board turns by the camera's up axis, and its right must stay the
  // camera's right, or the sprite is drawn mirrored.
  struct Case {
    const char* what;
    Basis camera;
  };
  // Columns right, up, back; the exact axes leave no forward at all.
  const Case cases[] = {
      {"from above", Basis{Vec3d{1, 0, 0}, Vec3d{0, 0, -1}, Vec3d{0, 1, 0}}},
      {"from above, up along -X", Basis{Vec3d{0, 0, -1}, Vec3d{-1, 0, 0}, Vec3d{0, 1, 0}}},
      {"from below", Basis{Vec3d{1, 0, 0}, Vec3d{0, 0, 1}, Vec3d{0, -1, 0}}},
      {"from below, up along +X", Basis{Vec3d{0, 0, -1}, Vec3d{1, 0, 0}, Vec3d{0, -1, 0}}},
      {"pitched down by angles", Basis::from_euler_yxz(Vec3d{-kPi / 2.0, 0.7, 0.0})},
  };
  Particles3D* p = add("Y", doc3(R"("max_particles": 1, "start_lifetime": 100, "start_size": 1)", R"("rate_over_time": 0)",
                                 "", R"("billboard": "y_axis")"));
  p->burst(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ParticleQuad3D> q;
    AABB box;
    Vec3d facing;
    const Transform3D camera{c.camera, {0.0, 0.0, 0.0}};
    ASSERT_EQ(p->update_emitters(texture->width, texture->height, camera, q, box, facing), 1);
    const Vec3d right = q[0].axis_a.normalized();
    EXPECT_NEAR(right.dot(c.camera.x_axis), 1.0, 1e-9);
    EXPECT_NEAR(q[0].axis_b.normalized().y, 1.0, 1e-9);
    // The same turn a Sprite3D board takes under that camera.
    const Basis board = billboard_basis(kBillboardYAxis, Basis{}, camera);
    EXPECT_NEAR(right.dot(board.x_axis), 1.0, 1e-9);
    EXPECT_NEAR(facing.dot(board.z_axis), 1.0, 1e-9);
  }
}

TEST_F(Particles3DTest, AStretchedParticleFlyingAtTheCameraKeepsTheBillboardUp) {
  // Moving along +Z toward a camera that looks down -Z.
  Particles3D* p = add("S", doc3(R"("max_particles": 2, "start_lifetime": 100, "start_size": 1, "start_speed": 3)",
                                 R"("rate_over_time": 0)", R"("shape": {"type": "cone", "angle_deg": 0, "radius": 0})",
                                 R"("stretched": {"length_scale": 1, "speed_scale": 0})"));
  p->set_rotation_degrees({90.0, 0.0, 0.0});
  p->burst(1);
  tree.update(0.01f);
  ASSERT_EQ(p->system.alive_count, 1);
  const Vec3d v = p->get_global_transform().basis * p->system.pool()[0].final_velocity;
  ASSERT_GT(std::fabs(v.normalized().z), 0.999) << v.x << "," << v.y << "," << v.z;
  const std::vector<ParticleQuad3D> q = quads_of(*p);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_NEAR(q[0].axis_b.normalized().y, 1.0, 1e-9);
  EXPECT_NEAR(std::fabs(q[0].axis_a.normalized().z), 1.0, 1e-9);  // along the flight
}

TEST_F(Particles3DTest, QuadSizeFromTheSpriteAndPixelsPerUnit) {
  struct Case {
    float pixels_per_unit;
    const char* size_key;
    double width;
  };
  const Case cases[] = {{32.0f, "", 2.0}, {64.0f, "", 1.0}, {32.0f, R"(, "start_size": 0.5)", 0.5}};
  int n = 0;
  for (const Case& c : cases) {
    apply_pixels_per_unit(c.pixels_per_unit);
    Particles3D* p = add("P" + std::to_string(n++),
                         doc3(std::string(R"("max_particles": 1, "start_lifetime": 100)") + c.size_key));
    p->burst(1);
    const std::vector<ParticleQuad3D> q = quads_of(*p);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NEAR(2.0 * q[0].axis_a.length(), c.width, 1e-6) << c.pixels_per_unit << c.size_key;
    EXPECT_NEAR(2.0 * q[0].axis_b.length(), c.width, 1e-6) << c.pixels_per_unit << c.size_key;
  }
}

TEST_F(Particles3DTest, ALocalSystemDrawsThroughTheNodeAsItStandsAtDrawTime) {
  auto* mover = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Node3D>("Mover")));
  Particles3D* p = add("Local", doc3(R"("max_particles": 1, "start_lifetime": 100, "space": "local")"), mover);
  Particles3D* w = add("World", doc3(R"("max_particles": 1, "start_lifetime": 100, "space": "world")"), mover);
  p->burst(1);
  w->burst(1);
  tree.update(0.016f);
  mover->set_position({3.0, -1.0, -4.0});
  const std::vector<ParticleQuad3D> local = quads_of(*p);
  const std::vector<ParticleQuad3D> world = quads_of(*w);
  ASSERT_EQ(local.size(), 1u);
  ASSERT_EQ(world.size(), 1u);
  EXPECT_NEAR(local[0].centre.x, 3.0, 1e-9);
  EXPECT_NEAR(local[0].centre.y, -1.0, 1e-9);
  EXPECT_NEAR(local[0].centre.z, -4.0, 1e-9);
  // A world-space particle stays where it was born.
  EXPECT_NEAR(world[0].centre.x, 0.0, 1e-9);
}

TEST_F(Particles3DTest, ViewDepthDrawsTheFarthestFirst) {
  Particles3D* p = add("D", doc3(R"("max_particles": 8, "start_lifetime": 100, "start_size": 1, "space": "world")",
                                 R"("rate_over_time": 0)", "", R"("draw_order": "view_depth")"));
  const double depths[3] = {-2.0, -9.0, -5.0};
  for (double z : depths) {
    p->set_position({0.0, 0.0, z});
    p->burst(1);
  }
  const std::vector<ParticleQuad3D> q = quads_of(*p);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_NEAR(q[0].centre.z, -9.0, 1e-9);
  EXPECT_NEAR(q[1].centre.z, -5.0, 1e-9);
  EXPECT_NEAR(q[2].centre.z, -2.0, 1e-9);
}

TEST_F(Particles3DTest, RenderSubmitsWithTheCurrentCameraAndItsBounds) {
  testkit::RecordingRenderer renderer;
  Particles3D* p = add("R", doc3(R"("max_particles": 4, "start_lifetime": 100, "start_size": 1)", R"("rate_over_time": 0)",
                                 "", R"("blend": "additive", "shading": "flat", "texture_filter": "linear")"));
  p->render_priority = 3;
  p->burst(2);
  p->render_3d(renderer);
  EXPECT_TRUE(renderer.particle_submissions.empty());  // no current camera
  static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
  p->render_3d(renderer);
  ASSERT_EQ(renderer.particle_submissions.size(), 1u);
  const auto& s = renderer.particle_submissions[0];
  EXPECT_EQ(s.quads.size(), 2u);
  EXPECT_EQ(s.params.blend, 1);
  EXPECT_TRUE(s.params.flat_shading);
  EXPECT_TRUE(s.params.linear_filter);
  EXPECT_EQ(s.params.render_priority, 3);
  EXPECT_EQ(s.params.alive, 2);
  EXPECT_EQ(s.params.texture, texture.get());
  EXPECT_NEAR(s.params.world_box.size.x, 1.0, 1e-9);
  EXPECT_NEAR(s.params.world_box.position.x, -0.5, 1e-9);
  AABB box;
  EXPECT_TRUE(p->get_world_aabb(nullptr, box));
  EXPECT_EQ(box, s.params.world_box);
  p->clear();
  EXPECT_FALSE(p->get_world_aabb(nullptr, box));
}

// Past its visibility range, or under a visibility parent that culls it, an
// emitter draws nothing though the gather hands it on where 3D runs.
TEST_F(Particles3DTest, AnEmitterCulledByItsRangeOrItsParentDrawsNothing) {
  testkit::RecordingRenderer renderer;
  renderer.available_3d = true;
  static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
  const std::string live = doc3(R"("max_particles": 4, "start_lifetime": 100, "start_size": 1)");
  Particles3D* ranged = add("Ranged", live);
  ranged->visibility_range_end = 5.0f;
  // A proxy with no range of its own stands inside it: its children hide.
  add("Proxy", live);
  auto child = std::make_unique<Particles3D>("Child");
  child->system.resource = resource_of(live);
  child->draw_texture.texture = texture.get();
  child->set_visibility_parent_path("../Proxy");
  auto* under_proxy = static_cast<Particles3D*>(tree.root()->add_child(std::move(child)));
  under_proxy->burst(2);
  const struct {
    const char* name;
    double z;
    size_t submissions;  // Ranged's only
  } cases[] = {{"within the range", -3.0, 1}, {"past its end", -10.0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ranged->clear();
    ranged->set_position({0, 0, c.z});
    ranged->burst(2);
    renderer.particle_submissions.clear();
    tree.render(renderer);
    ASSERT_EQ(renderer.particle_submissions.size(), c.submissions);
    EXPECT_TRUE(under_proxy->state.culled);
    EXPECT_EQ(renderer.skipped_3d, 0u) << "3D runs: nothing is skipped by the gather";
  }
}

}  // namespace
}  // namespace game
