// The strict reader of project.json's `rendering` section. Every member is
// checked and every problem reported; any finding leaves the whole record at
// its defaults. The post block goes through its own reader (post_block.h);
// the SSAO, volumetric fog, screen-space reflection and mesh LOD members go
// through the readers of the 3D subsystems, called here in that order.
#include "renderer/rendering_settings.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/message_text.h"
#include "core/vocab/vocab_hint.h"
#include "renderer/post/post_block.h"
#include "renderer/render3d/effects/ssao_settings_reader.h"
#include "renderer/render3d/effects/ssr_settings_reader.h"
#include "renderer/render3d/effects/volumetric_fog_settings_reader.h"

namespace game {
namespace {

using nlohmann::json;

// The list serves both the unknown-key check and the fix text built by known_names, so a new
// member of the section must be entered here or it is reported as unknown. The moved names
// exposure and tonemap are left out on purpose of the text: read_rendering_settings handles them
// apart.
constexpr const char* kKnown[] = {"hdr",    "hdr_output",     "post",   "texture_filter", "snap_2d_transforms_to_pixel",
                                  "shadow", "shading_steps",  "shading_model", "lights", "anti_aliasing",
                                  "ssao",   "volumetric_fog", "screen_space_reflection", "mesh_lod"};

// One value for the whole process, kept as the enum's number; the initial 0 is Lambert. Reading
// the settings does not change it, only set_project_shading_model does.
std::atomic<uint8_t> g_shading_model{0};

// The findings of this file's own checks go through here. Nothing is returned or thrown: the
// readers carry on, and their callers notice a finding because d has grown.
void add(ConfigDiagnostics& d, const char* code, const std::string& key, const std::string& message,
         const std::string& fix) {
  push_config_diagnostic(d, code, key, message, fix);
}

std::string known_names() {
  std::string s;
  for (const char* k : kKnown) {
    if (!s.empty()) s += ", ";
    s += k;
  }
  return s;
}

// Expects an integer value. The unsigned branch keeps numbers above the int64 range readable:
// 18446744073709551615 would print as -1 through the signed one.
std::string int_text(const json& v) {
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  return std::to_string(v.get<int64_t>());
}

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ with a
// literal (GCC bug 105329); the code is right, so the warning is off here only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
// An integer member within [lo, hi].
void read_int(const json& obj, const char* name, const std::string& key, int64_t lo, int64_t hi, const char* unit,
              const char* fix, int32_t& field, ConfigDiagnostics& d) {
  auto it = obj.find(name);
  // A missing member is no finding; the field keeps the default it came with.
  if (it == obj.end()) return;
  const json& v = *it;
  // The test is on the JSON type, not the value: 2048.0 is stored as a floating-point number and
  // is refused, although it is a whole number.
  if (!v.is_number_integer()) {
    // The field has not been written yet, so the fix shows its default as the example value.
    add(d, "project.rendering.type", key, "'" + key + "' must be an integer " + unit,
        "\"" + std::string(name) + "\": " + std::to_string(field));
    return;
  }
  bool in_range = false;
  // An unsigned value is compared with hi before it is cast to signed. With hi = 4096,
  // 18446744073709551615 fails the first test and the cast is never reached; cast first, it would
  // be -1. This needs hi to be non-negative, as it is in the calls below.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    in_range = u <= static_cast<uint64_t>(hi) && static_cast<int64_t>(u) >= lo;
  } else {
    const int64_t x = v.get<int64_t>();
    in_range = x >= lo && x <= hi;
  }
  if (!in_range) {
    add(d, "project.rendering.range", key,
        "'" + key + "' is " + int_text(v) + ": expected [" + std::to_string(lo) + ", " + std::to_string(hi) + "]",
        fix);
    return;
  }
  // The cast to 32 bits loses nothing as long as the caller's limits fit in int32_t; the largest
  // one used here is 4096.
  field = static_cast<int32_t>(v.get<int64_t>());
}

// A number member within (lo, hi] or [lo, hi].
void read_number(const json& obj, const char* name, const std::string& key, double lo, bool lo_excluded, double hi,
                 float& field, ConfigDiagnostics& d) {
  auto it = obj.find(name);
  if (it == obj.end()) return;
  const json& v = *it;
  // Integers count as numbers too, so both 50 and 50.0 are accepted.
  if (!v.is_number()) {
    add(d, "project.rendering.type", key, "'" + key + "' must be a number",
        "\"" + std::string(name) + "\": " + format_config_number(field));
    return;
  }
  const double x = v.get<double>();
  // The range is tested in double, before rounding to float. With lo = 0 excluded and hi = 10000,
  // a value of 0 fails, 10000 passes, and the message prints the range as (0, 10000].
  const bool ok = std::isfinite(x) && (lo_excluded ? x > lo : x >= lo) && x <= hi;
  if (!ok) {
    add(d, "project.rendering.range", key,
        "'" + key + "' is " + format_config_number(x) + ": expected " + (lo_excluded ? "(" : "[") +
            format_config_number(lo) + ", " + format_config_number(hi) + "]",
        "use a value in that range (default " + format_config_number(field) + ")");
    return;
  }
  field = static_cast<float>(x);
}
#pragma GCC diagnostic pop

// The members are read independently of each other: a bad one adds its finding and the next is
// still read, so one run can report several. Good values are written to out straight away, which
// means out may be half filled on return; read_rendering_settings undoes that.
void read_root_members(const json& r, RenderSettings& out, ConfigDiagnostics& d) {
  if (auto it = r.find("hdr"); it != r.end()) {
    if (it->is_boolean()) out.hdr = it->get<bool>();
    else add(d, "project.rendering.type", "rendering.hdr", "'rendering.hdr' must be true or false", "\"hdr\": true");
  }
  if (auto it = r.find("hdr_output"); it != r.end()) {
    const std::string fix = "\"hdr_output\": \"auto\"  (or \"off\")";
    if (!it->is_string()) {
      add(d, "project.rendering.type", "rendering.hdr_output",
          "'rendering.hdr_output' must be a string: \"off\" or \"auto\"", fix);
    } else if (auto v = parse_hdr_output(it->get<std::string>())) {
      // The condition above asks whether the optional holds a value, not what the value is, so
      // "off" also arrives here, as 0.
      out.hdr_output = *v;
    } else {
      add(d, "project.rendering.hdr_output", "rendering.hdr_output",
          "'rendering.hdr_output' is '" + it->get<std::string>() + "': expected \"off\" or \"auto\"", fix);
    }
  }
  if (auto it = r.find("post"); it != r.end()) {
    // The block is taken whole or not at all; its findings count as this
    // section's, so a bad block leaves the whole record at its defaults.
    const PostBlockContext context = project_post_context(d);
    // The block is parsed into a layer of its own, so out.post is touched only after the whole
    // block has been accepted.
    PostOverrides layer;
    if (parse_post_block(*it, context, layer)) {
      out.post.apply_overrides(layer);
      // Checked after the merge, because it looks at the resulting settings, defaults included,
      // and not at the members the block names.
      check_dof_complete(out.post, context);
    }
  }
  if (auto it = r.find("texture_filter"); it != r.end()) {
    const std::string fix = "\"texture_filter\": \"nearest\"  (or \"linear\")";
    if (!it->is_string()) {
      add(d, "project.rendering.type", "rendering.texture_filter",
          "'rendering.texture_filter' must be a string: \"linear\" or \"nearest\"", fix);
    } else {
      const std::string s = it->get<std::string>();
      // The two names are compared directly instead of through parse_texture_filter, which also
      // accepts "inherit" and would let 0 into the project's setting.
      if (s == "linear" || s == "nearest") {
        out.texture_filter = s == "linear" ? 1 : 2;
      } else {
        add(d, "project.rendering.texture_filter", "rendering.texture_filter",
            "'rendering.texture_filter' is '" + s +
                "': expected \"linear\" or \"nearest\" (\"inherit\" is a Node2D value)",
            fix);
      }
    }
  }
  if (auto it = r.find("snap_2d_transforms_to_pixel"); it != r.end()) {
    if (it->is_boolean()) {
      out.snap_2d_transforms_to_pixel = it->get<bool>();
    } else {
      add(d, "project.rendering.type", "rendering.snap_2d_transforms_to_pixel",
          "'rendering.snap_2d_transforms_to_pixel' must be true or false", "\"snap_2d_transforms_to_pixel\": true");
    }
  }
}

// Works like read_root_members: accepted values go into s at once, findings go into d, and the
// caller throws s away if there was any finding.
void read_render_3d_settings(const json& r, Render3DSettings& s, ConfigDiagnostics& d) {
  if (auto it = r.find("shadow"); it != r.end()) {
    if (!it->is_object()) {
      add(d, "project.rendering.type", "rendering.shadow", "'rendering.shadow' must be an object",
          "\"shadow\": { \"size\": 2048, \"max_distance\": 50 }");
    } else {
      const json& sh = *it;
      // The readers below look up only the names they know, so a misspelt key would go unnoticed
      // and leave its default in force. This walk over the keys is what reports it; a new shadow
      // member must be added to the condition and to the fix text.
      for (auto k = sh.begin(); k != sh.end(); ++k) {
        const std::string& key = k.key();
        // Tested before the unknown names, so that the old key gets directions to its new place
        // instead of the general message.
        if (key == "pcf") {
          add(d, "project.rendering.moved", "rendering.shadow.pcf",
              "'rendering.shadow.pcf' moved to the DirectionalLight3D's 'shadow_blur' (the shadow map's filter radius "
              "in texels)",
              "remove it; on the DirectionalLight3D write \"shadow_blur\": 1 (= pcf true, the default) or 0 (= pcf "
              "false, one hard tap); above 1 is softer");
        } else if (key != "size" && key != "max_distance" && key != "bias" && key != "normal_bias" &&
                   key != "positional_atlas_size" && key != "positional_max_lights") {
          add(d, "project.rendering.unknown_key", "rendering.shadow." + key,
              "'rendering.shadow." + key + "' is not a shadow setting",
              "remove it, or use one of: size, max_distance, bias, normal_bias, positional_atlas_size, "
              "positional_max_lights");
        }
      }
      // Only the limits are checked: the sizes named in the fix are suggestions, and 1000 is
      // accepted as well.
      read_int(sh, "size", "rendering.shadow.size", 512, 4096, "(texels per side)", "use 1024 / 2048 (default) / 4096",
               s.shadow_size, d);
      read_int(sh, "positional_atlas_size", "rendering.shadow.positional_atlas_size", 512, 4096, "(texels per side)",
               "use 1024 / 2048 (default) / 4096", s.positional_atlas_size, d);
      read_int(sh, "positional_max_lights", "rendering.shadow.positional_max_lights", 1, 8,
               "(omni / spot lights that cast a shadow in one frame)",
               "use 1..8 (default 4); each takes 6 tiles of the positional atlas", s.positional_max_lights, d);
      // The lower limit is excluded for the distance only: a max_distance of 0 is refused, while a
      // bias or normal_bias of 0 is allowed.
      read_number(sh, "max_distance", "rendering.shadow.max_distance", 0, true, 10000, s.shadow_max_distance, d);
      read_number(sh, "bias", "rendering.shadow.bias", 0, false, 10, s.shadow_bias, d);
      read_number(sh, "normal_bias", "rendering.shadow.normal_bias", 0, false, 10, s.shadow_normal_bias, d);
    }
  }
  if (auto it = r.find("shading_steps"); it != r.end()) {
    if (!it->is_number_integer()) {
      add(d, "project.rendering.type", "rendering.shading_steps", "'rendering.shading_steps' must be an integer",
          "\"shading_steps\": 3");
    } else {
      // The parser stores non-negative integers as unsigned, so a negative one is found by its
      // signed type and its value together.
      const bool neg = it->is_number_integer() && !it->is_number_unsigned() && it->get<int64_t>() < 0;
      // A negative number is replaced by 0 before the unsigned read, where -1 would wrap to a huge
      // value. The flag neg still gets it rejected below, although 0 itself is valid.
      const uint64_t v = neg ? 0 : it->get<uint64_t>();
      // 1 needs its own test because it lies inside the outer limits: 0 and 2 to 16 pass, while 1,
      // 17 and -3 are reported.
      if (neg || v == 1 || v > 16) {
        add(d, "project.rendering.range", "rendering.shading_steps",
            "'rendering.shading_steps' is " + int_text(*it) + ": expected 0 (continuous) or 2..16",
            "0 = smooth light, 2 = lit / unlit, 3 = three bands of light");
      } else {
        s.shading_steps = static_cast<int32_t>(v);
      }
    }
  }
  if (auto it = r.find("shading_model"); it != r.end()) {
    const std::string fix =
        "\"shading_model\": \"pbr\" (metallic / roughness, glTF's materials) or \"lambert\" (the default: the HD-2D "
        "look)";
    if (!it->is_string()) {
      add(d, "project.rendering.type", "rendering.shading_model",
          "'rendering.shading_model' must be a string: \"lambert\" or \"pbr\"", fix);
    } else {
      const std::string v = it->get<std::string>();
      if (v == "lambert" || v == "pbr") {
        s.shading_model = v == "pbr" ? ShadingModel::Pbr : ShadingModel::Lambert;
      } else {
        std::string msg = "'rendering.shading_model' is '" + v + "': expected \"lambert\" or \"pbr\"";
        // Exact names from other engines and libraries get an extra sentence in the message. The
        // value is still refused, not translated to "pbr". The names differ from each other, so
        // the sentence is added at most once.
        for (const char* foreign : {"standard", "physical", "MeshStandardMaterial", "MeshPhysicalMaterial", "urp", "hdrp"}) {
          if (v == foreign) msg += " (a physically based material is \"pbr\" in Tavric)";
        }
        add(d, "project.rendering.shading_model", "rendering.shading_model", msg, fix);
      }
    }
  }
  if (auto it = r.find("lights"); it != r.end()) {
    if (!it->is_object()) {
      add(d, "project.rendering.type", "rendering.lights", "'rendering.lights' must be an object",
          "\"lights\": { \"mode\": \"auto\", \"max_per_view\": 256, \"max_per_cluster\": 32 }");
    } else {
      const json& l = *it;
      // As with the shadow keys, this walk is what catches misspelt names; the lookups below would
      // pass over them.
      for (auto k = l.begin(); k != l.end(); ++k) {
        const std::string& key = k.key();
        if (key != "mode" && key != "max_per_view" && key != "max_per_cluster") {
          add(d, "project.rendering.unknown_key", "rendering.lights." + key,
              "'rendering.lights." + key + "' is not a lights setting",
              "remove it, or use one of: mode, max_per_view, max_per_cluster");
        }
      }
      if (auto m = l.find("mode"); m != l.end()) {
        const std::string fix =
            "\"mode\": \"auto\" (the default: clustered only when more than 8 omni / spot lights are in view), "
            "\"forward\" (always the 8 nearest) or \"clustered\"";
        const std::string tail = ": expected \"auto\", \"forward\" or \"clustered\"";
        // A wrong string and a wrong type share the same ending but get different codes: range for
        // a string that is no mode, type for anything that is not a string.
        if (m->is_string()) {
          const std::string v = m->get<std::string>();
          if (v == "auto") s.lights_mode = LightsMode::Auto;
          else if (v == "forward") s.lights_mode = LightsMode::Forward;
          else if (v == "clustered") s.lights_mode = LightsMode::Clustered;
          else add(d, "project.rendering.range", "rendering.lights.mode", "'rendering.lights.mode' is '" + v + "'" + tail, fix);
        } else {
          add(d, "project.rendering.type", "rendering.lights.mode", "'rendering.lights.mode' is " + value_for_message(*m) + tail, fix);
        }
      }
      // The lower limit of 8 holds for both counts, so 7 is refused and 8 accepted.
      read_int(l, "max_per_view", "rendering.lights.max_per_view", 8, 1024,
               "(omni / spot lights in one view, nearest first)", "use 256 (default); the light buffer holds this many",
               s.lights_max_per_view, d);
      read_int(l, "max_per_cluster", "rendering.lights.max_per_cluster", 8, 128,
               "(lights one cluster of the view lists, nearest first)",
               "use 32 (default); a pixel loops over at most this many", s.lights_max_per_cluster, d);
    }
  }
  read_ssao_settings(r, s.ssao, d);
  read_volumetric_fog_settings(r, s.volumetric_fog, d);
  read_ssr_settings(r, s.screen_space_reflection, d);
  // The result is not looked at: a false return comes with a finding in d, and
  // read_rendering_settings judges by that.
  read_mesh_lod_settings(r, s.mesh_lod.threshold_px, d);
}

}  // namespace

