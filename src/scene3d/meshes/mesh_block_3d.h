#pragma once
// The inline primitive form of a `mesh` value: {"primitive": "<kind>", ...}
// read into a PrimitiveSpec3D. Each kind takes its own keys; a key of
// another kind is refused with the kinds that take it.
#include <array>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace game {

// The keys each kind takes besides `primitive`, indexed by PrimitiveKind3D,
// in reading order. Built once (thread-safe) and kept for the process.
const std::array<std::vector<std::string_view>, 6>& primitive_key_table();

// The block into `out` (reset first). False with `diag` filled at the first
// problem; a `size` read but not above 0 stays in `out` all the same.
bool parse_mesh_block(const nlohmann::json& block, PrimitiveSpec3D& out, Scene3DDiag& diag);

// True when every key of the block (besides `primitive`) belongs to `kind`.
bool check_primitive_keys(const nlohmann::json& block, uint8_t kind, Scene3DDiag& diag);

}  // namespace game
