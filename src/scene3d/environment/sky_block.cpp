/*
 * Reads the sky block of an environment and, as a separate step, checks the panorama file it
 * names. parse_sky_block settles "type" first, because the type decides which keys are allowed and
 * which reader handles them; the shared keys follow, then the reader for that type. Any finding
 * resets the whole record. It does not open the file: load_sky_panorama takes bytes the caller has
 * already read and checks the header and size, reporting a single problem through one Scene3DDiag
 * instead of a list.
 */
#include "scene3d/environment/sky_block.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assets/sky_file_checks.h"
#include "core/vocab/vocab_hint.h"
#include "scene3d/environment/atmosphere_block.h"
#include "scene3d/environment/environment_keys.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Includes "rotation" although an atmosphere refuses it; parse_sky_block catches that case before
// it consults this list.
constexpr std::array<std::string_view, 3> kCommonKeys = {"type", "energy", "rotation"};
constexpr std::array<std::string_view, 1> kPanoramaKeys = {"path"};
constexpr std::array<std::string_view, 8> kProceduralKeys = {
    "sky_top_color", "sky_horizon_color", "sky_curve",     "ground_bottom_color",
    "ground_horizon_color", "ground_curve", "sun_angle_max", "sun_curve"};
// Serves the name check and the help text; the values are read by parse_atmosphere_keys. A key
// that function learns has to be added here too, or the block is refused before its value matters.
// "cloud_layer" is checked here by name alone.
constexpr std::array<std::string_view, 14> kAtmosphereKeys = {
    "planet_radius",  "atmosphere_height", "rayleigh_scattering", "rayleigh_scale_height",
    "mie_scattering", "mie_absorption",    "mie_scale_height",    "mie_eccentricity",
    "ozone_absorption", "ground_color",    "sun_disk_scale",      "sun_transmittance",
    "aerial_perspective_distance_scale", "cloud_layer"};

// The spans point at constants with static lifetime, so callers may keep them. Any type other than
// the first two gets the atmosphere list.
std::span<const std::string_view> own_keys(SkyType type) {
  switch (type) {
    case SkyType::Panorama: return kPanoramaKeys;
    case SkyType::Procedural: return kProceduralKeys;
    default: return kAtmosphereKeys;
  }
}

bool in_list(std::span<const std::string_view> list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// "a <type> sky takes: " + its common keys + its own list. An atmosphere has
// no rotation.
std::string takes_text(SkyType type) {
  std::string out = std::string("a ") + sky_type_name(type) + " sky takes: ";
  out += type == SkyType::Atmosphere ? "type, energy" : join_key_list(kCommonKeys);
  out += ", " + join_key_list(own_keys(type));
  return out;
}

// Tells a key that belongs to another sky type from one that belongs to none. "sky_curve" in a
// panorama sky is found in the procedural list, so the message names that type as its owner; a key
// in no list is called not a sky setting, with a vocabulary hint if there is one. Either way the
// fix lists what the chosen type takes.
void push_foreign_key(const std::string& key, SkyType type, std::vector<Scene3DDiag>& diags) {
  const std::string full = "environment.sky." + key;
  struct Owner {
    SkyType type;
    std::span<const std::string_view> keys;
  };
  const Owner owners[] = {{SkyType::Panorama, kPanoramaKeys},
                          {SkyType::Procedural, kProceduralKeys},
                          {SkyType::Atmosphere, kAtmosphereKeys}};
  std::string detail;
  for (const Owner& o : owners) {
    // The three lists share no key, so the first match is the sole owner. The chosen type is
    // skipped because its own keys are not foreign.
    if (o.type == type || !in_list(o.keys, key)) continue;
    detail = "'" + full + "' is a " + sky_type_name(o.type) + " sky key, but type is \"" + sky_type_name(type) + "\"";
    break;
  }
  if (detail.empty()) {
    detail = "'" + full + "' is not a sky setting";
    const std::string hint = vocab_hint("sky", key);
    if (!hint.empty()) detail += " (" + hint + ")";
  }
  push_environment_diag(diags, kEnvironmentUnknownKey, full, std::move(detail), takes_text(type));
}

// Unlike the other keys, "path" is required, so its absence is a finding. Each failure adds one
// finding and ends the read.
void read_panorama_path(const Json& block, SkySettings& out, std::vector<Scene3DDiag>& diags) {
  constexpr const char* kFix =
      "the project-relative equirect Radiance .hdr, e.g. \"assets/sky/kloofendal_1k.hdr\" (Poly Haven's .hdr as is)";
  const auto it = block.find("path");
  if (it == block.end()) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.path", "a panorama sky needs \"path\"", kFix);
    return;
  }
  // The type test has to come first: get_ref throws on a JSON value that isn't a string.
  if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.path",
                          "'environment.sky.path' must be a non-empty string, got " + diag_value_text(*it), kFix);
    return;
  }
  // Stored before the extension is checked, so after a finding the record holds a rejected path
  // until parse_sky_block resets it.
  out.path = it->get<std::string>();
  if (ends_with_lowercase(out.path, ".hdr")) return;
  push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.path", "'" + out.path + "' is not a .hdr file",
                        "a panorama is a Radiance .hdr (RGBE); convert an .exr / .png with an image tool (Poly Haven "
                        "offers .hdr directly)");
}

