// Trail3D in a tree at set tick rates: attachment checks at ready, the
// sampling rules (min_length, rests, re-enabling, clear, teleports, the
// sample cap, ageing out), and the ribbon the node submits (length cut,
// interpolation, texture u, clamped curves, quad cap).
#include "scene3d/boards/trail_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "scene/scene_tree.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using Json = nlohmann::json;

std::vector<Json> json_lines(const testkit::LogCapture& log, const std::string& code) {
  std::vector<Json> out;
  for (const std::string& m : log.messages()) {
    Json j = Json::parse(m, nullptr, false);
    if (j.is_object() && j.value("code", "") == code) out.push_back(j);
  }
  return out;
}

Vec3d mid_of(const TrailRibbonVertex3D& s0, const TrailRibbonVertex3D& s1) {
  return Vec3d{(s0.x + s1.x) * 0.5, (s0.y + s1.y) * 0.5, (s0.z + s1.z) * 0.5};
}

// Midpoint path length of a submitted ribbon, quad by quad (P then Q).
double midpoint_path(const std::vector<TrailRibbonVertex3D>& v) {
  double total = 0.0;
  for (size_t q = 0; q + 3 < v.size(); q += 4) total += (mid_of(v[q], v[q + 3]) - mid_of(v[q + 1], v[q + 2])).length();
  return total;
}

// A sword with its root and tip one metre apart along y, and a trail that
// follows them.
class TrailTree : public ::testing::Test {
 public:
  // Removes the sword and the trail so a case can build them afresh.
  void drop_scene() {
    if (!trail) return;
    tree.root()->remove_child(trail);
    tree.root()->remove_child(sword);
    trail = nullptr;
    sword = nullptr;
  }
  void build(const std::string& path0 = "../Sword/Root", const std::string& path1 = "../Sword/Tip",
             void (*setup)(Trail3D&) = nullptr, int ticks_per_second = 60) {
    PhysicsConfig config;
    config.ticks_per_second = ticks_per_second;
    tree.physics_clock().configure(config);
    tree.services().on_interpolation_reset = [this](Node3D& node) { break_trails_for(tree, node); };
    sword = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Node3D>("Sword")));
    root_point = static_cast<Node3D*>(sword->add_child(std::make_unique<Node3D>("Root")));
    tip = static_cast<Node3D*>(sword->add_child(std::make_unique<Node3D>("Tip")));
    tip->set_position({0, 1, 0});
    auto t = std::make_unique<Trail3D>("Trail");
    t->attachment0 = path0;
    t->attachment1 = path1;
    if (setup) setup(*t);
    trail = static_cast<Trail3D*>(tree.root()->add_child(std::move(t)));
  }
  void move_sword(double dx, double dy = 0.0) {
    Vec3d p = sword->get_position();
    p.x += dx;
    p.y += dy;
    sword->set_position(p);
  }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) update_trails(tree);
  }
  // Swings `n` ticks, moving the sword `step` metres along x before each.
  void swing(int n, double step) {
    for (int i = 0; i < n; ++i) {
      move_sword(step);
      tick();
    }
  }

  SceneTree tree;
  Node3D* sword = nullptr;
  Node3D* root_point = nullptr;
  Node3D* tip = nullptr;
  Trail3D* trail = nullptr;
  testkit::RecordingRenderer renderer;
};

TEST_F(TrailTree, UnresolvedAttachmentsPrintOneLineAndNeverDrawABand) {
  tree.root()->add_child(std::make_unique<Node>("Plain"));
  const struct {
    const char* path0;
    const char* path1;
    const char* code;
    const char* key;
    const char* path;
    const char* detail;
  } cases[] = {
      {"../Sword/Tip", "../Sword/Tip", "trail.attachment1.same_node", "attachment1", "../Sword/Tip",
       "attachment0 and attachment1 name the same node: the band has no width"},
      {"../Sword/Nope", "../Sword/Tip", "trail.attachment0.not_found", "attachment0", "../Sword/Nope",
       "the path names no node"},
      {"../Sword/Root", "/Plain", "trail.attachment1.not_node3d", "attachment1", "/Plain",
       "the path names a node that is not a Node3D (a Trail3D follows two points in the world)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    drop_scene();
    testkit::LogCapture log;
    build(c.path0, c.path1, [](Trail3D& t) { t.min_length = 0.0f; });
    const auto lines = json_lines(log, c.code);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["key"], c.key);
    EXPECT_EQ(lines[0]["path"], c.path);
    EXPECT_EQ(lines[0]["node"], "/Trail");
    EXPECT_EQ(lines[0]["detail"], c.detail);
    EXPECT_EQ(log.messages().size(), 1u);
    swing(5, 0.3);
    EXPECT_TRUE(trail->history().empty());
    trail->render_3d(renderer);
    EXPECT_TRUE(renderer.trail_submissions.empty());
  }
}

