// Small pieces the terrain height-data and layer-array loads both use to
// word their diagnostics.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "assets/asset_paths.h"
#include "core/scene3d_diag.h"

namespace game::terrain_load {

// Fills `diag` and returns false, so a check can `return fail(...)`.
inline bool fail(Scene3DDiag& diag, const char* code, std::string key, std::string detail, std::string fix) {
  make_scene3d_diag(diag, code, std::move(key), std::move(detail), std::move(fix));
  return false;
}

// The project form of a path from scene data, or the value as written when
// it has none (which the project check then refuses).
inline std::string normalized_or_written(const std::string& path) {
  std::string out;
  return normalize_relative_path(path, out) ? out : path;
}

inline std::string size_text(int32_t w, int32_t h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace game::terrain_load
