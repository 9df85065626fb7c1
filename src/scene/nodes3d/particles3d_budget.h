#pragma once
// The alive budget every Particles3D of one scene tree shares: the spawns
// it refused (this frame and in all) and the time the emitters took.
#include <cstdint>

namespace game {

struct Particles3DBudget {
  int32_t alive_total = 0;
  int32_t limit = 4000;  // the scene-wide alive limit of 3D particles
  int32_t dropped_this_frame = 0;
  uint64_t dropped_total = 0;
  uint64_t drop_frame = 0;  // the tree frame dropped_this_frame counts in
  bool logged = false;      // the first refusal of this tree was reported
  double process_ms = 0.0;  // Particles3D processing of this frame
  uint64_t process_frame = 0;
};

}  // namespace game
