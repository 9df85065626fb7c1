/*
 * Translates shadow modes to and from their names, gives their cascade counts and checks split
 * fractions; any mode other than 1 or 2 counts as the single view.
 */
#include <cmath>

#include "renderer/render3d/lighting/light_records_3d.h"

namespace game {

const char* shadow_mode_name(uint8_t mode) {
  return mode == 1 ? "parallel_2_splits" : mode == 2 ? "parallel_4_splits" : "orthogonal";
}

bool parse_shadow_mode(const std::string& text, uint8_t& mode) {
  // Compares against shadow_mode_name, so each spelling lives in one place; on failure mode keeps
  // its value.
  for (uint8_t m = 0; m < 3; ++m) {
    if (text == shadow_mode_name(m)) {
      mode = m;
      return true;
    }
  }
  return false;
}

int32_t shadow_cascade_count(uint8_t mode) { return mode == 1 ? 2 : mode == 2 ? 4 : 1; }

bool validate_shadow_splits(float split_1, float split_2, float split_3, int32_t cascade_count,
                            std::string& message) {
  // All three fractions are range-checked whatever the count, but their order matters for four
  // cascades alone.
  for (float s : {split_1, split_2, split_3}) {
    if (!std::isfinite(s) || !(s > 0.0f && s < 1.0f)) {
      message = "every split is a fraction of the shadowed view depth in (0, 1)";
      return false;
    }
  }
  if (cascade_count == 4 && !(split_1 < split_2 && split_1 < split_3 && split_2 < split_3)) {
    message =
        "parallel_4_splits needs increasing splits: 0 < directional_shadow_split_1 < directional_shadow_split_2 < "
        "directional_shadow_split_3 < 1";
    return false;
  }
  return true;
}

}  // namespace game
