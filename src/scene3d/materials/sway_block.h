#pragma once
// The `sway` block of a MeshInstance3D or a board: how far and how often the
// node swings in the wind, and which end moves. The drawing side sets the
// per-node phase itself on the node's first draw.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/draw_record_3d.h"

namespace game {

// The defaults (amplitude 0, frequency 1, weight "top", phase 0) into
// `out`, then "amplitude" (required, [0, 10]), "frequency" ([0.001, 16]) and
// "weight" ("top" | "bottom" | "uniform"). Values are written as they are
// read: a failure keeps those before it. False with `diag` filled.
bool parse_sway(const nlohmann::json& value, SwaySettings3D& out, Scene3DDiag& diag);

// code "scene3d.sway.invalid", key "sway.<key>", detail "'sway.<key>' must
// be <expected>, got <value or (absent)>", fix "fix sway.<key> (<expected>)".
// Always false.
bool make_sway_invalid_diag(const nlohmann::json& block, Scene3DDiag& diag, const std::string& key,
                            const std::string& expected);

}  // namespace game
