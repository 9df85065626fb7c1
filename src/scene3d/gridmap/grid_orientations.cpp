// The 24 orthogonal orientations of a grid cell. Row 4g + k is base g
// followed by k quarter turns about +Z; the bases are: none, +90, 180 and
// 270 degrees about +X, +90 about +Y, and +90 about +Y then 180 about +X.
#include "scene3d/gridmap/grid_map.h"

namespace game {

namespace {

// Where local +X, +Y and +Z go, per orientation.
constexpr int8_t kAxes[24][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},    {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},   {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},  {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},  {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},    {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},   {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
};

struct OrientationTable {
  Basis rows[24];
  OrientationTable() {
    for (int o = 0; o < 24; ++o) {
      const auto axis = [&](int a) {
        return Vec3d{static_cast<double>(kAxes[o][a][0]), static_cast<double>(kAxes[o][a][1]),
                     static_cast<double>(kAxes[o][a][2])};
      };
      rows[o] = Basis(axis(0), axis(1), axis(2));
    }
  }
};

const OrientationTable& table() {
  static const OrientationTable t;
  return t;
}

}  // namespace

const Basis& grid_orientation_basis(uint32_t orient) { return table().rows[orient < 24 ? orient : 0]; }

}  // namespace game
