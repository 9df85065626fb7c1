/*
 * Reads a decal's JSON keys into DecalSettings, submits those settings to the renderer as a
 * record, and lets tweens read and write three of them. Parsing runs in a fixed order and stops at
 * the first problem, so the diagnostic describes one key at a time. Tween writes go through the
 * checked setters, which change the same settings that render_3d copies, so an accepted value
 * shows in the next submitted record. Adding a texture slot touches the key table, texture_path
 * and the string fields together.
 */
#include "scene3d/lighting/decal.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "scene3d/environment/effect_keys_3d.h"

#include "anim/tween_types.h"
#include "renderer/renderer.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Indexed by DecalTextureSlot, so the order must follow the enum's values. parse_decal pairs
// kSlotKeys[s] with texture_path(s); a swapped entry would store one image's path under another
// slot.
constexpr const char* kSlotKeys[kDecalSlotCount] = {"texture_albedo", "texture_normal", "texture_orm",
                                                    "texture_emission"};
constexpr const char* kModulateFix =
    "x the albedo and the emission, a x the mask (godot, default white); brighten an emission with emission_energy";

// Both ends are included: for [0, 1], 0 and 1 pass while 1.01, NaN and infinity do not.
bool finite_in(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace

// Returns a reference into this object so that parse_decal can write through it; it must not
// outlive the settings. A value without a case of its own ends up at the albedo path, the same
// fallback decal_slot_key uses.
std::string& DecalSettings::texture_path(DecalTextureSlot slot) {
  switch (slot) {
    case kDecalNormal: return texture_normal;
    case kDecalOrm: return texture_orm;
    case kDecalEmission: return texture_emission;
    case kDecalAlbedo: break;
  }
  return texture_albedo;
}

// The table has no entry at kDecalSlotCount or beyond, so such a value is turned into index 0
// instead of reading past the end.
const char* decal_slot_key(DecalTextureSlot slot) { return kSlotKeys[slot < kDecalSlotCount ? slot : 0]; }

// Adds the decal's display name and code prefix to the shared number reader, so the messages of
// all rows in kNumbers look alike.
bool read_decal_number(const Json& object, const char* key, float min, float max, const char* fix, float& out,
                       Scene3DDiag& diag) {
  return read_node_number(object, key, min, max, fix, out, diag, "Decal", "decal");
}

bool read_decal_texture_path(const Json& object, const char* key, std::string& out, Scene3DDiag& diag) {
  // A value that is not an object has no key to look up, so it is treated like an absent key: the
  // result is true and `out` keeps what it held.
  const auto it = object.is_object() ? object.find(key) : object.end();
  if (it == object.end()) return true;
  if (it->is_string() && !it->get_ref<const std::string&>().empty()) {
    out = it->get<std::string>();
    return true;
  }
  const std::string k = key;
  const std::string code = "scene3d.decal." + k + ".invalid";
  make_scene3d_diag(diag, code.c_str(), k,
                    "a Decal's '" + k + "' must be the project-relative path of an image (PNG / JPEG), got " +
                        diag_value_text(*it),
                    "e.g. \"" + k + "\": \"assets/decals/puddle.png\"");
  return false;
}

// The order is: refused key, size, texture paths, checks across the paths, numbers, fade flag,
// colour. When it returns false, `out` holds the keys read before the problem and defaults for the
// rest, so it is not a complete decal.
bool parse_decal(const Json& object, DecalSettings& out, Scene3DDiag& diag) {
  // Without the reset, a key missing from this object would keep the value of an earlier parse
  // into the same settings.
  out = DecalSettings{};
  if (object.contains("cull_mask")) {
    make_scene3d_diag(diag, "scene3d.decal.cull_mask.unsupported", "cull_mask",
                      "godot's Decal.cull_mask picks the render layers a decal paints; Tavric's Decal does not read "
                      "the drawables' `layers` yet (only the lights do: light_cull_mask)",
                      "remove cull_mask: a Decal paints every lit opaque mesh inside its box (Sprite3D boards, "
                      "blended and unshaded draws excluded); keep characters out with a thin box (size.y) and "
                      "normal_fade (walls / sides fade)");
    return false;
  }
  // Only kJsonInvalid stops the parse. An absent size passes, which is why the reset above has to
  // come first.
  if (json_read_box_size(object, "size", &out.size) == kJsonInvalid) {
    make_scene3d_diag(diag, "scene3d.decal.size.invalid", "size",
                      "a Decal's 'size' must be [x, y, z] metres, each > 0, got " + member_value_text(object, "size"),
                      "the box centred on the node, projected along its -Y (godot Decal.size, default [2, 2, 2]); e.g. "
                      "a 3 m puddle on the ground: \"size\": [3, 0.5, 3]");
    return false;
  }
  // All four paths are read before any of them is judged, because the two checks below compare
  // slots with each other.
  for (int s = 0; s < kDecalSlotCount; ++s) {
    const auto slot = static_cast<DecalTextureSlot>(s);
    if (!read_decal_texture_path(object, kSlotKeys[s], out.texture_path(slot), diag)) return false;
  }
  // Either image is enough: emission alone passes, while a decal with only a normal map stops here
  // with the no_texture code and never reaches the loop below.
  if (out.texture_albedo.empty() && out.texture_emission.empty()) {
    make_scene3d_diag(diag, "scene3d.decal.no_texture", "texture_albedo",
                      "a Decal without texture_albedo or texture_emission draws nothing (godot skips it)",
                      "write \"texture_albedo\": \"assets/decals/<name>.png\" (its alpha is the decal's shape); a "
                      "normal / ORM-only decal still needs it, with \"albedo_mix\": 0");
    return false;
  }
  // The check above has passed, so a failure here means the decal has an emission image but no
  // albedo. For example, texture_emission with texture_orm gives
  // "scene3d.decal.texture_orm.needs_albedo". With both normal and ORM present, the normal is the
  // one reported.
  for (const DecalTextureSlot slot : {kDecalNormal, kDecalOrm}) {
    if (out.texture_path(slot).empty() || !out.texture_albedo.empty()) continue;
    const std::string k = kSlotKeys[slot];
    const std::string code = "scene3d.decal." + k + ".needs_albedo";
    make_scene3d_diag(diag, code.c_str(), k,
                      "a Decal's '" + k +
                          "' is applied where texture_albedo's alpha is (godot), and this decal has no texture_albedo",
                      "add \"texture_albedo\" (its alpha = where the normal / ORM apply) and set \"albedo_mix\": 0 to "
                      "keep the surface's colour");
    return false;
  }
  // One row per float key. The member pointer names a field of DecalRecord3D, the base of
  // DecalSettings, so `out.*k.field` reaches it directly and a new float key needs only a new row.
  struct NumberKey {
    const char* key;
    float min, max;
    float DecalRecord3D::*field;
    const char* fix;
  };
  // Row order decides which number is reported when several are bad. The ranges of emission_energy
  // and albedo_mix are repeated in set_emission_energy and set_albedo_mix; change both places
  // together, or a tween could refuse a value that the parser accepts.
  static constexpr NumberKey kNumbers[] = {
      {"emission_energy", 0.0f, 16.0f, &DecalRecord3D::emission_energy,
       "x the emission texture (godot Decal.emission_energy, default 1)"},
      {"albedo_mix", 0.0f, 1.0f, &DecalRecord3D::albedo_mix,
       "how much of the albedo the decal paints (godot, default 1; 0 = a normal / ORM-only decal: a puddle that only "
       "makes the ground glossy)"},
      {"normal_fade", 0.0f, 0.999f, &DecalRecord3D::normal_fade,
       "fade on surfaces turned away from the box's +Y (godot, default 0 = none; 0.3 keeps a floor decal off the "
       "walls it reaches)"},
      {"upper_fade", 0.0f, 128.0f, &DecalRecord3D::upper_fade,
       "the fade curve toward the box's top face (godot, default 0.3; 0 = no fade)"},
      {"lower_fade", 0.0f, 128.0f, &DecalRecord3D::lower_fade,
       "the fade curve toward the box's bottom face (godot, default 0.3; 0 = no fade)"},
      {"distance_fade_begin", 0.0f, 100000.0f, &DecalRecord3D::distance_fade_begin,
       "metres from the camera where the decal starts to fade (godot, default 40)"},
      {"distance_fade_length", 0.0f, 100000.0f, &DecalRecord3D::distance_fade_length,
       "metres over which it fades out (godot, default 10)"},
      {"sorting_offset", -10000.0f, 10000.0f, &DecalRecord3D::sorting_offset,
       "drawn over the decals nearer than its distance minus this (godot VisualInstance3D.sorting_offset, default 0)"},
  };
  for (const NumberKey& k : kNumbers) {
    if (!read_decal_number(object, k.key, k.min, k.max, k.fix, out.*k.field, diag)) return false;
  }
  if (json_read_bool(object, "distance_fade_enabled", &out.distance_fade_enabled) == kJsonInvalid) {
    make_scene3d_diag(diag, "scene3d.decal.distance_fade_enabled.invalid", "distance_fade_enabled",
                      "a Decal's 'distance_fade_enabled' must be true / false, got " +
                          member_value_text(object, "distance_fade_enabled"),
                      "true fades the decal out from distance_fade_begin over distance_fade_length");
    return false;
  }
  // Read into a copy so that a refused colour never reaches `out`. A colour that reads correctly
  // can still fail: with [2, 1, 1, 1] the red channel is above 1, so the diagnostic is filled and
  // the default modulate stays.
  Color modulate = out.modulate;
  const JsonReadResult r = json_read_color(object, "modulate", &modulate);
  if (r == kJsonAbsent) return true;
  if (r == kJsonRead && modulate.r <= 1.0f && modulate.g <= 1.0f && modulate.b <= 1.0f) {
    out.modulate = modulate;
    return true;
  }
  make_scene3d_diag(diag, "scene3d.decal.modulate.invalid", "modulate",
                    "a Decal's 'modulate' must be [r, g, b, a] (sRGB) with every channel in [0, 1], got " +
                        member_value_text(object, "modulate"),
                    kModulateFix);
  return false;
}

void Decal::render_3d(Renderer& renderer) {
  // The record part of the settings; the copy shares the images.
  DecalRecord3D r = settings;
  // The settings' own transform is not used; the node's current one goes into the local copy at
  // each submit, so the decal follows the node. Copying into the base type also leaves the path
  // strings behind.
  r.transform = get_global_transform();
  renderer.submit_decal(r);
}

// The bounds depend only on the node's transform and the box size, so the context is ignored.
bool Decal::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  out = decal_world_aabb(get_global_transform(), settings.size);
  return true;
}

