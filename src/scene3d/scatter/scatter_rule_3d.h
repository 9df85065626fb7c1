#pragma once
// Scatter rules of a MultiMeshInstance3D: where its mesh is strewn (over a
// terrain's heights, a MeshInstance3D's triangles or a rectangle of the
// node's own y = 0 plane), how densely, through which filters and with what
// random variation; and the reader of one rule object of a scene file's
// "scatter" array. Every coordinate is in the node's own space, metres, y up.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/math/vec2.h"
#include "core/scene3d_diag.h"

namespace game {

enum class ScatterExclusionKind3D : uint8_t { Rect = 0, Circle = 1, Path = 2 };

// A shape of the node's x / z plane where nothing is placed.
struct ScatterExclusion3D {
  uint8_t kind = 0;                      // ScatterExclusionKind3D
  float rect[4] = {0, 0, 0, 0};          // x0, z0, x1, z1 in any order
  float circle[3] = {0, 0, 0};           // centre x, centre z, radius > 0
  std::vector<std::array<float, 2>> points;  // the path's polyline (x, z), 2 or more
  float width = 1.0f;                    // the path's full width
};

// A greyscale map of the chance a candidate stays: luminance in [0, 1] per
// pixel, row-major; row 0 lies at the low-z edge of the sampled extent,
// column 0 at the low-x edge.
struct ScatterDensityMap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> values;
};

// One rule. Ranges hold min then max.
struct ScatterRule3D {
  int32_t seed = 0;     // of every random draw, 0 to 2147483647
  std::string surface;  // NodePath to the ground node; empty = the area on y = 0
  bool has_area = false;
  float area[4] = {0, 0, 0, 0};  // x0, z0, x1, z1 with x1 > x0, z1 > z0
  float density = 1.0f;          // instances per square metre
  std::string density_map;       // project path of the map's PNG; empty = none
  std::shared_ptr<const ScatterDensityMap> density_map_data;  // shared between copies; null = no map
  float slope[2] = {0.0f, 90.0f};  // degrees between the ground normal and +Y
  bool has_height = false;
  float height[2] = {0.0f, 0.0f};  // the ground point's y
  float scale[2] = {1.0f, 1.0f};
  float scale_y[2] = {1.0f, 1.0f};  // times the uniform scale, on the instance's y
  float rotation_y[2] = {0.0f, 360.0f};  // yaw about the instance's up, degrees
  float align_to_normal = 0.0f;          // 0 upright, 1 up along the ground normal
  float offset_y = 0.0f;                 // along the instance's up
  Color color[2] = {{1, 1, 1, 1}, {1, 1, 1, 1}};  // sRGB; an instance mixes the two
  float custom[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};  // each component drawn between the two
  std::vector<ScatterExclusion3D> exclusions;
};

// Reads element `index` of a "scatter" array over `rule`, which holds the
// defaults; keys the entry names are stored. False on the first problem,
// with `diag` filled; the rule's content is then not to be used.
bool read_scatter_rule(const nlohmann::json& entry, int index, ScatterRule3D& rule, Scene3DDiag& diag);

// Reads one element of a rule's "exclude" array into `exclusion` (which
// starts as a rect of zeros, width 1); `path` is "scatter[<i>].exclude[<k>]".
bool read_scatter_exclusion(const nlohmann::json& entry, const std::string& path, ScatterExclusion3D& exclusion,
                            Scene3DDiag& diag);

}  // namespace game
