// The 3D pair rules on their own: layers and masks both ways, motion, joint
// counts, the friction and bounce combiners and the damping conversion.
#include "physics/layer_filter_3d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

TEST(LayerFilter3D, PairRuleTable) {
  struct Case {
    const char* what;
    // The three values are whether the body moves, its layer bits and its mask bits. A pair needs
    // both directions: for {1, 2} against {2, 1}, mask 2 meets layer 2 and mask 1 meets layer 1.
    CollisionLayers3D a, b;
    bool collide;
  };
  const Case cases[] = {
      {"two still bodies never", {false, 1, 1}, {false, 1, 1}, false},
      {"still and moving, both see", {false, 1, 1}, {true, 1, 1}, true},
      {"two moving, both see", {true, 1, 1}, {true, 1, 1}, true},
      {"mask 0 sees nothing", {true, 1, 0}, {true, 1, 1}, false},
      {"only a sees b", {true, 1, 2}, {true, 2, 4}, false},
      {"only b sees a", {true, 4, 1}, {false, 2, 4}, false},
      {"crossed layers and masks", {true, 1, 2}, {false, 2, 1}, true},
      {"shared bit among others", {true, 0x80000001u, 0x00010000u}, {true, 0x00010000u, 0x80000000u}, true},
      {"layer 0 is seen by nobody", {true, 0, 0xFFFFFFFFu}, {true, 0xFFFFFFFFu, 0xFFFFFFFFu}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bodies_may_collide(c.a, c.b), c.collide) << c.what;
    // The rule must not depend on which body comes first.
    EXPECT_EQ(bodies_may_collide(c.b, c.a), c.collide) << c.what << " (swapped)";
  }
}

TEST(LayerFilter3D, JointPairsCountJointsEitherWayRound) {
  JointPairs pairs;
  EXPECT_FALSE(pairs.joined(1, 2));
  // Both orders must land on one entry, which then counts two joints.
  pairs.add(2, 1);
  pairs.add(1, 2);
  EXPECT_TRUE(pairs.joined(1, 2));
  EXPECT_TRUE(pairs.joined(2, 1));
  EXPECT_FALSE(pairs.joined(1, 3));
  pairs.remove(1, 2);
  EXPECT_TRUE(pairs.joined(1, 2)) << "one of two joints is left";
  pairs.remove(2, 1);
  EXPECT_FALSE(pairs.joined(1, 2));
  // The entry itself goes when its count reaches 0, not just the answer from joined.
  EXPECT_TRUE(pairs.empty());
  pairs.remove(5, 6);  // absent: nothing
  EXPECT_TRUE(pairs.empty());
}

TEST(LayerFilter3D, CombinersAndDamping) {
  // The lower friction wins, whichever side it is on.
  EXPECT_FLOAT_EQ(combine_friction(0.3f, 0.8f), 0.3f);
  EXPECT_FLOAT_EQ(combine_friction(0.8f, 0.3f), 0.3f);
  // Bounces add up and stop at 1: 0.7 + 0.6 = 1.3 becomes 1, while 0.2 + 0.3 stays 0.5.
  EXPECT_FLOAT_EQ(combine_restitution(0.7f, 0.6f), 1.0f);
  EXPECT_FLOAT_EQ(combine_restitution(0.2f, 0.3f), 0.5f);
  EXPECT_FLOAT_EQ(combine_restitution(0.0f, 0.0f), 0.0f);
  // (1 - b)^dt over one second must be e^-rate.
  for (double rate : {0.1, 0.6, 3.0}) EXPECT_NEAR(1.0 - bullet_damping_factor(rate), std::exp(-rate), 1e-15);
  EXPECT_EQ(bullet_damping_factor(0.0), 0.0);
  // Unclamped, a rate of -1 would give 1 - e, about -1.72, and the velocity would grow each
  // second.
  EXPECT_EQ(bullet_damping_factor(-1.0), 0.0) << "a negative sum does not accelerate";
}

}  // namespace
}  // namespace game