struct ProceduralColour {
  const char* key;
  Color SkySettings::*field;
};
constexpr ProceduralColour kProceduralColours[] = {
    {"sky_top_color", &SkySettings::sky_top_color},
    {"sky_horizon_color", &SkySettings::sky_horizon_color},
    {"ground_bottom_color", &SkySettings::ground_bottom_color},
    {"ground_horizon_color", &SkySettings::ground_horizon_color},
};

// Has no minimum, because the rows share one lower bound, zero excluded, which
// read_procedural_keys applies.
struct ProceduralNumber {
  const char* key;
  float SkySettings::*field;
  float max;
  const char* help;
};
// The help texts start with "a number in" because they are placed after "must be" in the finding,
// so a new row has to read on from there.
constexpr ProceduralNumber kProceduralNumbers[] = {
    {"sky_curve", &SkySettings::sky_curve, 1.0f,
     "a number in (0, 1]: how fast sky_top_color fades into sky_horizon_color"},
    {"ground_curve", &SkySettings::ground_curve, 1.0f,
     "a number in (0, 1]: how fast ground_bottom_color fades into ground_horizon_color"},
    {"sun_angle_max", &SkySettings::sun_angle_max, 180.0f,
     "a number in (0, 180] degrees: where the sun's glow around the DirectionalLight3D ends"},
    {"sun_curve", &SkySettings::sun_curve, 1.0f, "a number in (0, 1]: the sun glow's falloff"},
};

void read_procedural_keys(const Json& block, SkySettings& out, std::vector<Scene3DDiag>& diags) {
  for (const ProceduralColour& c : kProceduralColours) {
    if (json_read_color(block, c.key, &(out.*c.field)) != kJsonInvalid) continue;
    const std::string full = std::string("environment.sky.") + c.key;
    push_environment_diag(diags, kEnvironmentInvalid, full,
                          "'" + full + "' must be [r, g, b, a] (sRGB), got " + environment_value_text(block, c.key),
                          "an sRGB colour like every colour constant");
  }
  for (const ProceduralNumber& n : kProceduralNumbers) {
    // Read into a local first, since the range check accepts 0 and would write it straight into
    // the record. With "sky_curve": 0 the result is kJsonRead but v > 0 fails, so control falls
    // through to the finding and the field keeps its default.
    float v = 0.0f;
    const JsonReadResult r = json_read_float_in_range(block, n.key, &v, 0.0f, n.max);
    if (r == kJsonAbsent) continue;
    // The lower bound is excluded: a zero curve or angle has no meaning.
    if (r == kJsonRead && v > 0.0f) {
      out.*n.field = v;
      continue;
    }
    const std::string full = std::string("environment.sky.") + n.key;
    push_environment_diag(diags, kEnvironmentInvalid, full,
                          "'" + full + "' must be " + n.help + ", got " + environment_value_text(block, n.key),
                          "fix " + full + " (godot ProceduralSkyMaterial's value)");
  }
}

}  // namespace

