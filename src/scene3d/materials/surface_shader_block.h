#pragma once
// The `shader` and `shader_params` keys of a 3D material: a project surface
// shader ("project/<name>.frag", "pbr" projects only) and up to four float4
// parameters, read into a SurfaceShaderRef3D.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "scene3d/materials/material_spec_3d.h"

namespace game {

// True when both keys are absent (the record is left alone) or accepted (the
// record is replaced as a whole: the shader's stem id and its parameters).
// False with `diag` filled at the first problem, the record untouched.
// `prefix` goes before each key in messages ("material.").
bool parse_surface_shader(const nlohmann::json& block, const std::string& prefix, bool pbr_project,
                          SurfaceShaderRef3D& out, Scene3DDiag& diag);

// A JSON number (integer, unsigned or floating) whose 32-bit float is finite.
bool read_finite_float(const nlohmann::json& value, float& out);

}  // namespace game
