#pragma once
// A blend space as the scene declares it: clips placed on a line or a
// plane, with the Delaunay triangles of a plane. Clip ids are only checked
// for their form here; the player resolves them when it becomes ready.
#include <cstdint>
#include <string>
#include <vector>

namespace game {

enum : uint8_t { kBlendSpaceInterpolated = 0, kBlendSpaceDiscrete = 1 };

struct BlendPoint {
  std::string clip;         // "<asset>.<clip>" as written
  int32_t clip_index = -1;  // into the player's mixer; -1 until ready
  float x = 0.0f;
  float y = 0.0f;  // 0 in a 1D space
};

struct BlendSpaceDecl {
  std::string name;
  int32_t dimension = 1;
  std::vector<BlendPoint> points;
  std::vector<int32_t> triangles;  // three vertex indices each; empty in 1D
  uint8_t blend_mode = kBlendSpaceInterpolated;
  uint8_t priority = 0;  // clip layer
  std::string mask;      // a bone mask name; empty = every bone
};

// "<asset>.<clip>": one '.', neither first nor last, and only ASCII
// letters, digits and '_' around it.
bool is_clip_id(const std::string& text);

// Bowyer-Watson in doubles: the triangles of the points (three indices
// each), none for fewer than three points or points on one line.
std::vector<int32_t> delaunay_triangulate(const std::vector<BlendPoint>& points);

}  // namespace game
