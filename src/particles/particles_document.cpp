/*
 * Turns a parsed JSON document into one ParticlesResource and gathers what is wrong with it as
 * code and message pairs. The dimension is settled first because later steps branch on it, then
 * main is read, then the optional modules in table order, then renderer. Checks that span several
 * modules run last, on the filled record. A finding doesn't stop the reading unless the document
 * is no object at all, so one pass can report several problems. Success is measured by whether the
 * findings list grew.
 */
#include <string>

#include "particles/particles_resource.h"

namespace game {

namespace {

using ModuleReader = void (*)(const nlohmann::json&, ParticlesResource&, ParticleDiags&);

// One row per optional module: its key in the document, the message and code reported when its
// value is not an object, and the function that fills the record from it.
struct OptionalModule {
  const char* key;
  const char* not_object;
  const char* code;
  ModuleReader reader;
};

// Read order of the optional modules; texture_sheet_animation sits between
// the by-speed modules and wind.
const OptionalModule kOptionalModules[] = {
    {"emission", "'emission' must be an object", "particles.emission.invalid", read_particle_emission},
    {"shape", "'shape' must be an object", "particles.shape.invalid", read_particle_shape_2d},
    {"velocity_over_lifetime", "'velocity_over_lifetime' must be an object", "particles.velocity.invalid",
     read_particle_velocity},
    {"limit_velocity_over_lifetime", "'limit_velocity_over_lifetime' must be an object",
     "particles.limit_velocity.invalid", read_particle_limit_velocity},
    {"color_over_lifetime", "'color_over_lifetime' must be an object", "particles.color.invalid",
     read_particle_color_over_lifetime},
    {"size_over_lifetime", "'size_over_lifetime' must be an object", "particles.size.invalid",
     read_particle_size_over_lifetime},
    {"rotation_over_lifetime", "'rotation_over_lifetime' must be an object", "particles.rotation.invalid",
     read_particle_rotation_over_lifetime},
    {"noise", "'noise' must be an object", "particles.noise.invalid", read_particle_noise},
    {"color_by_speed", "'color_by_speed' must be an object", "particles.color_by_speed.invalid",
     read_particle_color_by_speed},
    {"size_by_speed", "'size_by_speed' must be an object", "particles.size_by_speed.invalid",
     read_particle_size_by_speed},
    {"texture_sheet_animation", "'texture_sheet_animation' must be an object", "particles.sheet.invalid",
     read_particle_texture_sheet},
    {"wind", "'wind' must be an object ({\"speed\": m/s of drift at wind strength 1})", "particles.wind.invalid",
     read_particle_wind},
    {"trails", "'trails' must be an object", "particles.trails.invalid", read_particle_trails},
};

// Upper bound on max_particles * (trail_sections + 1). With 8 sections each particle counts 9
// points, so 29127 particles fit (262143 points) and 29128 do not (262152).
constexpr int64_t kTrailPointBudget = 262144;

// Needs every module read beforehand, since each check compares fields that different modules
// fill. A module that was absent leaves its defaults here, such as a duration of 1 second.
void cross_module_checks(const ParticlesResource& out, ParticleDiags& diags) {
  for (size_t i = 0; i < out.bursts.size(); ++i) {
    if (out.bursts[i].time >= out.duration) {
      diags.push_back({"particles.emission.invalid",
                       "emission.bursts[" + std::to_string(i) + "].time is >= main.duration, so it would never fire"});
    }
  }
  if (out.has_rate_over_distance && out.space != ParticleSpace::World) {
    diags.push_back({"particles.emission.invalid",
                     "emission.rate_over_distance requires main.space \"world\" (local-space particles move with the "
                     "emitter)"});
  }
  // Everything below concerns trails only; a check for other modules has to stand above this
  // return.
  if (!out.has_trails) return;
  if (out.has_material) {
    diags.push_back({"particles.trails.invalid",
                     "trails cannot be combined with renderer.material yet: the trail ribbon path is a straight-alpha "
                     "textured mesh; split the material sprite and trail into separate emitters"});
  }
  if (out.has_sheet) {
    diags.push_back({"particles.trails.invalid",
                     "trails cannot be combined with texture_sheet_animation yet: the ribbon path samples one "
                     "continuous texture region"});
  }
  // Dividing the budget instead of multiplying the counts keeps a large max_particles from
  // overflowing 32 bits, and for positive counts the rounded-down quotient gives the same verdict
  // as the product.
  if (out.max_particles > 0 && out.max_particles > kTrailPointBudget / (out.trail_sections + 1)) {
    diags.push_back({"particles.trails.invalid",
                     "trails budget is too high: main.max_particles * (trails.sections + 1) must be <= " +
                         std::to_string(kTrailPointBudget)});
  }
}

}  // namespace

bool parse_particles_document(const nlohmann::json& doc, ParticlesResource& out, ParticleDiags& diags) {
  // The list may already hold findings from the caller, so only growth past this size counts as
  // failure.
  const size_t before = diags.size();
  out = ParticlesResource{};
  if (!doc.is_object()) {
    diags.push_back({"particles.parse.error", "particles document must be a JSON object"});
    return false;
  }
  // A new module needs its key here as well as a row in kOptionalModules.
  report_unknown_particle_keys(doc,
                               {"$schema", "dimension", "main", "emission", "shape", "velocity_over_lifetime",
                                "limit_velocity_over_lifetime", "color_over_lifetime", "size_over_lifetime",
                                "rotation_over_lifetime", "noise", "color_by_speed", "size_by_speed", "wind", "trails",
                                "texture_sheet_animation", "renderer"},
                               "particles document", diags);
  // An absent dimension keeps the default 2D. An invalid one, such as "3D" in capitals, is
  // reported but also leaves 2D in place, so the remaining modules are then read by 2D rules. The
  // is_string test must come first, as get_ref throws on a value of another type.
  if (auto it = doc.find("dimension"); it != doc.end()) {
    if (it->is_string() && it->get_ref<const std::string&>() == "2d") {
      out.dimension = ParticleDimension::D2;
    } else if (it->is_string() && it->get_ref<const std::string&>() == "3d") {
      out.dimension = ParticleDimension::D3;
    } else {
      diags.push_back({"particles.dimension.invalid",
                       "dimension must be \"2d\" (a Particles2D resource: px, Y down — the default) or \"3d\" (a "
                       "Particles3D resource: metres, Y up)"});
    }
  }
  const bool is_3d = out.dimension == ParticleDimension::D3;
  if (auto it = doc.find("main"); it == doc.end() || !it->is_object()) {
    diags.push_back({"particles.main.missing", "missing required module 'main' (an object)"});
  } else {
    read_particle_main(*it, out, diags);
  }
  for (const OptionalModule& m : kOptionalModules) {
    auto it = doc.find(m.key);
    if (it == doc.end()) continue;
    // A std::string makes the comparisons below compare text, not pointers.
    const std::string key = m.key;
    if (key == "wind" && !is_3d) {
      report_particle_dimension_key(diags, "wind", true, "the scene's environment.wind reaches 3D particles only");
      continue;
    }
    // Skipping the reader leaves has_trails false, so a 3D document gets this finding without the
    // trail checks of cross_module_checks on top.
    if (key == "trails" && is_3d) {
      report_particle_dimension_key(diags, "trails", false,
                                    "the ribbon trail is 2D only for now (a 3D streak is renderer.stretched)");
      continue;
    }
    if (!it->is_object()) {
      diags.push_back({m.code, m.not_object});
      continue;
    }
    m.reader(*it, out, diags);
  }
  if (auto it = doc.find("renderer"); it == doc.end() || !it->is_object()) {
    diags.push_back({"particles.renderer.missing",
                     "missing required module 'renderer' (an object with a 'sprite' or 'texture' reference)"});
  } else {
    read_particle_renderer(*it, out, diags);
  }
  // Has to follow the renderer reader too, because the trail checks look at has_material.
  cross_module_checks(out, diags);
  // On false the record keeps whatever was read so far; it is not reset here.
  return diags.size() == before;
}

}  // namespace game
