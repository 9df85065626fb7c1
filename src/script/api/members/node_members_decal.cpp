// Decal members: the colour, albedo mix and emission energy a script may
// change at run time. The node's setters store them; the next frame's
// record carries them to the renderer.
#include "scene3d/lighting/decal.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"

namespace game {

using namespace game::luau;

namespace {

// The void* has to come from a Decal pointer, because as_decal casts it straight back to one. The
// accessors below do not test the result, so they need a view that holds a Decal.
void* cast_decal(const NodeView& v) { return v.node ? dynamic_cast<Decal*>(v.node) : nullptr; }
Decal* as_decal(const NodeView& v) { return static_cast<Decal*>(cast_decal(v)); }

const ValueCheck kAlbedoMix{ValueCheck::kInterval, 0.0, 1.0, false, "Decal.albedo_mix", nullptr};
// Energy may go up to 16, while the channels of modulate stop at 1, so a brighter glow is set here
// and not through the colour.
const ValueCheck kEmissionEnergy{ValueCheck::kInterval, 0.0, 16.0, false, "Decal.emission_energy", nullptr};

bool unit_channel(float c) { return c >= 0.0f && c <= 1.0f; }  // NaN fails

int modulate_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_color_table(L, as_decal(v)->settings.modulate);
}

int modulate_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Color c = read_color_arg(L, 3);
  // The four channels are tested before anything is stored, alpha included. (1.2, 1, 1, 1) is
  // refused as a whole rather than clamped, and the decal keeps its old colour.
  if (!unit_channel(c.r) || !unit_channel(c.g) || !unit_channel(c.b) || !unit_channel(c.a)) {
    raise_script_error(L,
                       "Decal.modulate must be a Color with r, g, b, a in [0, 1] (sRGB: x the albedo and the "
                       "emission, a x the mask), got (%f, %f, %f, %f)",
                       static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b),
                       static_cast<double>(c.a));
  }
  as_decal(v)->set_modulate(c);
  return 1;
}

}  // namespace

// Reads come straight from settings, but writes go through the node's setters. A new property
// should keep to that and not assign to settings from a lambda.
void register_decal_class() {
  NodeClassBind b("Decal", "Node3D", cast_decal);
  b.raw_prop("modulate", color_luau_type(), modulate_get, modulate_set);
  b.typed_prop<Decal, float>(
      "albedo_mix", +[](Decal* d) { return d->settings.albedo_mix; },
      +[](Decal* d, float x) { d->set_albedo_mix(x); }, &kAlbedoMix);
  b.typed_prop<Decal, float>(
      "emission_energy", +[](Decal* d) { return d->settings.emission_energy; },
      +[](Decal* d, float x) { d->set_emission_energy(x); }, &kEmissionEnergy);
}

}  // namespace game
