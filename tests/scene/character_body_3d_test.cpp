// CharacterBody3D's move_and_slide on small worlds built in code: floors,
// slopes, walls and corners, ledges and the floor snap, moving platforms,
// the floating mode and the per-move collision records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics_3d_fixture.h"
#include "scene/bodies/physics_body_3d.h"

namespace game {
namespace {

using test3d::body;
using test3d::kTick;
using test3d::World;

constexpr double kPi = 3.14159265358979323846;
const BodyShape3D kBoxFeet = BodyShape3D::box({0.6, 1.8, 0.6});

// One frame: the world steps, then the character's physics hook adds gravity
// and moves, as a game script does.
bool tick(World& s, CharacterBody3D* c, const Vec3d& walk = {}) {
  s.frames(1);
  c->velocity = Vec3d{walk.x, c->velocity.y, walk.z} + c->get_gravity() * static_cast<double>(kTick);
  return c->move_and_slide();
}

void run(World& s, CharacterBody3D* c, int frames, const Vec3d& walk = {}) {
  for (int i = 0; i < frames; ++i) tick(s, c, walk);
}

StaticBody3D* ground(World& s, const Vec3d& centre = {0, -0.5, 0}, const Vec3d& size = {40, 1, 40}) {
  return s.add(body<StaticBody3D>("Ground", centre, BodyShape3D::box(size)));
}

CharacterBody3D* hero(World& s, const Vec3d& at, const BodyShape3D& shape = kBoxFeet) {
  return s.add(body<CharacterBody3D>("Hero", at, shape));
}

TEST(CharacterBody3DMove, RestsOnFlatGroundWithGravityEachTick) {
  World s;
  ground(s);
  CharacterBody3D* c = hero(s, {0, 0.95, 0});
  run(s, c, 90);
  EXPECT_TRUE(c->on_floor);
  EXPECT_FALSE(c->on_wall);
  EXPECT_NEAR(c->floor_normal.y, 1.0, 1e-4);
  EXPECT_NEAR(c->velocity.dot(c->up_direction), 0.0, 1e-9);
  EXPECT_NEAR(c->get_position().y, 0.9, 0.01);
  const double y = c->get_position().y;
  run(s, c, 30);
  EXPECT_NEAR(c->get_position().y, y, 1e-4) << "the body sinks or bounces";
}

TEST(CharacterBody3DMove, WalksATriangleMeshFloor) {
  // Levels are meshes: a body walking over one stays on it, across the
  // triangles' shared edges too.
  World s;
  std::vector<Vec3d> vertices;
  std::vector<uint32_t> indices;
  for (int z = 0; z <= 8; ++z) {
    for (int x = 0; x <= 8; ++x) vertices.push_back({-20.0 + 5.0 * x, 0.0, -20.0 + 5.0 * z});
  }
  for (uint32_t z = 0; z < 8; ++z) {
    for (uint32_t x = 0; x < 8; ++x) {
      const uint32_t a = z * 9 + x, b = a + 1, c = a + 9, d = c + 1;
      indices.insert(indices.end(), {a, b, c, b, d, c});
    }
  }
  s.add(body<StaticBody3D>("Level", {}, BodyShape3D::triangle_mesh(make_trimesh_shape_3d(vertices, indices))));
  CharacterBody3D* c = hero(s, {0, 1.0, 0}, BodyShape3D::capsule(0.4f, 1.8f));
  run(s, c, 30);
  EXPECT_TRUE(c->on_floor);
  for (int i = 0; i < 120; ++i) {
    tick(s, c, {3, 0, 1});
    ASSERT_TRUE(c->on_floor) << "frame " << i << " at " << c->get_position().x << ", " << c->get_position().y;
  }
  EXPECT_NEAR(c->get_position().y, 0.9, 0.01);
  EXPECT_NEAR(c->get_position().x, 6.0, 0.1);
}

TEST(CharacterBody3DMove, WalksOffABoxFloorOntoTerrainThatRisesGently) {
  // A character whose origin is at its feet, its capsule above it as a
  // level's hero has it, walks off a box floor onto a height grid 3 cm
  // lower that then rises gently: it keeps to the ground all the way, on
  // Bullet's height field (a square grid) and on the mesh a non-square grid
  // becomes.
  auto ground_at = [](double x) { return x < 2.5 ? -0.03 : -0.03 + 0.12 * (x - 2.5); };
  struct Case {
    const char* name;
    int32_t rows;
  };
  for (const Case& k : {Case{"height field", 17}, Case{"mesh", 16}}) {
    SCOPED_TRACE(k.name);
    World s;
    ground(s, {-5, -0.5, 0}, {10, 1, 10});
    constexpr int32_t kColumns = 17;
    constexpr double kCentreX = 4.0;  // the grid spans x 0 to 8
    std::vector<float> heights;
    for (int32_t r = 0; r < k.rows; ++r) {
      for (int32_t c = 0; c < kColumns; ++c) {
        heights.push_back(static_cast<float>(ground_at(kCentreX + (c - (kColumns - 1) / 2) * 0.5)));
      }
    }
    s.add(body<StaticBody3D>(
        "Terrain", {kCentreX, 0, 0},
        BodyShape3D::height_field(make_heightfield_shape_3d(kColumns, k.rows, 0.5f, 0.5f, std::move(heights)))));
    auto feet = std::make_unique<CharacterBody3D>("Hero");
    feet->set_position({-1, 0.001, 0.3});
    feet->add_child(test3d::shape_node(BodyShape3D::capsule(0.2f, 0.9f), {0, 0.45, 0}));
    CharacterBody3D* c = s.add(std::move(feet));
    run(s, c, 10);
    ASSERT_TRUE(c->on_floor);
    int frames = 0;
    while (c->get_position().x < 7.0 && frames++ < 300) {
      tick(s, c, {3, 0, 0});
      const Vec3d p = c->get_position();
      if (p.x < 0.3) continue;  // still stepping off the box
      ASSERT_TRUE(c->on_floor) << "frame " << frames << " at x " << p.x << ", y " << p.y;
      ASSERT_NEAR(p.y, ground_at(p.x), 0.02) << "frame " << frames << " at x " << p.x;
    }
    EXPECT_GE(c->get_position().x, 7.0);
  }
}

TEST(CharacterBody3DMove, StopsOnASlopeOnlyWhenAsked) {
  // A 30-degree slope: with only gravity in velocity the body holds still
  // when floor_stop_on_slope is set, and slides down without it.
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop on slope" : "slide");
    World s;
    auto slope = body<StaticBody3D>("Slope", {0, 0, 0}, BodyShape3D::box({20, 1, 20}));
    slope->set_rotation({0, 0, kPi / 6});
    s.add(std::move(slope));
    CharacterBody3D* c = hero(s, {0, 1.6, 0}, BodyShape3D::capsule(0.4f, 1.8f));
    c->floor_stop_on_slope = stop;
    run(s, c, 60);
    ASSERT_TRUE(c->on_floor);
    EXPECT_NEAR(angle_between(c->floor_normal, c->up_direction), kPi / 6, 0.02);
    const Vec3d settled = c->get_position();
    run(s, c, 60);
    const double crept = (c->get_position() - settled).length();
    if (stop) {
      EXPECT_LT(crept, 1e-3);
    } else {
      EXPECT_GT(crept, 0.05);
    }
  }
}

// The floor angle has a slack of 0.01 rad: a slope 0.005 past it is still a
// floor, one 0.03 past it is a wall.
TEST(CharacterBody3DMove, TheFloorAngleHoldsWithItsSlack) {
  struct Case {
    double past;
    bool floor;
  };
  for (const Case& k : {Case{0.005, true}, Case{0.03, false}}) {
    SCOPED_TRACE(k.past);
    World s;
    CharacterBody3D probe;
    const double a = probe.floor_max_angle + k.past;
    auto slope = body<StaticBody3D>("Slope", {0, 0, 0}, BodyShape3D::box({20, 1, 20}));
    slope->set_rotation({0, 0, a});
    s.add(std::move(slope));
    CharacterBody3D* c = hero(s, {0, 1.6, 0}, BodyShape3D::capsule(0.4f, 1.8f));
    bool ever_floor = false;
    bool ever_wall = false;
    for (int i = 0; i < 30; ++i) {
      tick(s, c);
      ever_floor = ever_floor || c->on_floor;
      ever_wall = ever_wall || c->on_wall;
    }
    EXPECT_EQ(ever_floor, k.floor);
    EXPECT_EQ(ever_wall, !k.floor);
  }
}

TEST(CharacterBody3DMove, TwoSteepWallsInAVeeMakeAFloor) {
  // Each 60-degree side is a wall; together, pressing from both sides, they
  // hold the body up like a floor.
  World s;
  for (const double side : {1.0, -1.0}) {
    const double a = side * kPi / 3;
    const Vec3d normal{-std::sin(a), std::cos(a), 0};
    const Vec3d along_plane = Vec3d{std::cos(a), std::sin(a), 0} * side;  // up the slope
    auto wall = body<StaticBody3D>(side > 0 ? "Right" : "Left", along_plane * 3.0 - normal * 0.5,
                                   BodyShape3D::box({6, 1, 6}));
    wall->set_rotation({0, 0, a});
    s.add(std::move(wall));
  }
  CharacterBody3D* c = hero(s, {0, 2.5, 0}, BodyShape3D::sphere(0.4f));
  run(s, c, 90);
  EXPECT_TRUE(c->on_floor);
  EXPECT_FALSE(c->on_wall);
  EXPECT_NEAR(c->floor_normal.y, 1.0, 1e-3);
  EXPECT_NEAR(c->get_position().x, 0.0, 0.01);
  EXPECT_NEAR(c->get_position().y, 0.8, 0.02);
}

TEST(CharacterBody3DMove, AWallKeepsTheMotionAlongItAndACornerStopsIt) {
  World s;
  ground(s);
  s.add(body<StaticBody3D>("WallX", {2.5, 1.5, 0}, BodyShape3D::box({1, 3, 40})));
  CharacterBody3D* c = hero(s, {0, 0.95, 0});
  run(s, c, 10);
  run(s, c, 60, {4, 0, 2});
  EXPECT_TRUE(c->on_floor);
  EXPECT_TRUE(c->on_wall);
  EXPECT_NEAR(c->wall_normal.x, -1.0, 1e-3);
  EXPECT_NEAR(c->get_position().x, 2.0 - 0.3, 0.02) << "the body passed into the wall or stopped short";
  EXPECT_GT(c->get_position().z, 1.8) << "the motion along the wall was lost";
  EXPECT_GT(c->real_velocity.z, 1.5);

  // A second wall across the first's end: the corner holds the body.
  s.add(body<StaticBody3D>("WallZ", {0, 1.5, 6.5}, BodyShape3D::box({40, 3, 1})));
  run(s, c, 150, {4, 0, 2});
  const Vec3d cornered = c->get_position();
  EXPECT_NEAR(cornered.z, 6.0 - 0.3, 0.02);
  run(s, c, 20, {4, 0, 2});
  EXPECT_LT((c->get_position() - cornered).length(), 1e-3);
  EXPECT_LT(std::abs(c->real_velocity.x) + std::abs(c->real_velocity.z), 0.05);
}

TEST(CharacterBody3DMove, StepsOffALedgeSnapDownOnlyWithinTheSnapLength) {
  struct Case {
    const char* name;
    double drop;
    bool jump;
    bool snapped;
  };
  const Case cases[] = {
      {"small drop", 0.08, false, true},
      {"drop beyond the snap length", 0.3, false, false},
      {"small drop while moving up", 0.08, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    World s;
    ground(s, {-5, -0.5, 0}, {10, 1, 10});
    ground(s, {5, -0.5 - k.drop, 0}, {10, 1, 10});
    CharacterBody3D* c = hero(s, {-0.5, 0.95, 0});
    run(s, c, 20);
    ASSERT_TRUE(c->on_floor);
    // Walk until the body's far side leaves the upper floor.
    int frames = 0;
    while (c->get_position().x < 0.3 && frames++ < 120) tick(s, c, {2, 0, 0});
    ASSERT_TRUE(c->on_floor) << "still on the upper floor";
    if (k.jump) c->velocity.y = 1.0;
    const double before = c->get_position().y;
    c->velocity.x = 2.0;
    s.frames(1);
    if (!k.jump) c->velocity += c->get_gravity() * static_cast<double>(kTick);
    c->move_and_slide();
    // Step until the body is fully past the edge.
    while (c->get_position().x < 0.35 && frames++ < 240) {
      s.frames(1);
      c->move_and_slide();
    }
    EXPECT_EQ(c->on_floor, k.snapped);
    if (k.snapped) {
      EXPECT_NEAR(c->get_position().y, 0.9 - k.drop, 0.01);
    } else {
      EXPECT_GT(c->get_position().y, before - k.drop + 0.02);
    }
  }
}

TEST(CharacterBody3DMove, RidesAMovingPlatformAndKeepsItsVelocityOnLeaving) {
  struct Case {
    const char* name;
    uint8_t on_leave;
    uint32_t floor_layers;
    double kept_x;
    double lift_y = 0.0;  // the lift's vertical speed
    double kept_y = 5.0;  // the jump's 5 plus what the lift gives
  };
  const Case cases[] = {
      {"add_velocity", CharacterBody3D::AddVelocity, 0xFFFFFFFFu, 2.0},
      {"do_nothing", CharacterBody3D::DoNothing, 0xFFFFFFFFu, 0.0},
      {"platform layer not taken over", CharacterBody3D::AddVelocity, 2u, 0.0},
      {"add_velocity from a sinking lift", CharacterBody3D::AddVelocity, 0xFFFFFFFFu, 2.0, -1.0, 4.0},
      // Only the downward part is dropped.
      {"add_upward_velocity from a sinking lift", CharacterBody3D::AddUpwardVelocity, 0xFFFFFFFFu, 2.0, -1.0, 5.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    World s;
    AnimatableBody3D* lift =
        s.add(body<AnimatableBody3D>("Lift", {0, -0.25, 0}, BodyShape3D::box({4, 0.5, 4})));
    CharacterBody3D* c = hero(s, {0, 0.95, 0});
    c->platform_on_leave = k.on_leave;
    c->platform_floor_layers = k.floor_layers;
    const bool rides = k.floor_layers & lift->collision_layer();
    run(s, c, 10);
    ASSERT_TRUE(c->on_floor);
    ASSERT_EQ(c->platform_id, lift->body_id());
    const double start = c->get_position().x;
    const int frames = 30;
    for (int i = 0; i < frames; ++i) {
      lift->set_position(lift->get_position() + Vec3d{2.0, k.lift_y, 0} * kTick);
      tick(s, c);
    }
    EXPECT_TRUE(c->on_floor);
    EXPECT_NEAR(c->get_position().x - start, rides ? 2.0 * kTick * (frames - 1) : 0.0, 0.05);
    EXPECT_NEAR(c->platform_velocity.x, 2.0, 0.05) << "the floor's velocity is recorded either way";
    // A jump leaves the platform: its velocity joins the body's own, or not.
    lift->set_position(lift->get_position() + Vec3d{2.0, k.lift_y, 0} * kTick);
    s.frames(1);
    c->velocity = {0, 5, 0};
    c->move_and_slide();
    EXPECT_FALSE(c->on_floor);
    EXPECT_NEAR(c->velocity.x, k.kept_x, 0.05);
    EXPECT_NEAR(c->velocity.y, k.kept_y, 0.05);
  }
}

TEST(CharacterBody3DMove, AJumpIntoALowCeilingEndsTheRiseAndKeepsTheRun) {
  World s;
  ground(s);
  s.add(body<StaticBody3D>("Ceiling", {0, 2.7, 0}, BodyShape3D::box({40, 1, 40})));  // its underside at 2.2
  CharacterBody3D* c = hero(s, {0, 0.95, 0});
  run(s, c, 10);
  ASSERT_TRUE(c->on_floor);
  c->velocity = {2, 6, 0};
  for (int i = 0; i < 60 && !c->on_ceiling; ++i) {
    s.frames(1);
    c->move_and_slide();
  }
  ASSERT_TRUE(c->on_ceiling);
  EXPECT_FALSE(c->on_wall);
  EXPECT_FALSE(c->on_floor);
  EXPECT_NEAR(c->ceiling_normal.y, -1.0, 1e-3);
  EXPECT_NEAR(c->get_position().y, 2.2 - 0.9, 0.02);
  EXPECT_LT(c->velocity.y, 1e-6) << "the ceiling takes the rise";
  EXPECT_NEAR(c->velocity.x, 2.0, 1e-3) << "the run goes on";
}

// A jump into a ceiling tilted by 30 degrees (its underside's normal
// (sin 30, -cos 30, 0)): with slide_on_ceiling the rise turns along the
// underside, (0, 6, 0) slid on the normal; without it the rise ends there.
TEST(CharacterBody3DMove, ASlopedCeilingTurnsTheRiseAlongItOnlyWithSlideOnCeiling) {
  for (const bool slide : {true, false}) {
    SCOPED_TRACE(slide ? "slide_on_ceiling" : "no slide_on_ceiling");
    World s;
    auto roof = body<StaticBody3D>("Ceiling", {0, 3.2, 0}, BodyShape3D::box({20, 1, 20}));
    roof->set_rotation({0, 0, kPi / 6});
    s.add(std::move(roof));
    CharacterBody3D* c = hero(s, {0, 0.95, 0}, BodyShape3D::capsule(0.4f, 1.8f));
    c->slide_on_ceiling = slide;
    for (int i = 0; i < 60 && !c->on_ceiling; ++i) {
      s.frames(1);
      c->velocity = {0, 6, 0};
      c->move_and_slide();
    }
    ASSERT_TRUE(c->on_ceiling);
    EXPECT_NEAR(c->ceiling_normal.x, 0.5, 1e-3);
    EXPECT_NEAR(c->ceiling_normal.y, -std::sqrt(0.75), 1e-3);
    if (slide) {
      EXPECT_NEAR(c->velocity.x, 6.0 * 0.5 * std::sqrt(0.75), 1e-3);
      EXPECT_NEAR(c->velocity.y, 6.0 * 0.25, 1e-3);
    } else {
      EXPECT_NEAR(c->velocity.x, 0.0, 1e-9);
      EXPECT_NEAR(c->velocity.y, 0.0, 1e-9);
    }
  }
}

// A ceiling that comes down at 3 m/s onto a body standing in the air takes
// on its downward speed; only a sloped ceiling under slide_on_ceiling lets
// the body slide off instead.
TEST(CharacterBody3DMove, ACeilingComingDownCarriesTheBodyUnlessItSlidesOff) {
  struct Case {
    const char* name;
    double tilt;
    bool slide;
    double velocity_y;
  };
  const Case cases[] = {
      {"flat, slide_on_ceiling", 0.0, true, -3.0},
      {"flat, no slide_on_ceiling", 0.0, false, -3.0},
      {"sloped, slide_on_ceiling", kPi / 6, true, 0.0},
      {"sloped, no slide_on_ceiling", kPi / 6, false, -3.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    World s;
    auto made = body<AnimatableBody3D>("Ceiling", {0, 3.0, 0}, BodyShape3D::box({20, 1, 20}));
    made->set_rotation({0, 0, k.tilt});
    AnimatableBody3D* roof = s.add(std::move(made));
    CharacterBody3D* c = hero(s, {0, 0.95, 0}, BodyShape3D::capsule(0.4f, 1.8f));
    c->slide_on_ceiling = k.slide;
    for (int i = 0; i < 120 && !c->on_ceiling; ++i) {
      roof->set_position(roof->get_position() + Vec3d{0, -3.0, 0} * kTick);
      s.frames(1);
      c->velocity = {};
      c->move_and_slide();
    }
    ASSERT_TRUE(c->on_ceiling);
    EXPECT_NEAR(c->platform_ceiling_velocity.y, -3.0, 0.05);
    EXPECT_NEAR(c->velocity.y, k.velocity_y, 0.05);
    EXPECT_NEAR(c->velocity.x, 0.0, 1e-6);
  }
}

// Walking on the floor into a wall: floor_block_on_wall takes the part of
// the velocity that goes into the wall; without it the velocity is kept and
// only the motion slides. The body stops at the wall either way.
TEST(CharacterBody3DMove, FloorBlockOnWallTakesTheVelocityIntoTheWall) {
  for (const bool block : {true, false}) {
    SCOPED_TRACE(block ? "floor_block_on_wall" : "no floor_block_on_wall");
    World s;
    ground(s);
    s.add(body<StaticBody3D>("WallX", {2.5, 1.5, 0}, BodyShape3D::box({1, 3, 40})));
    CharacterBody3D* c = hero(s, {0, 0.95, 0});
    c->floor_block_on_wall = block;
    run(s, c, 10);
    run(s, c, 40, {4, 0, 2});
    ASSERT_TRUE(c->on_wall);
    EXPECT_TRUE(c->on_floor);
    EXPECT_NEAR(c->get_position().x, 2.0 - 0.3, 0.02);
    EXPECT_NEAR(c->velocity.x, block ? 0.0 : 4.0, 1e-3);
    EXPECT_NEAR(c->velocity.z, 2.0, 1e-3);
  }
}

TEST(CharacterBody3DMove, AMovingWallCarriesTheBodyOnlyOnTheWallLayers) {
  for (const uint32_t layers : {0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(layers);
    World s;
    AnimatableBody3D* wall = s.add(body<AnimatableBody3D>("Wall", {1.0, 0, 0}, BodyShape3D::box({1, 3, 40})));
    CharacterBody3D* c = hero(s, {0.19, 0, 0});
    c->motion_mode = CharacterBody3D::Floating;
    c->platform_wall_layers = layers;
    for (int i = 0; i < 5; ++i) {
      s.frames(1);
      c->velocity = {1, 0, 0};
      c->move_and_slide();
    }
    ASSERT_TRUE(c->on_wall);
    const double start = c->get_position().z;
    const int frames = 30;
    for (int i = 0; i < frames; ++i) {
      wall->set_position(wall->get_position() + Vec3d{0, 0, 2.0 * kTick});
      s.frames(1);
      c->velocity = {1, 0, 0};
      c->move_and_slide();
    }
    EXPECT_TRUE(c->on_wall);
    EXPECT_NEAR(c->get_position().z - start, layers ? 2.0 * kTick * (frames - 1) : 0.0, 0.05);
  }
}

TEST(CharacterBody3DMove, ApplyFloorSnapPullsDownWithinTheSnapLength) {
  for (const double gap : {0.05, 0.3}) {
    SCOPED_TRACE(gap);
    World s;
    ground(s);
    CharacterBody3D* c = hero(s, {0, 0.9 + gap, 0});
    s.frames(1);
    c->apply_floor_snap();
    const bool within = gap < c->floor_snap_length;
    EXPECT_EQ(c->on_floor, within);
    EXPECT_NEAR(c->get_position().y, within ? 0.9 : 0.9 + gap, 0.005);
  }
}

TEST(CharacterBody3DMove, FloatingModeCountsFloorAndCeilingAsWalls) {
  World s;
  ground(s);
  ground(s, {0, 3.5, 0});  // a ceiling
  CharacterBody3D* c = hero(s, {0, 1.5, 0});
  c->motion_mode = CharacterBody3D::Floating;
  for (const double vy : {-6.0, 6.0}) {
    SCOPED_TRACE(vy);
    for (int i = 0; i < 20; ++i) {
      s.frames(1);
      c->velocity = {0, vy, 0};
      c->move_and_slide();
    }
    EXPECT_TRUE(c->on_wall);
    EXPECT_FALSE(c->on_floor);
    EXPECT_FALSE(c->on_ceiling);
    EXPECT_NEAR(c->wall_normal.y, vy < 0 ? 1.0 : -1.0, 1e-3);
    EXPECT_NEAR(c->get_position().y, vy < 0 ? 0.9 : 2.1, 0.01);
  }
}

TEST(CharacterBody3DMove, SlideCollisionsCountTheCastsThatHit) {
  World s;
  ground(s);
  s.add(body<StaticBody3D>("WallX", {1.0, 1.5, 0}, BodyShape3D::box({1, 3, 40})));
  s.add(body<StaticBody3D>("WallZ", {0, 1.5, 1.0}, BodyShape3D::box({40, 3, 1})));
  CharacterBody3D* c = hero(s, {0, 2.0, -3});
  // In the air, nothing is hit.
  EXPECT_FALSE(tick(s, c));
  EXPECT_EQ(c->get_slide_collision_count(), 0);
  EXPECT_TRUE(c->contacts.empty());
  for (const int max_slides : {1, 2, 6}) {
    SCOPED_TRACE(max_slides);
    c->max_slides = max_slides;
    c->set_position({0.2, 0.95, 0.2});
    c->velocity = {};
    for (int i = 0; i < 10; ++i) tick(s, c, {3, 0, 3});
    const bool hit = tick(s, c, {3, 0, 3});
    const int n = c->get_slide_collision_count();
    EXPECT_TRUE(hit);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, max_slides);
    EXPECT_GE(static_cast<int>(c->contacts.size()), n);
    for (const SlideCollision3D& sc : c->slide_collisions) {
      EXPECT_NE(sc.collider, 0u);
      EXPECT_GT(sc.depth, 0.0f);
    }
  }
}

TEST(CharacterBody3DMove, ARemainderBelowTheZeroToleranceEndsTheSlide) {
  // A body half a margin from a wall moves into it and along it by `per_axis`
  // on x and z in one step. A remainder with every component below 1e-5
  // counts as zero: the slide ends there and the velocity is left alone. A
  // larger one goes on to the wall rule, which takes the wall-ward part off
  // the velocity and keeps the part along the wall.
  struct Case {
    double per_axis;
    double remainder;  // on x and z; < 0: at least 1e-5
    bool slides_on;
  };
  const Case cases[] = {{0.0, 0.0, false}, {5e-6, 5e-6, false}, {2e-5, -1.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.per_axis);
    World s;
    ground(s);
    s.add(body<StaticBody3D>("Wall", {1.0, 1.5, 0}, BodyShape3D::box({1, 3, 40})));
    CharacterBody3D* h = hero(s, {0.2 - 0.0005, 0.95, 0});
    s.frames(1);
    const double speed = c.per_axis / static_cast<double>(kTick);
    h->velocity = {speed, 0.0, speed};
    h->move_and_slide();
    ASSERT_EQ(h->get_slide_collision_count(), 1);
    const SlideCollision3D& hit = h->slide_collisions[0];
    EXPECT_NEAR(hit.normal.x, -1.0, 1e-6);
    if (c.remainder >= 0.0) {
      EXPECT_EQ(hit.remainder.x, c.remainder);
      EXPECT_EQ(hit.remainder.z, c.remainder);
    } else {
      EXPECT_GE(hit.remainder.x, 1e-5);
      EXPECT_GE(hit.remainder.z, 1e-5);
    }
    EXPECT_NEAR(h->velocity.x, c.slides_on ? 0.0 : speed, 1e-9);
    EXPECT_NEAR(h->velocity.z, speed, 1e-9);
  }
}

TEST(CharacterBody3DMove, WithoutAWorldAndWithBadUpDirections) {
  CharacterBody3D loose("Loose");
  loose.velocity = {1, 2, 3};
  EXPECT_FALSE(loose.move_and_slide());
  EXPECT_EQ(loose.velocity, (Vec3d{1, 2, 3}));
  EXPECT_EQ(loose.get_gravity(), (Vec3d{0.0, static_cast<double>(-9.8f), 0.0}));

  const double nan = std::nan("");
  for (const Vec3d& bad : {Vec3d{}, Vec3d{1e-6, -1e-6, 0}, Vec3d{nan, 1, 0}, Vec3d{0, INFINITY, 0}}) {
    EXPECT_FALSE(loose.set_up_direction(bad));
    EXPECT_EQ(loose.up_direction, (Vec3d{0, 1, 0}));
  }
  EXPECT_TRUE(loose.set_up_direction({0, 0, -2}));
  EXPECT_EQ(loose.up_direction, (Vec3d{0, 0, -1}));
}

TEST(CharacterBody3DMove, EnteringATreeClearsTheLastMove) {
  World s;
  ground(s);
  s.tree.set_gravity_3d({0, -20, 0});
  CharacterBody3D* c = hero(s, {0, 0.95, 0});
  EXPECT_EQ(c->get_gravity(), (Vec3d{0, -20, 0}));
  run(s, c, 10);
  ASSERT_TRUE(c->on_floor);
  ASSERT_FALSE(c->slide_collisions.empty());
  std::unique_ptr<Node> detached = s.tree.root()->remove_child(c);
  ASSERT_TRUE(detached);
  c = static_cast<CharacterBody3D*>(s.tree.root()->add_child(std::move(detached)));
  EXPECT_FALSE(c->on_floor);
  EXPECT_TRUE(c->slide_collisions.empty());
  EXPECT_TRUE(c->contacts.empty());
  EXPECT_EQ(c->platform_id, 0u);
}

}  // namespace
}  // namespace game