TEST_F(TrailTree, MinLengthDecidesWhenATickSamples) {
  // min_length 0: every tick samples, even at rest.
  build("../Sword/Root", "../Sword/Tip", [](Trail3D& t) { t.min_length = 0.0f; });
  ASSERT_EQ(trail->history().size(), 1u);  // taken at ready
  tick(4);
  EXPECT_EQ(trail->history().size(), 5u);

  // The default: at rest nothing; only the tip moving is enough.
  trail->min_length = 0.028f;
  tick(3);
  EXPECT_EQ(trail->history().size(), 5u);
  tip->set_position({0.0, 1.05, 0.0});
  tick();
  ASSERT_EQ(trail->history().size(), 7u);  // the rest's end, then the moved tip
  EXPECT_EQ(trail->history().back().tick, trail->tick());
  tip->set_position({0.0, 1.06, 0.0});  // 0.01 m: below min_length
  tick();
  EXPECT_EQ(trail->history().size(), 7u);
}

TEST_F(TrailTree, AMoveAfterARestStartsWhereTheBladeRested) {
  build();
  swing(3, 0.2);
  const int64_t rest_tick = trail->tick();
  tick(5);  // resting
  const size_t before = trail->history().size();
  swing(1, 0.2);
  const auto& h = trail->history();
  ASSERT_EQ(h.size(), before + 2);
  const TrailSample& bridge = h[h.size() - 2];
  EXPECT_EQ(bridge.tick, trail->tick() - 1);  // the previous tick, not the start of the rest
  EXPECT_EQ(bridge.a, h[h.size() - 3].a);     // where it rested
  EXPECT_GT(bridge.tick, rest_tick);
  EXPECT_FALSE(bridge.starts_strip);
  EXPECT_FALSE(h.back().starts_strip);
}

TEST_F(TrailTree, ReEnablingClearingAndTeleportingStartSeparateBands) {
  // Each case swings from x = 0 to 1, breaks the band its own way while the
  // sword goes to x = 5, then swings on to 6: no quad may join the two parts.
  const struct {
    const char* what;
    void (*brk)(TrailTree&);
    void (*resume)(TrailTree&);
    bool keeps_old;
  } cases[] = {
      {"re-enable", [](TrailTree& f) { f.trail->set_enabled(false); }, [](TrailTree& f) { f.trail->set_enabled(true); },
       true},
      {"clear", [](TrailTree& f) { f.trail->clear(); }, nullptr, false},
      {"teleport", [](TrailTree& f) { f.sword->reset_physics_interpolation(); }, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    drop_scene();
    build();
    swing(5, 0.2);
    move_sword(4.0);
    c.brk(*this);
    if (!c.keeps_old) {
      EXPECT_TRUE(trail->history().empty());
      renderer.trail_submissions.clear();
      trail->render_3d(renderer);
      EXPECT_TRUE(renderer.trail_submissions.empty());  // gone at once
    }
    tick();
    if (c.resume) c.resume(*this);
    swing(5, 0.2);
    size_t strips = 0;
    for (const TrailSample& s : trail->history()) strips += s.starts_strip ? 1 : 0;
    EXPECT_EQ(strips, c.keeps_old ? 1u : 0u);
    renderer.trail_submissions.clear();
    trail->render_3d(renderer);
    ASSERT_EQ(renderer.trail_submissions.size(), 1u);
    const auto& v = renderer.trail_submissions[0].vertices;
    bool old_part = false;
    for (size_t q = 0; q < v.size(); q += 4) {
      const double px = v[q].x, qx = v[q + 1].x;
      EXPECT_FALSE((px < 2.0 && qx > 4.0) || (px > 4.0 && qx < 2.0)) << "a quad joins x " << px << " and " << qx;
      old_part = old_part || px < 2.0;
    }
    EXPECT_EQ(old_part, c.keeps_old);
  }
}

TEST_F(TrailTree, TheHistoryStopsAt4096SamplesWithOneWarning) {
  testkit::LogCapture log;
  build("../Sword/Root", "../Sword/Tip", [](Trail3D& t) { t.style.lifetime = 20.0f; }, 1000);
  swing(5000, 0.03);
  EXPECT_EQ(trail->history().size(), kTrailMaxSamples);
  EXPECT_FALSE(trail->history().front().starts_strip);
  const auto lines = json_lines(log, "trail.history.capped");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["key"], "lifetime");
  EXPECT_EQ(lines[0]["node"], "/Trail");
}

