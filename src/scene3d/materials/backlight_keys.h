#pragma once
// The foliage keys of a material block: `backlight` (light through the
// surface, a term of the "pbr" lighting) and `thin_occluder` (the AO takes
// the surface as a thin sheet).
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "scene3d/materials/material_spec_3d.h"

namespace game {

// Reads both keys into `out`; `prefix` goes before each key in messages
// ("material."). `unshaded` is the block's value as already read; `blended`
// says the surface draws in the blend queue. False with `diag` filled at the
// first problem; `out` may then hold the refused value.
bool parse_backlight_keys(const nlohmann::json& material, const std::string& prefix, bool pbr, bool unshaded,
                          bool blended, Backlight3D& out, Scene3DDiag& diag);

// code "scene3d.material.invalid", key prefix + name, detail "'<prefix><name>'
// must be <expected>, got <value>", fix "fix <prefix><name> (<expected>)".
// Always false, so a reader can return it.
bool make_prefixed_key_diag(const std::string& prefix, const nlohmann::json& block, Scene3DDiag& diag,
                            const char* name, const std::string& expected);

}  // namespace game