// Takes the "rendering" object, not the project's root. It keeps its own all-or-nothing rule,
// independent of the caller's: threshold is the accepted value on true and 1.0 on false. A missing
// block is fine and returns true.
bool read_mesh_lod_settings(const json& r, float& threshold, ConfigDiagnostics& d) {
  // Set before the first return, so each way out without an accepted value leaves the default,
  // whatever the caller passed in.
  threshold = 1.0f;
  auto it = r.find("mesh_lod");
  if (it == r.end()) return true;
  // The list may already hold findings of other readers, so only its growth from here on counts
  // against this block.
  const size_t before = d.size();
  if (!it->is_object()) {
    add(d, "project.rendering.type", "rendering.mesh_lod", "'rendering.mesh_lod' must be an object",
        "\"mesh_lod\": { \"threshold_pixels\": 1.0 }");
    return false;
  }
  const json& m = *it;
  for (auto k = m.begin(); k != m.end(); ++k) {
    const std::string& name = k.key();
    if (name == "threshold_pixels") continue;
    add(d, "project.rendering.unknown_key", "rendering.mesh_lod." + name,
        "'rendering.mesh_lod." + name + "' is not a mesh LOD setting",
        "remove it, or use: threshold_pixels (the LODs themselves are generated per glTF by its "
        "<model>.import.json: {\"meshes\": {\"generate_lods\": true}})");
  }
  // The number is held back in a local until the whole block is judged. With a valid threshold of
  // 4 next to an unknown key, the call returns false and threshold stays 1.0.
  float value = 1.0f;
  if (auto t = m.find("threshold_pixels"); t != m.end()) {
    if (t->is_number()) {
      const double x = t->get<double>();
      // Both ends are included. The test is written as what is accepted, so a NaN, for which both
      // comparisons are false, falls into the error branch.
      if (x >= 0.0 && x <= 1024.0) {
        value = static_cast<float>(x);
      } else {
        add(d, "project.rendering.range", "rendering.mesh_lod.threshold_pixels",
            "'rendering.mesh_lod.threshold_pixels' is " + t->dump() + ": expected [0, 1024] (pixels)",
            "use 1.0 (default); larger = coarser levels sooner, 0 = LOD off");
      }
    } else {
      add(d, "project.rendering.type", "rendering.mesh_lod.threshold_pixels",
          "'rendering.mesh_lod.threshold_pixels' must be a number",
          "\"threshold_pixels\": 1.0 (godot's default: a coarser level shows once its error is under 1 px; 0 = LOD "
          "off)");
    }
  }
  if (d.size() != before) return false;
  threshold = value;
  return true;
}

