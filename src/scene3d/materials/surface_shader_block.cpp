/*
 * Reads a material's surface shader name and parameters through checks in a fixed order: which
 * keys are there, the name's type, the stem's form, the project's shading model, then the
 * parameter list. The first check that fails fills the diagnostic and ends the read. Results
 * gather in a local record that reaches the caller only after the last check, which is how a
 * refused block leaves the caller's record as it was.
 */
#include "scene3d/materials/surface_shader_block.h"

#include <nlohmann/json.hpp>

#include "renderer/render3d/pipelines/shader_stems.h"

namespace game {

namespace {

// Goes into both the detail and the fix of a bad list. The escapes are the UTF-8 bytes of a dash;
// the character after them must not be a hex digit, or the compiler would take it into the escape.
constexpr const char* kParamsList =
    "a list of at most 4 float4s \xe2\x80\x94 each an array of 1..4 finite numbers, the missing components 0 "
    "\xe2\x80\x94 so shader_params[i] in the JSON is shader_params[i] in the shader (e.g. [[0.05, 0.2, 0.3, 1], "
    "[0.5]])";

// One float4 of the list: an array of one to four finite numbers.
bool read_float4(const nlohmann::json& element, std::array<float, 4>& out) {
  // An empty array is refused, so a float4 of zeros is written [0], not [].
  if (!element.is_array() || element.empty() || element.size() > 4) return false;
  // Writes only the components given: [0.5] sets out[0] and leaves the other three as the caller
  // had them. They read as 0 only if the caller passes a zeroed array.
  for (size_t j = 0; j < element.size(); ++j) {
    if (!read_finite_float(element[j], out[j])) return false;
  }
  return true;
}

}  // namespace

bool read_finite_float(const nlohmann::json& value, float& out) {
  // The type test must come first, since get<double> throws on a string or null. A number that
  // fits a double can still be too large for a float, hence the second test.
  return value.is_number() && narrow_to_float(value.get<double>(), &out);
}

bool parse_surface_shader(const nlohmann::json& block, const std::string& prefix, bool pbr_project,
                          SurfaceShaderRef3D& out, Scene3DDiag& diag) {
  // A block that is no object counts as having neither key and is not reported here.
  if (!block.is_object()) return true;
  const auto shader = block.find("shader");
  const auto params = block.find("shader_params");
  const bool has_shader = shader != block.end();
  const bool has_params = params != block.end();
  if (!has_shader && !has_params) return true;

  const std::string shader_key = prefix + "shader";
  const std::string params_key = prefix + "shader_params";
  // Parameters alone are refused whatever their value, even an empty list.
  if (!has_shader) {
    make_scene3d_diag(diag, "scene3d.shader_params.needs_shader", params_key,
                      "'" + params_key + "' are the numbers of a surface shader, but the block names no 'shader'",
                      "add \"shader\": \"project/<name>.frag\" (<project>/shaders/<name>.frag.hlsl with #include "
                      "\"tavric_surface3d.hlsli\"), or remove '" +
                          params_key + "'");
    return false;
  }
  if (!shader->is_string()) {
    make_scene3d_diag(diag, "scene3d.material.invalid", shader_key,
                      "'" + shader_key + "' must be a string \"project/<name>.frag\", got " + diag_value_text(*shader),
                      "write \"shader\": \"project/<name>.frag\" (the runtime name of "
                      "<project>/shaders/<name>.frag.hlsl)");
    return false;
  }
  // get_ref throws on a type mismatch, so this line relies on the string test above. The reference
  // points into the block and copies nothing.
  const std::string& name = shader->get_ref<const std::string&>();
  if (const std::string problem = validate_surface_shader_stem(name); !problem.empty()) {
    make_scene3d_diag(diag, "scene3d.material.invalid", shader_key, "'" + shader_key + "': " + problem,
                      "write \"shader\": \"project/<name>.frag\" for <project>/shaders/<name>.frag.hlsl (a file that "
                      "includes tavric_surface3d.hlsli and defines void surface(SurfaceInput i, inout Surface s))");
    return false;
  }
  // Tested after the name, so a malformed name is reported first in a project of either shading
  // model.
  if (!pbr_project) {
    make_scene3d_diag(
        diag, "scene3d.shader.needs_pbr", shader_key,
        "'" + shader_key +
            "' names a surface shader, but project.json rendering.shading_model is \"lambert\" (the default: the "
            "HD-2D equation). A surface shader writes the metallic-roughness surface the \"pbr\" lighting reads",
        "add \"shading_model\": \"pbr\" to project.json \"rendering\", or remove '" + shader_key +
            "' (docs/3d-general.md\xe3\x80\x8cSSHADER\xe3\x80\x8d)");
    return false;
  }

  // Starts from defaults, not from the caller's record: a block with a shader and no parameters
  // drops the parameters held before.
  SurfaceShaderRef3D next;
  if (has_params) {
    // An empty list passes and leaves the default parameters. The limit of 4 also keeps the index
    // below within the record's slots.
    if (!params->is_array() || params->size() > 4) {
      make_scene3d_diag(diag, "scene3d.material.invalid", params_key,
                        "'" + params_key + "' must be " + kParamsList + ", got " + diag_value_text(*params),
                        "fix " + params_key + " (" + kParamsList + ")");
      return false;
    }
    for (size_t i = 0; i < params->size(); ++i) {
      const nlohmann::json& element = (*params)[i];
      if (read_float4(element, next.shader_params[i])) continue;
      const std::string key = params_key + "[" + std::to_string(i) + "]";
      std::string detail =
          "'" + key + "' must be an array of 1..4 finite numbers (one float4), got " + diag_value_text(element);
      // [0.5, 1] fails at element 0, a bare number, and gets this hint; [[0.5, 1]] is the accepted
      // form of one float4.
      if (element.is_number()) {
        detail +=
            " (a bare number: shader_params is a list of float4s, not of numbers \xe2\x80\x94 [0.5, 1] would be two "
            "float4s)";
      }
      make_scene3d_diag(diag, "scene3d.material.invalid", key, std::move(detail),
                        "fix " + params_key + " (" + kParamsList + ")");
      return false;
    }
  }
  // Interned last, so the name of a refused block is not interned.
  next.shader_id = intern_shader_stem(name);
  out = next;
  return true;
}

}  // namespace game
