// The post block reader: sections in a fixed order, each effect object's head
// (object check, unknown keys, enabled), numbers against their intervals.
#include "renderer/post/post_block.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "core/message_text.h"
#include "core/vocab/vocab_hint.h"
#include "renderer/rendering_settings.h"

namespace game {

namespace {

using json = nlohmann::json;
using Names = std::initializer_list<const char*>;

// Default advice for an `enabled` that is not a boolean. The two bloom readers pass their own
// wording to effect() in its place.
constexpr const char* kEnabledFix = "\"enabled\": false switches an effect declared by the project off for this scene";

// "%f" writes six decimals, so 0.5 comes out as "0.500000". The largest float needs 39 digits
// before the point, which still fits in 64 bytes.
std::string fmt_f(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

// The separator goes in front of each name once `out` holds something, so a single name gets no
// comma.
std::string join(Names names) {
  std::string out;
  for (const char* n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// Paths here are relative to the block. At the top level `path` is empty and the name stands
// alone, without a leading dot. PostBlockContext::key() puts the prefix on later: "screen.grain"
// and "size" give "screen.grain.size", shown as "post.screen.grain.size" for a scene.
std::string sub_key(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "." + name;
}

// Both ends are closed unless flagged open. The readers fill it by position, so {0, 1, false,
// true} is [0, 1): 0 passes and 1 does not.
struct Interval {
  float min, max;
  bool min_open = false, max_open = false;
};

std::string format_post_range(const Interval& r) {
  return std::string(r.min_open ? "(" : "[") + fmt_f(r.min) + ", " + fmt_f(r.max) + (r.max_open ? ")" : "]");
}

// Walks one block and writes what it accepts straight into the layer. A problem is reported
// through the context and reading goes on, so one run collects findings from several sections. The
// layer can therefore be half filled after a finding; parse_post_block() compares the finding
// count and clears it. Both the context and the layer are held by reference and must outlive the
// reader.
class Reader {
 public:
  Reader(const PostBlockContext& c, PostOverrides& layer) : c_(c), o_(layer) {}

  // Expects an object, which parse_post_block() has checked. A section that is absent leaves its
  // fields in the layer unset, so the values of the layers below stay in force.
  void block(const json& v) {
    check_keys(v, "", {"dof", "bloom", "exposure", "tonemap", "above_ui", "screen"});
    if (const json* d = find(v, "dof")) dof(*d);
    if (const json* b = find(v, "bloom")) bloom(*b);
    number(v, "exposure", "", {-16, 16}, o_.exposure);
    if (const json* t = find(v, "tonemap")) tonemap(*t);
    if (const json* a = find(v, "above_ui")) above_ui(*a);
    if (const json* s = find(v, "screen")) screen(*s);
  }

 private:
  // A null result means the key is absent. A key written as JSON null still gives a pointer, which
  // is how material() tells "no Material" from "not mentioned".
  static const json* find(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  }

  // An unknown key does not stop the section from being read, but its finding still costs the
  // whole layer. When a hint exists for the foreign name it goes first in the fix, followed by the
  // list of allowed keys.
  void check_keys(const json& obj, const std::string& path, Names allowed) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      bool known = false;
      for (const char* n : allowed) known = known || it.key() == n;
      if (!known) {
        // A foreign engine's name for a setting points at ours, as in the
        // other section readers.
        std::string fix = "remove it, or use one of: " + join(allowed);
        const std::string hint = vocab_hint("rendering", it.key());
        if (!hint.empty()) fix = hint + "; " + fix;
        c_.add("unknown_key", sub_key(path, it.key()), "' is not a post setting", fix);
      }
    }
  }

  // False means the value is not an object and the caller must not read on. Unknown keys are
  // reported but still return true, so the known keys beside them get checked in the same run.
  bool container(const json& v, const std::string& path, Names allowed, const char* fix) {
    if (!v.is_object()) {
      c_.add("type", path, "' must be an object", fix);
      return false;
    }
    check_keys(v, path, allowed);
    return true;
  }

  // The head shared by the effects that have an on/off switch. Sections without one, such as
  // `tonemap` and `dof.band`, use container() directly.
  bool effect(const json& v, const std::string& path, Names allowed, const char* fix, std::optional<bool>& enabled,
              const char* enabled_fix = kEnabledFix) {
    if (!container(v, path, allowed, fix)) return false;
    // Writing the object is enough to switch the effect on: "bloom": {} sets bloom_enabled to true
    // and leaves its numbers to the lower layers. This has to come before the `enabled` key is
    // read, so that an explicit false replaces it.
    enabled = true;  // declared
    if (const json* e = find(v, "enabled")) {
      if (e->is_boolean()) {
        enabled = e->get<bool>();
      } else {
        c_.add("type", path + ".enabled", "' must be true or false", enabled_fix);
      }
    }
    return true;
  }

  // An absent key leaves `out` unset, which later means "keep the lower layer's value"; no default
  // is filled in here. A wrong type or a value outside the interval is reported and also leaves
  // `out` unset.
  void number(const json& obj, const char* key, const std::string& path, const Interval& r,
              std::optional<float>& out) {
    const json* v = find(obj, key);
    if (!v) return;
    const std::string sub = sub_key(path, key);
    if (!v->is_number()) {
      c_.add("type", sub, "' must be a number", "write a number inside " + format_post_range(r));
      return;
    }
    // The value is narrowed to float before the comparison, so the check sees exactly what gets
    // stored. A knee of 0.99999999999 rounds to 1.0f and is refused by the open end of [0, 1),
    // whereas a check on the double would let it through and store 1.
    const float x = static_cast<float>(v->get<double>());
    // An end point counts as inside when its side is closed. For a tonemap white in (1, 64], 1
    // fails here because min_open is set, and 64 passes the next line through the equality.
    const bool above = x > r.min || (!r.min_open && x == r.min);
    const bool below = x < r.max || (!r.max_open && x == r.max);
    if (std::isfinite(x) && above && below) {
      out = x;
      return;
    }
    c_.add("range", sub, "' = " + fmt_f(x) + " is outside " + format_post_range(r), "use a value inside the range");
  }

  // The depth-of-field fields in the layer carry no prefix: `enabled`, `mode` and `blur` belong to
  // this section. A missing mode, zone or band is not reported here because another layer may
  // supply it; check_dof_complete() judges the layered result.
  void dof(const json& v) {
    if (!effect(v, "dof", {"enabled", "mode", "blur", "far", "near", "band"},
                "\"dof\": { \"mode\": \"tilt_shift\", \"blur\": 6, \"band\": { \"center\": 0.6, \"width\": 0.12, "
                "\"feather\": 0.25 } } or { \"mode\": \"depth\", \"far\": { \"distance\": 18, \"transition\": 12 } }",
                o_.enabled)) {
      return;
    }
    // PostSettings::apply_overrides() skips the depth-of-field fields of a layer without this
    // flag.
    o_.dof_declared = true;
    if (const json* m = find(v, "mode")) {
      const std::optional<DofMode> mode = m->is_string() ? parse_dof_mode(m->get<std::string>()) : std::nullopt;
      if (mode) {
        o_.mode = mode;
      } else {
        c_.add("mode", "dof.mode", "' must be \"depth\" or \"tilt_shift\"",
               "\"mode\": \"tilt_shift\" (a band across the picture stays sharp) or \"depth\" (distances from the "
               "camera: `far` / `near`)");
      }
    }
    number(v, "blur", "dof", {0, 32}, o_.blur);
    zone(v, "far", "18, \"transition\": 12 }", o_.far_enabled, o_.far_distance, o_.far_transition);
    zone(v, "near", "2, \"transition\": 1.5 }", o_.near_enabled, o_.near_distance, o_.near_transition);
    // The band has no `enabled` key, so its presence is recorded separately. Even an empty "band":
    // {} counts as a band and takes its three numbers from the layers below.
    if (const json* b = find(v, "band")) {
      if (container(*b, "dof.band", {"center", "width", "feather"},
                    "\"band\": { \"center\": 0.6, \"width\": 0.12, \"feather\": 0.25 } (UV of the 3D picture, 0 = "
                    "top)")) {
        o_.band_declared = true;
        number(*b, "center", "dof.band", {0, 1}, o_.band_center);
        number(*b, "width", "dof.band", {0, 1}, o_.band_width);
        number(*b, "feather", "dof.band", {0, 1}, o_.band_feather);
      }
    }
  }

  // Shared by `far` and `near`, which differ in their path, target fields and example. `fix_tail`
  // completes the example after "distance": the far tail gives "far": { "distance": 18,
  // "transition": 12 }. Naming a zone switches it on unless it says "enabled": false.
  void zone(const json& dof, const char* name, const char* fix_tail, std::optional<bool>& enabled,
            std::optional<float>& distance, std::optional<float>& transition) {
    const json* z = find(dof, name);
    if (!z) return;
    const std::string path = std::string("dof.") + name;
    const std::string fix = std::string("\"") + name + "\": { \"distance\": " + fix_tail;
    // `fix` is a local string, so the pointer from c_str() stays valid for the duration of this
    // call.
    if (!effect(*z, path, {"enabled", "distance", "transition"}, fix.c_str(), enabled)) return;
    number(*z, "distance", path, {0.01f, 8192}, distance);
    number(*z, "transition", path, {0, 8192}, transition);
  }

  void bloom(const json& v) {
    if (!effect(v, "bloom", {"enabled", "threshold", "soft_knee", "intensity", "radius", "levels"},
                "\"bloom\": { \"threshold\": 1.0, \"intensity\": 1.0, \"radius\": 64 }", o_.bloom_enabled,
                "\"enabled\": false switches a bloom declared by the project off for this scene")) {
      return;
    }
    number(v, "threshold", "bloom", {0, 64}, o_.bloom_threshold);
    number(v, "soft_knee", "bloom", {0, 1}, o_.bloom_soft_knee);
    number(v, "intensity", "bloom", {0, 8}, o_.bloom_intensity);
    number(v, "radius", "bloom", {1, 512}, o_.bloom_radius);
    if (const json* l = find(v, "levels")) {
      // JSON integers may be stored signed or unsigned, and both pass this test. A number written
      // as 3.0 is stored as floating point and gets the type finding.
      if (l->is_number_integer()) {
        // The value is read in its own signedness. Taken as signed, 18446744073709551615 would
        // turn into -1 and the message would quote a number the user never wrote.
        const bool is_unsigned = l->is_number_unsigned();
        const long long n = is_unsigned ? 0 : l->get<long long>();
        const unsigned long long u = is_unsigned ? l->get<unsigned long long>() : 0;
        const bool inside = is_unsigned ? (u >= 1 && u <= 8) : (n >= 1 && n <= 8);
        // The narrowing to 32 bits comes after the range check. In the other order 4294967297
        // would wrap to 1 and be accepted.
        if (inside) {
          o_.bloom_levels = static_cast<uint32_t>(is_unsigned ? u : static_cast<unsigned long long>(n));
        } else {
          c_.add("range", "bloom.levels",
                 "' = " + (is_unsigned ? std::to_string(u) : std::to_string(n)) + " is outside [1, 8]",
                 "use a value inside the range");
        }
      } else {
        c_.add("type", "bloom.levels", "' must be an integer", "write a whole number in [1, 8]");
      }
    }
  }

  // A tone map is never switched off, so there is no `enabled`; "clamp" is the plain choice.
  // `knee` and `white` are read whatever the operator is, because the operator may come from
  // another layer. check_tonemap_unused() looks at the combination after layering.
  void tonemap(const json& v) {
    if (!container(v, "tonemap", {"operator", "knee", "white"},
                   "\"tonemap\": { \"operator\": \"knee\", \"knee\": 0.8, \"white\": 4.0 }")) {
      return;
    }
    if (const json* op = find(v, "operator")) {
      const std::optional<uint8_t> parsed =
          op->is_string() ? parse_tonemap_operator(op->get<std::string>()) : std::optional<uint8_t>();
      if (parsed) {
        o_.tonemap_operator = static_cast<TonemapOperator>(*parsed);
      } else {
        // `text` serves the hint lookup and does not appear in the message itself. A value that is
        // not a string is looked up in its JSON form.
        const std::string text = cut_for_message(op->is_string() ? op->get<std::string>() : op->dump());
        const std::string hint = vocab_hint("tonemap", text);
        std::string tail = "' must be \"clamp\", \"knee\", \"aces\", \"agx\" or \"neutral\"";
        if (!hint.empty()) tail += " (" + hint + ")";
        c_.add("operator", "tonemap.operator", tail,
               "\"operator\": \"clamp\" (the default: SDR values unchanged); \"agx\" / \"neutral\" / \"aces\" are "
               "three.js's AgX / Neutral / ACES filmic looks");
      }
    }
    number(v, "knee", "tonemap", {0, 1, false, true}, o_.tonemap_knee);
    number(v, "white", "tonemap", {1, 64, true, false}, o_.tonemap_white);
  }

  // `above_ui` is a plain container around its bloom, and the switch belongs to the bloom inside.
  // An empty "above_ui": {} is valid and changes nothing.
  void above_ui(const json& v) {
    if (!container(v, "above_ui", {"bloom"}, "\"above_ui\": { \"bloom\": { \"sigma\": [4, 14], \"intensity\": 1.0 } }")) {
      return;
    }
    const json* b = find(v, "bloom");
    if (!b || !effect(*b, "above_ui.bloom", {"enabled", "sigma", "intensity"},
                      "\"bloom\": { \"sigma\": [4, 14], \"intensity\": 1.0 }", o_.above_ui_bloom_enabled,
                      "\"enabled\": false switches an above_ui bloom declared by the project off for this scene")) {
      return;
    }
    if (const json* s = find(*b, "sigma")) sigma(*s);
    number(*b, "intensity", "above_ui.bloom", {0, 8}, o_.above_ui_bloom_intensity);
  }

  // Takes one number or an array of one to four and turns both into a list, so 8 and [8] store the
  // same thing. Shape and range are checked for the whole list before the layer is touched.
  void sigma(const json& s) {
    const std::string fix = "\"sigma\": 8 or up to 4 numbers in (0, " + fmt_f(64) +
                            "] base-size units (core + halo: [4, 14])";
    std::vector<float> list;
    bool shape = s.is_number();
    if (shape) {
      list.push_back(static_cast<float>(s.get<double>()));
    } else if (s.is_array() && !s.empty() && s.size() <= 4) {
      // Set hopefully and withdrawn at the first element that is not a number. An empty array or
      // one of five elements never gets here and keeps `shape` false.
      shape = true;
      for (const json& e : s) {
        if (!e.is_number()) {
          shape = false;
          break;
        }
        list.push_back(static_cast<float>(e.get<double>()));
      }
    }
    if (!shape) {
      c_.add("type", "above_ui.bloom.sigma", "' must be a number or an array of 1 to 4 numbers", fix);
      return;
    }
    for (float x : list) {
      // Written as !(x > 0) so that a NaN would fail too. Zero is outside, 64 is inside.
      if (!std::isfinite(x) || !(x > 0.0f) || x > 64.0f) {
        c_.add("range", "above_ui.bloom.sigma", "' holds a value outside (0, " + fmt_f(64) + "]", fix);
        return;
      }
    }
    o_.above_ui_bloom_sigma = std::move(list);
  }

  // The five built-in effects follow one pattern: effect() records the switch, and the numbers are
  // read when the value is an object. The Material goes to its own reader because it may be null
  // and is replaced as a whole.
  void screen(const json& v) {
    if (!container(v, "screen", {"chromatic_aberration", "color_adjust", "lut", "vignette", "grain", "material"},
                   "\"screen\": { \"vignette\": { \"intensity\": 0.4 } }")) {
      return;
    }
    if (const json* e = find(v, "chromatic_aberration")) {
      if (effect(*e, "screen.chromatic_aberration", {"enabled", "intensity"},
                 "\"chromatic_aberration\": { \"intensity\": 0.25 }", o_.chromatic_aberration_enabled)) {
        number(*e, "intensity", "screen.chromatic_aberration", {0, 1}, o_.chromatic_aberration_intensity);
      }
    }
    if (const json* e = find(v, "color_adjust")) {
      if (effect(*e, "screen.color_adjust", {"enabled", "brightness", "contrast", "saturation"},
                 "\"color_adjust\": { \"brightness\": 1, \"contrast\": 1, \"saturation\": 1 }",
                 o_.color_adjust_enabled)) {
        number(*e, "brightness", "screen.color_adjust", {0, 4}, o_.color_adjust_brightness);
        number(*e, "contrast", "screen.color_adjust", {0, 4}, o_.color_adjust_contrast);
        number(*e, "saturation", "screen.color_adjust", {0, 4}, o_.color_adjust_saturation);
      }
    }
    if (const json* e = find(v, "lut")) {
      if (effect(*e, "screen.lut", {"enabled", "texture", "contribution"},
                 "\"lut\": { \"texture\": \"assets/luts/sepia.png\", \"contribution\": 1 }", o_.lut_enabled)) {
        if (const json* t = find(*e, "texture")) {
          // Just the form is checked: a non-empty string. Whether the image is a usable strip is
          // not decided by this reader.
          if (t->is_string() && !t->get<std::string>().empty()) {
            o_.lut_texture = t->get<std::string>();
          } else {
            c_.add("type", "screen.lut.texture", "' must be a project-relative image path",
                   "a 2D strip LUT (N*N x N px, e.g. 256x16): python3 tools/make_lut.py identity --size 16 -o "
                   "assets/luts/identity.png, then grade it in an image editor");
          }
        }
        number(*e, "contribution", "screen.lut", {0, 1}, o_.lut_contribution);
      }
    }
    if (const json* e = find(v, "vignette")) {
      if (effect(*e, "screen.vignette", {"enabled", "intensity", "radius", "roundness", "color"},
                 "\"vignette\": { \"intensity\": 0.4, \"radius\": 0.5, \"color\": [0, 0, 0] }", o_.vignette_enabled)) {
        number(*e, "intensity", "screen.vignette", {0, 1}, o_.vignette_intensity);
        number(*e, "radius", "screen.vignette", {0, 1, false, true}, o_.vignette_radius);
        number(*e, "roundness", "screen.vignette", {0, 1}, o_.vignette_roundness);
        if (const json* col = find(*e, "color")) vignette_color(*col);
      }
    }
    if (const json* e = find(v, "grain")) {
      if (effect(*e, "screen.grain", {"enabled", "intensity", "size"}, "\"grain\": { \"intensity\": 0.1, \"size\": 1 }",
                 o_.grain_enabled)) {
        number(*e, "intensity", "screen.grain", {0, 1}, o_.grain_intensity);
        number(*e, "size", "screen.grain", {0.5f, 64}, o_.grain_size);
      }
    }
    if (const json* m = find(v, "material")) material(*m);
  }

  void vignette_color(const json& col) {
    const char* fix = "\"color\": [0, 0, 0] \xE2\x80\x94 three sRGB numbers in [0, 1] (red hit flash: [0.8, 0, 0])";
    bool shape = col.is_array() && col.size() == 3;
    // `shape` is tested before each access, so the array is not indexed unless it has three
    // elements. Indexing a const json array past its end is undefined.
    for (size_t i = 0; shape && i < 3; ++i) shape = col[i].is_number();
    if (!shape) {
      c_.add("type", "screen.vignette.color", "' must be an array of three numbers", fix);
      return;
    }
    // Collected in a local so that the layer gets the whole colour or none. The first bad
    // component ends the loop: [0.8, 2, 3] is reported for index 1, and index 2 is not mentioned.
    std::array<float, 3> out{};
    for (size_t i = 0; i < 3; ++i) {
      const float x = static_cast<float>(col[i].get<double>());
      if (!std::isfinite(x) || x < 0.0f || x > 1.0f) {
        c_.add("range", "screen.vignette.color", "'[" + std::to_string(i) + "] = " + fmt_f(x) + " is outside [0, 1]",
               fix);
        return;
      }
      out[i] = x;
    }
    o_.vignette_color = out;
  }

  // The Material is replaced as a unit, unlike the effects above, whose fields layer one by one.
  // That is why `shader` is required here even when a lower layer already names one.
  void material(const json& m) {
    const char* fix =
        "\"material\": { \"shader\": \"project/scanlines.frag\", \"params\": [0, 0, 0, 0] } (or null: no Material in "
        "this scene)";
    if (m.is_null()) {
      // Storing an empty Material makes the optional set, so it overwrites one from a lower layer.
      // Leaving the key out keeps the optional unset and the lower Material in force.
      o_.screen_material = ScreenMaterialSettings{};
      return;
    }
    if (!m.is_object()) {
      c_.add("type", "screen.material", "' must be an object or null", fix);
      return;
    }
    if (find(m, "channels")) {
      c_.add("unknown_key", "screen.material.channels",
             "': a screen Material's pass binds one texture, the image it processes (t0), so no slot would receive a "
             "channel",
             "remove `channels` (the built-in `lut` covers the lookup-texture case)");
    }
    // `channels` is listed as known so that it gets the specific finding above and not a second,
    // generic one.
    check_keys(m, "screen.material", {"shader", "params", "channels"});
    ScreenMaterialSettings out;
    out.enabled = true;
    bool ok = true;
    const json* shader = find(m, "shader");
    if (!shader || !shader->is_string() || shader->get<std::string>().empty()) {
      c_.add("type", "screen.material.shader", "' must be a fragment shader stem", fix);
      ok = false;
    } else {
      out.shader = shader->get<std::string>();
    }
    if (const json* p = find(m, "params")) {
      bool shape = p->is_array() && p->size() == 4;
      for (size_t i = 0; shape && i < 4; ++i) {
        // Runs for an array of exactly four elements and stops at the first that is not a finite
        // number. Values already copied sit in the local `out` and are dropped with it when `ok`
        // turns false.
        shape = (*p)[i].is_number() && std::isfinite((*p)[i].get<double>());
        if (shape) out.params[i] = static_cast<float>((*p)[i].get<double>());
      }
      if (!shape) {
        c_.add("type", "screen.material.params", "' must be an array of four numbers",
               "\"params\": [0, 0, 0, 0] (the shader's params0)");
        ok = false;
      }
    }
    if (ok) o_.screen_material = std::move(out);
  }

  const PostBlockContext& c_;
  PostOverrides& o_;
};

const char* tonemap_operator_name(TonemapOperator op) {
  switch (op) {
    case TonemapOperator::clamp: return "clamp";
    case TonemapOperator::knee: return "knee";
    case TonemapOperator::aces: return "aces";
    case TonemapOperator::agx: return "agx";
    case TonemapOperator::neutral: return "neutral";
    default: return "unknown";
  }
}

}  // namespace

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ with a
// literal (GCC bug 105329); the code is right, so the warning is off here only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
void PostBlockContext::add(const std::string& name, const std::string& sub, const std::string& tail,
                           const std::string& fix) const {
  // Without a list the finding is dropped. For a scene, name "type", sub-key "exposure" and tail
  // "' must be a number" give the code "scene.post.type" and the message "'post.exposure' must be
  // a number".
  if (list) push_config_diagnostic(*list, code(name), key(sub), "'" + key(sub) + tail, fix);
}
#pragma GCC diagnostic pop

// The layer is cleared first, so one that is reused keeps nothing from an earlier block.
bool parse_post_block(const json& block, const PostBlockContext& context, PostOverrides& layer) {
  layer.clear();
  // The list may already hold findings from other sections, so success is judged by whether it
  // grew and not by whether it is empty.
  const size_t before = context.list ? context.list->size() : 0;
  if (!block.is_object()) {
    context.add("type", "", "' must be an object", "\"post\": { \"bloom\": { \"threshold\": 1.0 }, \"exposure\": 0.0 }");
    return false;
  }
  Reader(context, layer).block(block);
  if (context.list && context.list->size() != before) {
    layer.clear();
    return false;
  }
  return true;
}

// Must run on layered settings, since mode and band may come from different layers. A depth of
// field that is undeclared or switched off needs nothing and passes. An incomplete one returns
// false even when there is no list to write to.
bool check_dof_complete(const PostSettings& settings, const PostBlockContext& context) {
  const DofSettings& d = settings.dof;
  if (!d.declared || !d.enabled) return true;
  const DofStatus status = d.status();
  if (status == DofStatus::complete) return true;
  // The finding points at the key to add. Depth without zones points at `dof` itself, because
  // either `far` or `near` would complete it.
  const char* sub = status == DofStatus::no_mode ? "dof.mode" : status == DofStatus::depth_without_far_or_near ? "dof" : "dof.band";
  const char* reason = status == DofStatus::no_mode ? "no layer names its mode"
                       : status == DofStatus::depth_without_far_or_near
                           ? "the depth mode has neither `far` nor `near` to blur"
                           : "the tilt_shift mode has no `band`";
  if (context.list) {
    push_config_diagnostic(*context.list, context.code("incomplete"), context.key(sub),
                           "'" + context.key_prefix + ".dof' switches depth of field on, but " + reason + " (" +
                               dof_status_name(status) + ")",
                           std::string("write ") + dof_fix_example(status) + ", or \"enabled\": false to declare it off");
  }
  return false;
}

// Compares what this one layer wrote with the operator that won after layering. A scene that sets
// `white` under a resolved "aces" gets a finding for `white`; a `knee` inherited from the project
// is not held against the scene. With the "knee" operator resolved, both values are in use and
// nothing is reported.
void check_tonemap_unused(const PostOverrides& layer, const PostSettings& settings, const PostBlockContext& context) {
  if (settings.tonemap_operator == TonemapOperator::knee) return;
  const std::string op = tonemap_operator_name(settings.tonemap_operator);
  const struct {
    const char* name;
    bool set;
  } values[] = {{"knee", layer.tonemap_knee.has_value()}, {"white", layer.tonemap_white.has_value()}};
  for (const auto& v : values) {
    if (!v.set) continue;
    const std::string sub = std::string("tonemap.") + v.name;
    context.add("unused", sub,
                "' is unused: it shapes the \"knee\" operator's shoulder only, and the operator here is \"" + op + "\"" +
                    (settings.tonemap_operator == TonemapOperator::clamp ? " (the default)" : "") +
                    ". aces / agx / neutral are three.js's fixed curves (godot's tonemap_white scales its own filmic / "
                    "ACES curves; Tavric's have no white point)",
                std::string("remove '") + v.name + "', or write \"operator\": \"knee\" to use it. To brighten or darken under " +
                    op + " use post.exposure (stops)");
  }
}

}  // namespace game