namespace {

// Accepted members are written to aa one by one with no way back here; after a finding the caller
// resets the whole record.
void read_anti_aliasing_settings(const json& r, AntiAliasingSettings& aa, ConfigDiagnostics& d) {
  auto it = r.find("anti_aliasing");
  if (it == r.end()) return;
  if (!it->is_object()) {
    add(d, "project.rendering.type", "rendering.anti_aliasing", "'rendering.anti_aliasing' must be an object",
        "\"anti_aliasing\": { \"msaa_3d\": \"4x\", \"use_taa\": false, \"screen_space_aa\": \"disabled\" }");
    return;
  }
  const json& a = *it;
  for (auto k = a.begin(); k != a.end(); ++k) {
    const std::string& key = k.key();
    if (key != "msaa_3d" && key != "use_taa" && key != "screen_space_aa") {
      add(d, "project.rendering.unknown_key", "rendering.anti_aliasing." + key,
          "'rendering.anti_aliasing." + key + "' is not an anti-aliasing setting",
          "remove it, or use one of: msaa_3d (\"disabled\" / \"2x\" / \"4x\" / \"8x\"), use_taa (true / false), "
          "screen_space_aa (\"disabled\" / \"fxaa\")");
    }
  }
  if (auto m = a.find("msaa_3d"); m != a.end()) {
    const std::string fix = "\"msaa_3d\": \"disabled\" (default), \"2x\", \"4x\" or \"8x\"";
    if (!m->is_string()) {
      add(d, "project.rendering.type", "rendering.anti_aliasing.msaa_3d",
          "'rendering.anti_aliasing.msaa_3d' must be a string (" + value_for_message(*m) + " given)", fix);
    } else if (auto v = parse_msaa_mode(m->get<std::string>())) {
      // The value is the sample count itself: "disabled" gives 1, not 0, and "4x" gives 4.
      aa.msaa_3d = *v;
    } else {
      add(d, "project.rendering.range", "rendering.anti_aliasing.msaa_3d",
          "'rendering.anti_aliasing.msaa_3d' is '" + m->get<std::string>() +
              "': expected \"disabled\", \"2x\", \"4x\" or \"8x\"",
          fix);
    }
  }
  if (auto m = a.find("use_taa"); m != a.end()) {
    if (m->is_boolean()) {
      aa.use_taa = m->get<bool>();
    } else {
      add(d, "project.rendering.type", "rendering.anti_aliasing.use_taa",
          "'rendering.anti_aliasing.use_taa' must be true or false (" + value_for_message(*m) + " given)", "\"use_taa\": true");
    }
  }
  if (auto m = a.find("screen_space_aa"); m != a.end()) {
    const std::string fix = "\"screen_space_aa\": \"disabled\" (default) or \"fxaa\"";
    if (!m->is_string()) {
      add(d, "project.rendering.type", "rendering.anti_aliasing.screen_space_aa",
          "'rendering.anti_aliasing.screen_space_aa' must be a string (" + value_for_message(*m) + " given)", fix);
    } else if (auto v = parse_screen_space_aa(m->get<std::string>())) {
      aa.screen_space_aa = *v;
    } else {
      add(d, "project.rendering.range", "rendering.anti_aliasing.screen_space_aa",
          "'rendering.anti_aliasing.screen_space_aa' is '" + m->get<std::string>() +
              "': expected \"disabled\" or \"fxaa\"",
          fix);
    }
  }
}

}  // namespace