// A value that is not an object, or a missing or unknown "type", ends the parse at once, as there
// is no key list to judge the rest by. After that the findings accumulate.
bool parse_sky_block(const Json& value, SkySettings& out, std::vector<Scene3DDiag>& diags) {
  out = SkySettings{};
  const size_t before = diags.size();
  if (!value.is_object()) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky",
                          "'environment.sky' must be an object, got " + diag_value_text(value),
                          "write {\"type\": \"panorama\", \"path\": \"assets/sky/x.hdr\"}, {\"type\": \"procedural\"} "
                          "or {\"type\": \"atmosphere\"}");
    return false;
  }
  // The order is tied to SkyType: the position found here plus one is cast to the enum, so
  // "panorama" at 0 becomes 1 and "atmosphere" at 2 becomes 3. Reordering either side alone would
  // select the wrong sky.
  static const std::vector<std::string> kTypeNames = {"panorama", "procedural", "atmosphere"};
  int32_t index = 0;
  const JsonReadResult tr = json_read_enum(value, "type", kTypeNames, &index);
  if (tr == kJsonAbsent) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.type", "'environment.sky' needs a \"type\"",
                          "\"panorama\" (an equirect Radiance .hdr: \"path\"), \"procedural\" (gradients + the sun's "
                          "glow) or \"atmosphere\" (the physically based sky lit by the DirectionalLight3D)");
    return false;
  }
  if (tr == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.type",
                          "'environment.sky.type' must be \"panorama\", \"procedural\" or \"atmosphere\", got " +
                              environment_value_text(value, "type"),
                          "\"panorama\" = an HDRI (.hdr), \"procedural\" = godot's ProceduralSkyMaterial, "
                          "\"atmosphere\" = the physically based sky and aerial perspective (godot's "
                          "PhysicalSkyMaterial / UE's SkyAtmosphere / HDRP's Physically Based Sky; clouds are its "
                          "\"cloud_layer\" block)");
    return false;
  }
  out.type = static_cast<SkyType>(index + 1);
  const bool atmosphere = out.type == SkyType::Atmosphere;

  for (const auto& item : value.items()) {
    const std::string& key = item.key();
    // Has to precede the kCommonKeys test, which would let "rotation" through. It gets its own
    // message because the remedy is to turn the light, not to move the key to another type.
    if (atmosphere && key == "rotation") {
      push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.rotation",
                            "an atmosphere sky has no rotation: its up is the world's +Y and its sun is the frame's "
                            "DirectionalLight3D",
                            "remove rotation; turn the DirectionalLight3D to move the sun");
      continue;
    }
    if (in_list(kCommonKeys, key) || in_list(own_keys(out.type), key)) continue;
    push_foreign_key(key, out.type, diags);
  }

  // Zero is within the range, so a sky can be declared with no brightness at all.
  if (json_read_float_in_range(value, "energy", &out.energy, 0.0f, 64.0f) == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.energy",
                          "'environment.sky.energy' must be a number in [0, 64], got " +
                              environment_value_text(value, "energy"),
                          "the sky's brightness multiplier (godot energy_multiplier): the background and the light it "
                          "gives, 1 = as authored");
  }
  // Skipped for an atmosphere, whose "rotation" the loop above has already reported; reading it
  // here could add a second finding for the same key.
  if (!atmosphere && json_read_vec3(value, "rotation", &out.rotation) == kJsonInvalid) {
    push_environment_diag(diags, kEnvironmentInvalid, "environment.sky.rotation",
                          "'environment.sky.rotation' must be [x, y, z] degrees, got " +
                              environment_value_text(value, "rotation"),
                          "Euler YXZ degrees like a Node3D's rotation; [0, 90, 0] turns the sky a quarter turn about "
                          "+Y");
  }
  // The type is one of three by now, so the default case means procedural. That sky has no
  // required keys: {"type": "procedural"} alone parses and keeps the default colours and curves.
  switch (out.type) {
    case SkyType::Panorama: read_panorama_path(value, out, diags); break;
    case SkyType::Atmosphere: parse_atmosphere_keys(value, out.atmosphere, diags); break;
    default: read_procedural_keys(value, out, diags); break;
  }

  // Also undoes the type, so after a failure the caller can't tell from the record which sky was
  // asked for.
  if (diags.size() == before) return true;
  out = SkySettings{};
  return false;
}

// A null `bytes` stands for a file that could not be read. An empty file is a different case: it
// goes on to the header check with size 0. `path` is used for messages only, and `diag` is left
// untouched on success.
bool load_sky_panorama(const std::vector<uint8_t>* bytes, const std::string& path, Scene3DDiag& diag) {
  if (bytes == nullptr) {
    make_scene3d_diag(diag, "scene3d.environment.sky.missing", "environment.sky.path",
                      "'" + path + "' could not be read",
                      "check the path (project-root relative, e.g. assets/sky/x.hdr) and that the file is committed; "
                      "python3 tools/fixtures/ibl/make_ibl_fixtures.py writes a test HDRI");
    return false;
  }
  int32_t width = 0, height = 0;
  std::string reason;
  // Has to run before the size check, which needs the width and height it fills in; on failure
  // `reason` supplies the message instead.
  if (!read_hdr_header(bytes->data(), bytes->size(), width, height, reason)) {
    make_scene3d_diag(diag, "scene3d.environment.sky.invalid", "environment.sky.path", "'" + path + "': " + reason,
                      "save the panorama as a Radiance .hdr (Poly Haven's \"HDR\" download)");
    return false;
  }
  // The returned text is the complaint itself, so an empty string means the size is accepted.
  const std::string size = check_panorama_size(width, height);
  if (!size.empty()) {
    make_scene3d_diag(diag, "scene3d.environment.sky.invalid", "environment.sky.path", "'" + path + "': " + size,
                      "use an equirect (lat-long) .hdr at 1K-4K (2:1); a larger one only sharpens the background (the "
                      "lighting uses a 256-texel octahedral map)");
    return false;
  }
  return true;
}

}  // namespace game
