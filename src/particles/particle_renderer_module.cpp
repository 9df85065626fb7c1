/*
 * Reads the renderer module of a particle resource: the image, blending, draw order, facing,
 * lighting, filtering, material and stretching. The public reader works out the dimension once,
 * then handles the keys one after another, adding findings instead of stopping, so one pass can
 * report several problems. Keys that belong to the other dimension get a dimension finding and
 * their value is not looked at. An absent optional key leaves its field untouched, so the resource
 * must arrive with its defaults and its dimension already in place.
 */
#include <string>

#include "core/message_text.h"
#include "particles/particles_resource.h"

namespace game {

namespace {

constexpr const char* kRendererInvalid = "particles.renderer.invalid";

// A value of the wrong JSON type for a string key reads as "", which every
// string key refuses.
std::string string_or_empty(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

void read_image(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  auto sprite = module.find("sprite");
  auto texture = module.find("texture");
  // The two sides are equal when both keys are missing or both are present, and those are the two
  // refused cases. With both present, each is still checked and stored below, so the resource can
  // hold a sprite and a texture next to the finding.
  if ((sprite == module.end()) == (texture == module.end())) {
    findings.push_back({kRendererInvalid, "renderer needs exactly one of 'sprite' (atlas id) or 'texture' (direct path)"});
  }
  if (sprite != module.end()) {
    // A wrong type and an empty string share one finding, since both arrive here as "". The field
    // is written only for a usable string.
    std::string s = string_or_empty(*sprite);
    if (s.empty()) {
      findings.push_back({kRendererInvalid, "renderer.sprite must be a non-empty atlas id string"});
    } else {
      out.sprite = std::move(s);
    }
  }
  if (texture != module.end()) {
    std::string s = string_or_empty(*texture);
    if (s.empty()) {
      findings.push_back({kRendererInvalid, "renderer.texture must be a non-empty path string"});
    } else {
      out.texture = std::move(s);
    }
  }
}

// Called only when the key exists; without it draw_order keeps its earlier value, which the
// messages describe as pool slot order. A refused string also leaves the field alone.
void read_draw_order(const nlohmann::json& value, bool is_3d, ParticlesResource& out, ParticleDiags& findings) {
  const std::string s = string_or_empty(value);
  if (s == "oldest_first") {
    out.draw_order = ParticleDrawOrder::OldestFirst;
  } else if (s == "youngest_first") {
    out.draw_order = ParticleDrawOrder::YoungestFirst;
  } else if (s == "view_depth" && is_3d) {
    // The 3D test belongs to this branch so that the same word in a 2D resource falls through to
    // the next one, where it gets a dimension finding rather than the list of allowed words.
    out.draw_order = ParticleDrawOrder::ViewDepth;
  } else if (s == "view_depth") {
    // In these calls true marks a 3D feature used in a 2D resource and false a 2D feature used in
    // a 3D one; the last argument tells the author what to use instead.
    report_particle_dimension_key(findings, "renderer.draw_order \"view_depth\"", true,
                                  "a 2D resource sorts by age (oldest_first / youngest_first)");
  } else if (is_3d) {
    findings.push_back({kRendererInvalid,
                        "renderer.draw_order must be \"oldest_first\", \"youngest_first\" or \"view_depth\" (absent "
                        "= pool slot order)"});
  } else {
    findings.push_back({kRendererInvalid,
                        "renderer.draw_order must be \"oldest_first\" or \"youngest_first\" (absent = pool slot order)"});
  }
}

// Reads the material of a 2D resource. Only a usable shader name sets has_material, but params and
// channels are read even without one, so their mistakes are reported in the same pass.
void read_material(const nlohmann::json& value, ParticlesResource& out, ParticleDiags& findings) {
  if (!value.is_object()) {
    findings.push_back({kRendererInvalid, "renderer.material must be an object ({\"shader\", \"params\", \"channels\"})"});
    return;
  }
  report_unknown_particle_keys(value, {"shader", "params", "channels"}, "renderer.material", findings);
  // The contains test is needed because value is const: operator[] on a const JSON object must not
  // be given a missing key.
  const std::string shader = value.contains("shader") ? string_or_empty(value["shader"]) : std::string();
  if (shader.empty()) {
    findings.push_back({kRendererInvalid,
                        "renderer.material.shader must be a non-empty fragment stem string (e.g. \"quad_wave.frag\")"});
  } else {
    out.material_shader = shader;
    out.has_material = true;
  }
  if (auto it = value.find("params"); it != value.end()) {
    bool ok = it->is_array() && it->size() == 4;
    // The loop does nothing unless the value is an array of exactly 4, and it stops at the first
    // element that is not a number, so no index goes out of range.
    for (size_t k = 0; ok && k < 4; ++k) ok = (*it)[k].is_number();
    if (!ok) {
      findings.push_back({kRendererInvalid, "renderer.material.params must be an array of 4 numbers"});
    } else {
      // Copying only after all four have passed means a bad element cannot leave the params half
      // overwritten.
      for (size_t k = 0; k < 4; ++k) out.material_params[k] = (*it)[k].get<float>();
    }
  }
  if (auto it = value.find("channels"); it != value.end()) {
    if (!it->is_array() || it->size() > 4) {
      findings.push_back({kRendererInvalid,
                          "renderer.material.channels must be an array of at most 4 channels (null skips a slot)"});
      return;
    }
    // The channel and the error text are new for each element, so nothing carries over from the
    // one before. A refused element is reported and not appended, so the channels after it move
    // down one place: good, bad, good leaves two entries, the second being the third element.
    for (const nlohmann::json& element : *it) {
      MaterialChannel channel;
      std::string error;
      if (read_particle_channels(element, channel, error)) {
        out.material_channels.push_back(std::move(channel));
      } else {
        findings.push_back({kRendererInvalid, "renderer.material.channels: " + error});
      }
    }
  }
}

}  // namespace

void read_particle_renderer(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  const bool is_3d = out.dimension == ParticleDimension::D3;
  report_unknown_particle_keys(module,
                               {"sprite", "texture", "blend", "draw_order", "stretched", "material", "billboard",
                                "shading", "disable_fog", "texture_filter"},
                               "renderer", findings);
  read_image(module, out, findings);
  if (auto it = module.find("blend"); it != module.end()) {
    // A value that is not a string reaches the parser as "" and so ends in the same finding as an
    // unknown word.
    if (!parse_particle_blend_mode(string_or_empty(*it), out.blend)) {
      findings.push_back(
          {kRendererInvalid, "renderer.blend must be one of \"normal\", \"additive\", \"multiply\", \"screen\""});
    }
  }
  if (auto it = module.find("draw_order"); it != module.end()) read_draw_order(*it, is_3d, out, findings);
  if (auto it = module.find("billboard"); it != module.end()) {
    // The dimension is tested before the value, so a 2D resource gets one finding here whatever
    // the key holds.
    if (!is_3d) {
      report_particle_dimension_key(findings, "renderer.billboard", true,
                                    "a 2D particle is always drawn in the screen plane");
    } else {
      const std::string s = string_or_empty(*it);
      if (s == "enabled") {
        out.billboard = ParticleBillboard::Enabled;
      } else if (s == "y_axis") {
        out.billboard = ParticleBillboard::YAxis;
      } else {
        findings.push_back({kRendererInvalid,
                            "renderer.billboard must be \"enabled\" (parallel to the camera's view plane, the "
                            "default) or \"y_axis\" (upright, turning about world +Y); a quad along its velocity is "
                            "renderer.stretched"});
      }
      // Only the presence of stretched counts, not whether it is well formed. It is tested after
      // the billboard word, so a wrong word and a clash can both be reported, and a valid word
      // stays stored despite the clash.
      if (module.contains("stretched")) {
        findings.push_back({kRendererInvalid,
                            "renderer.billboard and renderer.stretched cannot be combined: a stretched quad turns "
                            "about its velocity to face the camera — remove billboard"});
      }
    }
  }
  if (auto it = module.find("shading"); it != module.end()) {
    if (!is_3d) {
      report_particle_dimension_key(findings, "renderer.shading", true, "2D particles take no 3D light");
    } else {
      const std::string s = string_or_empty(*it);
      if (s == "unshaded") {
        out.shading = ParticleShading::Unshaded;
      } else if (s == "flat") {
        out.shading = ParticleShading::Flat;
      } else {
        findings.push_back({kRendererInvalid,
                            "renderer.shading must be \"unshaded\" (the colours as they are, the default) or \"flat\" "
                            "(the emitter lit as one point by ambient + the lights)"});
      }
    }
  }
  if (auto it = module.find("disable_fog"); it != module.end()) {
    if (!is_3d) {
      report_particle_dimension_key(findings, "renderer.disable_fog", true, "2D particles take no 3D fog");
    } else if (it->is_boolean()) {
      out.disable_fog = it->get<bool>();
    } else {
      findings.push_back({kRendererInvalid,
                          "renderer.disable_fog must be true (the emitter takes no fog: star dust, far clouds) or "
                          "false (the default); got " +
                              value_for_message(*it)});
    }
  }
  if (auto it = module.find("texture_filter"); it != module.end()) {
    if (!is_3d) {
      report_particle_dimension_key(
          findings, "renderer.texture_filter", true,
          "a Particles2D filters by the node's texture_filter (\"inherit\" / \"linear\" / \"nearest\")");
    } else {
      const std::string s = string_or_empty(*it);
      if (s == "nearest") {
        out.texture_filter = ParticleTextureFilter::Nearest;
      } else if (s == "linear") {
        out.texture_filter = ParticleTextureFilter::Linear;
      } else {
        findings.push_back({kRendererInvalid,
                            "renderer.texture_filter must be \"nearest\" (point sampling, the default) or \"linear\" "
                            "(bilinear: soft sprites drawn large); got " +
                                value_for_message(*it)});
      }
    }
  }
  if (auto it = module.find("material"); it != module.end()) {
    // This key goes the other way from billboard, shading, disable_fog and texture_filter: it
    // belongs to 2D, so a 3D resource is refused and its contents are not read.
    if (is_3d) {
      report_particle_dimension_key(findings, "renderer.material", false,
                                    "Particles3D draws through its own particles3d shader (blend / shading / "
                                    "texture_sheet_animation cover the looks)");
    } else {
      read_material(*it, out, findings);
    }
  }
  if (auto it = module.find("stretched"); it != module.end()) {
    if (!it->is_object()) {
      findings.push_back({kRendererInvalid, "renderer.stretched must be an object ({\"length_scale\", \"speed_scale\"})"});
    } else {
      report_unknown_particle_keys(*it, {"length_scale", "speed_scale"}, "renderer.stretched", findings);
      // The flag goes up as soon as the value is an object, before its numbers are checked, so an
      // empty object turns stretching on with both scales as they were.
      out.has_stretched = true;
      // The sign is tested only when the number was read, so a failed read does not get a second
      // finding for a value the author never wrote. Zero is allowed.
      if (read_particle_number_field(*it, "length_scale", "renderer.stretched", out.length_scale, findings) &&
          out.length_scale < 0.0f) {
        findings.push_back({kRendererInvalid, "renderer.stretched.length_scale must be >= 0"});
      }
      // There is no sign test for this one: a negative speed_scale is accepted, unlike a negative
      // length_scale.
      read_particle_number_field(*it, "speed_scale", "renderer.stretched", out.speed_scale, findings);
    }
  }
}

}  // namespace game