// Prints six decimals and strips the zeros at the end: the float 0.1 becomes "0.100000" and then
// "0.1", 50 becomes "50". Anything that rounds to zero at six decimals, such as 0.0000001, comes
// out as "0".
std::string format_config_number(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", value);
  std::string s = buf;
  // Zeros may only be stripped behind a decimal point; in "100" they are part of the number. Text
  // without a point, such as "inf" or "nan", is returned as printed.
  if (s.find('.') != std::string::npos) {
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    // When all decimals were zeros the point is left at the end and goes too.
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// Takes the project's root. A root that is no object or has no "rendering" member is accepted and
// gives the defaults. Findings are appended to d, which need not be empty. False means this call
// added at least one, and then out holds the defaults.
bool read_rendering_settings(const json& root, RenderSettings& out, ConfigDiagnostics& d) {
  out = RenderSettings{};
  if (!root.is_object()) return true;
  auto it = root.find("rendering");
  if (it == root.end()) return true;
  const size_t before = d.size();
  const json& r = *it;
  if (!r.is_object()) {
    add(d, "project.rendering.type", "rendering", "'rendering' must be an object", "\"rendering\": { \"hdr\": true }");
    return false;
  }
  for (auto k = r.begin(); k != r.end(); ++k) {
    const std::string& key = k.key();
    // The two moved names pass as known here, since the loop further down reports them with their
    // new place; otherwise each would be reported twice.
    bool known = key == "exposure" || key == "tonemap";
    for (const char* name : kKnown) known = known || key == name;
    if (known) continue;
    std::string fix = "remove it, or use one of: " + known_names();
    // A hint for the foreign or misspelt name, if the vocabulary has one, goes in front of the
    // list of valid names.
    const std::string hint = vocab_hint("rendering", key);
    if (!hint.empty()) fix = hint + "; " + fix;
    add(d, "project.rendering.unknown_key", "rendering." + key, "'rendering." + key + "' is not a rendering setting",
        fix);
  }
  for (const char* moved : {"exposure", "tonemap"}) {
    if (r.contains(moved)) {
      const std::string m = moved;
      add(d, "project.rendering.moved", "rendering." + m, "'rendering." + m + "' moved to 'rendering.post." + m + "'",
          "move it under \"post\": \"rendering\": { \"post\": { \"" + m + "\": ... } }");
    }
  }
  // The three readers run even if unknown or moved keys were found above, so their findings join
  // the same list.
  read_root_members(r, out, d);
  read_render_3d_settings(r, out.render_3d, d);
  read_anti_aliasing_settings(r, out.anti_aliasing, d);
  // The readers have already written the good members into out. With "hdr": true and
  // "shading_steps": 1, hdr was set before the finding came, so the reset here is what brings it
  // back to false.
  if (d.size() != before) {
    out = RenderSettings{};
    return false;
  }
  return true;
}

// A second pass over the post block alone, returning warnings and changing no settings. An absent
// block, or one that does not parse, gives an empty list.
ConfigDiagnostics validate_post_settings(const json& root) {
  ConfigDiagnostics warnings;
  if (!root.is_object()) return warnings;
  auto r = root.find("rendering");
  if (r == root.end() || !r->is_object()) return warnings;
  auto post = r->find("post");
  if (post == r->end()) return warnings;
  // The block's errors were reported by the read; only its warnings are new.
  ConfigDiagnostics scratch;
  PostOverrides layer;
  // The findings of this parse go into scratch, which is dropped, so they do not reach the caller
  // a second time.
  if (!parse_post_block(*post, project_post_context(scratch), layer)) return warnings;
  // Built as in read_root_members, defaults with the block on top, so the check sees the values
  // the project's block leads to.
  PostSettings settings;
  settings.apply_overrides(layer);
  // This context writes into the returned list, unlike the one used for parsing.
  check_tonemap_unused(layer, settings, project_post_context(warnings));
  return warnings;
}

// The match is exact and case-sensitive. "off" gives an optional that holds false, so callers must
// test whether a value is present, not just the value.
std::optional<bool> parse_on_off(std::string_view t) {
  if (t == "on") return true;
  if (t == "off") return false;
  return std::nullopt;
}

std::optional<int32_t> parse_hdr_output(std::string_view t) {
  if (t == "off") return 0;
  if (t == "auto") return 1;
  return std::nullopt;
}

std::optional<uint8_t> parse_tonemap_operator(std::string_view t) {
  // The position in the array is the returned number, "aces" being 2, so reordering the names
  // changes what they select. The loop's limit of 5 must follow the array's length.
  const char* names[] = {"clamp", "knee", "aces", "agx", "neutral"};
  for (uint8_t i = 0; i < 5; ++i) {
    if (t == names[i]) return i;
  }
  return std::nullopt;
}

std::optional<float> parse_exposure_arg(std::string_view t) {
  if (t.empty()) return std::nullopt;
  // strtof needs a terminating zero, which a string_view does not promise, hence the copy.
  const std::string s(t);
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(s.c_str(), &end);
  // The end test demands that the whole text was used: "1.5x" stops at the x and is refused. The
  // finite test is needed for "nan", which would pass both comparisons. -16 and 16 themselves are
  // accepted.
  if (end != s.c_str() + s.size() || !std::isfinite(v) || v < -16.0f || v > 16.0f) return std::nullopt;
  return v;
}

// Returns samples per pixel, with 1 for no multisampling; msaa_mode_name turns the four values
// back into the same names.
std::optional<uint32_t> parse_msaa_mode(std::string_view t) {
  if (t == "disabled") return 1u;
  if (t == "2x") return 2u;
  if (t == "4x") return 4u;
  if (t == "8x") return 8u;
  return std::nullopt;
}

std::optional<uint8_t> parse_screen_space_aa(std::string_view t) {
  if (t == "disabled") return uint8_t{0};
  if (t == "fxaa") return uint8_t{1};
  return std::nullopt;
}

std::optional<uint32_t> parse_texture_filter(std::string_view t) {
  // 0 stands for no choice of its own. read_root_members does not accept it, as its message says
  // that "inherit" belongs to a Node2D.
  if (t == "inherit") return 0u;
  if (t == "linear") return 1u;
  if (t == "nearest") return 2u;
  return std::nullopt;
}

const char* lights_mode_name(LightsMode m) {
  switch (m) {
    case LightsMode::Forward: return "forward";
    case LightsMode::Clustered: return "clustered";
    // Covers Auto and also a number outside the enum, so the result is never null.
    default: return "auto";
  }
}

const char* msaa_mode_name(uint32_t n) {
  switch (n) {
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    // Not only 1 but any count other than 2, 4 and 8 is named "disabled".
    default: return "disabled";
  }
}

const char* screen_space_aa_name(uint8_t m) { return m == 1 ? "fxaa" : "disabled"; }

// The cast back is valid because set_project_shading_model, the only writer here, stores a
// ShadingModel. Before its first call the result is Lambert.
ShadingModel project_shading_model() { return static_cast<ShadingModel>(g_shading_model.load()); }
void set_project_shading_model(ShadingModel m) { g_shading_model.store(static_cast<uint8_t>(m)); }

}  // namespace game