TEST_F(TrailTree, OldSamplesAgeOutAndADisabledTrailEmpties) {
  // 0.1 s at 60 ticks: a segment lives while its newer end is at most 7 ticks old.
  build("../Sword/Root", "../Sword/Tip", [](Trail3D& t) { t.style.lifetime = 0.1f; });
  swing(20, 0.1);
  ASSERT_EQ(trail->history().size(), 9u);
  EXPECT_EQ(trail->history().front().tick, trail->tick() - 8);
  // Live: the newest stays however long the blade rests.
  tick(30);
  EXPECT_EQ(trail->history().size(), 1u);
  trail->set_enabled(false);
  tick(10);
  EXPECT_TRUE(trail->history().empty());
}

TEST_F(TrailTree, MaxLengthEndsTheBandAtExactlyThatMidpointPath) {
  for (float max_length : {0.5f, 0.0f}) {
    SCOPED_TRACE(max_length);
    drop_scene();
    build();
    trail->style.max_length = max_length;
    swing(20, 0.2);  // 4 m of path
    renderer.trail_submissions.clear();
    trail->render_3d(renderer);
    ASSERT_EQ(renderer.trail_submissions.size(), 1u);
    const auto& sub = renderer.trail_submissions[0];
    EXPECT_NEAR(midpoint_path(sub.vertices), max_length > 0.0f ? 0.5 : 4.0, 1e-6);
    // The newest end sits at the attachments; the bounds hold every vertex.
    EXPECT_DOUBLE_EQ(sub.vertices[3].x, tip->get_global_transform().origin.x);
    EXPECT_DOUBLE_EQ(sub.vertices[3].y, 1.0);
    for (const TrailRibbonVertex3D& v : sub.vertices) EXPECT_TRUE(sub.params.bounds.has_point({v.x, v.y, v.z}));
    EXPECT_EQ(sub.params.centre, sub.params.bounds.center());
    EXPECT_GE(sub.params.build_ms, 0.0);
    AABB box;
    ASSERT_TRUE(trail->get_world_aabb(nullptr, box));
    EXPECT_TRUE(box.has_point(tip->get_global_transform().origin));
  }
}

// Moves its node along x by 0.25 m in every physics tick.
struct Mover : Node3D {
  using Node3D::Node3D;
  void physics_process(float) override {
    Vec3d p = get_position();
    p.x += 0.25;
    set_position(p);
  }
};

TEST(TrailInterpolation, TheBandEndsAtTheInterpolatedAttachments) {
  SceneTree tree;
  tree.set_physics_interpolation(true);
  auto* sword = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Mover>("Sword")));
  sword->add_child(std::make_unique<Node3D>("Root"));
  auto* tip = static_cast<Node3D*>(sword->add_child(std::make_unique<Node3D>("Tip")));
  tip->set_position({0, 1, 0});
  auto t = std::make_unique<Trail3D>("Trail");
  t->attachment0 = "../Sword/Root";
  t->attachment1 = "../Sword/Tip";
  auto* trail = static_cast<Trail3D*>(tree.root()->add_child(std::move(t)));
  for (int i = 0; i < 10; ++i) tree.update(1.0f / 60.0f);
  tree.update(0.5f / 60.0f);  // half a tick: the frame lies between two ticks
  const double drawn_x = tree.interpolated_global_transform(*tip).origin.x;
  const double tick_x = tip->get_global_transform().origin.x;
  ASSERT_LT(drawn_x, tick_x);
  testkit::RecordingRenderer renderer;
  trail->render_3d(renderer);
  ASSERT_EQ(renderer.trail_submissions.size(), 1u);
  const auto& v = renderer.trail_submissions[0].vertices;
  EXPECT_DOUBLE_EQ(v[3].x, drawn_x);
  for (const TrailRibbonVertex3D& p : v) EXPECT_LE(p.x, drawn_x + 1e-9);  // the newest sample is not drawn as such
}

TEST(TrailPass, EditorModeTakesNoSamples) {
  SceneTree tree;
  tree.set_editor_view(reinterpret_cast<EditorView*>(&tree));  // only compared with null
  auto* sword = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Node3D>("Sword")));
  sword->add_child(std::make_unique<Node3D>("Root"));
  static_cast<Node3D*>(sword->add_child(std::make_unique<Node3D>("Tip")))->set_position({0, 1, 0});
  auto t = std::make_unique<Trail3D>("Trail");
  t->attachment0 = "../Sword/Root";
  t->attachment1 = "../Sword/Tip";
  t->min_length = 0.0f;
  auto* trail = static_cast<Trail3D*>(tree.root()->add_child(std::move(t)));
  update_trails(tree);
  trail->set_enabled(false);
  trail->set_enabled(true);
  EXPECT_EQ(trail->tick(), 0);
  EXPECT_TRUE(trail->history().empty());
  tree.set_editor_view(nullptr);
}

}  // namespace
}  // namespace game
