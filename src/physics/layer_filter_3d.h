#pragma once
// The 3D world's pair rules: which two bodies may touch (layers, masks,
// motion, joints) and how two touching bodies' friction and bounce combine.
#include <cstdint>
#include <map>
#include <utility>

namespace game {

// Each one's mask shares a bit with the other's layer.
constexpr bool layers_see_each_other(uint32_t layer_a, uint32_t mask_a, uint32_t layer_b, uint32_t mask_b) {
  return (layer_a & mask_b) != 0 && (mask_a & layer_b) != 0;
}

// The collision side of a body: whether it moves (every kind but static, a
// frozen rigid body too) and its layer and mask.
struct CollisionLayers3D {
  bool moving = false;
  uint32_t layer = 1;
  uint32_t mask = 1;
};

// Two bodies collide when at least one moves and both see each other; two
// still bodies never do.
constexpr bool bodies_may_collide(const CollisionLayers3D& a, const CollisionLayers3D& b) {
  return (a.moving || b.moving) && layers_see_each_other(a.layer, a.mask, b.layer, b.mask);
}

// How many joints join each pair of bodies; joined bodies never collide.
class JointPairs {
 public:
  void add(uint32_t a, uint32_t b);
  // Counts down and forgets the pair at 0; an absent pair is left alone.
  void remove(uint32_t a, uint32_t b);
  bool joined(uint32_t a, uint32_t b) const;
  bool empty() const { return counts_.empty(); }
  void clear() { counts_.clear(); }

 private:
  static std::pair<uint32_t, uint32_t> key(uint32_t a, uint32_t b) {
    return a < b ? std::pair{a, b} : std::pair{b, a};
  }
  std::map<std::pair<uint32_t, uint32_t>, int32_t> counts_;
};

// The smaller friction (frictions are kept non-negative).
float combine_friction(float a, float b);
// The sum of both bounces, limited to [0, 1].
float combine_restitution(float a, float b);

// Bullet damps a velocity by (1 - b)^dt each step; this is the b that damps
// by e^(-rate dt), the exponential decay a damping rate names.
double bullet_damping_factor(double rate);

}  // namespace game