// A refused value leaves the previous one in place. If an easing curve overshoots to 1.05, the
// decal keeps the last mix it accepted until the curve comes back into [0, 1].
bool Decal::set_albedo_mix(float value) {
  if (!finite_in(value, 0.0f, 1.0f)) return false;
  settings.albedo_mix = value;
  return true;
}

// The upper limit is the one in the parser's emission_energy row.
bool Decal::set_emission_energy(float value) {
  if (!finite_in(value, 0.0f, 16.0f)) return false;
  settings.emission_energy = value;
  return true;
}

// Looser than parse_decal, which refuses red, green or blue above 1: here any finite value is
// stored, so a colour tween may overshoot. One non-finite channel rejects the whole colour, and no
// channel is changed.
bool Decal::set_modulate(const Color& value) {
  if (!std::isfinite(value.r) || !std::isfinite(value.g) || !std::isfinite(value.b) || !std::isfinite(value.a)) {
    return false;
  }
  settings.modulate = value;
  return true;
}

// `out` is written only when the result is true. The ids and their value kinds must match
// write_decal_tween_property, since a tween reads its start value here and writes through there.
bool read_decal_tween_property(Node& node, uint16_t id, TweenValue& out) {
  auto* decal = dynamic_cast<Decal*>(&node);
  if (decal == nullptr) return false;
  const DecalSettings& s = decal->settings;
  switch (id) {
    case 540: out = TweenValue::color(s.modulate.r, s.modulate.g, s.modulate.b, s.modulate.a); return true;
    case 541: out = TweenValue::number(s.albedo_mix); return true;
    case 542: out = TweenValue::number(s.emission_energy); return true;
    default: return false;
  }
}

// Also returns false when the setter refuses the value, not only for another node type or id. The
// scalar is narrowed to float before the setter's range test, so the test sees exactly what would
// be stored.
bool write_decal_tween_property(Node& node, uint16_t id, const TweenValue& v) {
  auto* decal = dynamic_cast<Decal*>(&node);
  if (decal == nullptr) return false;
  switch (id) {
    case 540: return decal->set_modulate(Color{v.v[0], v.v[1], v.v[2], v.v[3]});
    case 541: return decal->set_albedo_mix(static_cast<float>(v.scalar));
    case 542: return decal->set_emission_energy(static_cast<float>(v.scalar));
    default: return false;
  }
}

}  // namespace game
