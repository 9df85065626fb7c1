// The script members of Particles3D (emitting, the live count, burst,
// restart, clear, render layers) and of Trail3D (the attack-window switch,
// the band's numbers and clear).
#include "particles/particles_3d.h"
#include "scene3d/boards/trail_3d.h"
#include "script/api/arg_readers.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_members.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// Gives null for a node of another class. The same function serves as the class cast at
// registration and as the receiver test in particles_burst.
Particles3D* particles(const NodeView& v) { return dynamic_cast<Particles3D*>(v.node); }
Trail3D* trail(const NodeView& v) { return dynamic_cast<Trail3D*>(v.node); }

// The bound is 2^20 - 1, one bit for each of the 20 layers. Layer 3 alone is bit 2, so its mask is
// 4, and layers 1 and 3 together give 5.
const ValueCheck kLayers{ValueCheck::kMask, 0.0, 1048575.0, false, "",
                         "layers must be an integer bit mask of the 20 render layers in [0, 1048575] (bit 0 = layer "
                         "1; got %f)"};
const ValueCheck kLifetime{ValueCheck::kInterval, 0.01, 20.0, false, "Trail3D.lifetime (seconds a segment lasts)",
                           nullptr};
// One check for both lengths, so its label names the two properties. Zero is accepted.
const ValueCheck kLength{ValueCheck::kAtLeast, 0.0, 0.0, false, "Trail3D.min_length / max_length (metres)", nullptr};
const ValueCheck kLightEmission{ValueCheck::kInterval, 0.0, 1.0, false,
                                "Trail3D.light_emission (0 = normal blending, 1 = additive)", nullptr};
const ValueCheck kBrightness{ValueCheck::kInterval, 0.0, 10000.0, false, "Trail3D.brightness (x the linear colour)",
                             nullptr};
// Zero is refused, as a texture cannot repeat every 0 metres.
const ValueCheck kTextureLength{ValueCheck::kAbove, 0.0, 0.0, false,
                                "Trail3D.texture_length (stretch: repeats; wrap / static: metres per repeat)", nullptr};

int particles_burst(lua_State* L) {
  const NodeView view = check_class_receiver(L, "burst", "Particles3D");
  // The view is cast and tested again so that p is known to be non-null before burst is called on
  // it.
  Particles3D* p = particles(view);
  if (!p) raise_script_error(L, "%s: receiver is not a Particles3D", "burst");
  // The count is read before the call, so a bad argument raises its error and no particle is
  // emitted.
  p->burst(check_burst_count_arg(L, 2));
  return 0;
}

}  // namespace

// The class cast returns a Particles3D pointer as void*, which the typed members receive as P*.
// Casting to a base class there would hand them the wrong type.
void register_particles3d_class() {
  using P = Particles3D;
  NodeClassBind b("Particles3D", "Node3D", [](const NodeView& v) -> void* { return particles(v); });
  b.typed_prop<P, uint32_t>(
      "layers", +[](P* p) { return p->render_layers; }, +[](P* p, uint32_t mask) { p->render_layers = mask; },
      &kLayers);
  b.typed_prop<P, bool>("emitting", +[](P* p) { return p->emitting; }, +[](P* p, bool on) { p->emitting = on; });
  // Taken from the particle system at the moment of reading, so the value can change from frame to
  // frame.
  b.typed_prop_read_only<P, int32_t>(
      "alive_count", +[](P* p) { return p->system.alive_count; }, "alive_count is read-only");
  b.raw_method("burst", particles_burst, "(self, count: number): ()");
  b.typed_method<P, void>("restart", {}, +[](P* p) { p->restart(); });
  b.typed_method<P, void>("clear", {}, +[](P* p) { p->clear(); });
}

// The numbers are kept in two places: lifetime, max_length and texture_length in the trail's
// style, the others on the node itself. A new property has to be bound to the right one.
void register_trail3d_class() {
  using T = Trail3D;
  NodeClassBind b("Trail3D", "Node3D", [](const NodeView& v) -> void* { return trail(v); });
  // The switch goes through set_enabled, whereas the numbers below are written straight to their
  // fields.
  b.typed_prop<T, bool>("enabled", +[](T* t) { return t->enabled(); }, +[](T* t, bool on) { t->set_enabled(on); });
  b.typed_prop<T, float>(
      "lifetime", +[](T* t) { return t->style.lifetime; }, +[](T* t, float v) { t->style.lifetime = v; }, &kLifetime);
  b.typed_prop<T, float>(
      "min_length", +[](T* t) { return t->min_length; }, +[](T* t, float v) { t->min_length = v; }, &kLength);
  b.typed_prop<T, float>(
      "max_length", +[](T* t) { return t->style.max_length; }, +[](T* t, float v) { t->style.max_length = v; },
      &kLength);
  b.typed_prop<T, float>(
      "light_emission", +[](T* t) { return t->light_emission; }, +[](T* t, float v) { t->light_emission = v; },
      &kLightEmission);
  b.typed_prop<T, float>(
      "brightness", +[](T* t) { return t->brightness; }, +[](T* t, float v) { t->brightness = v; }, &kBrightness);
  b.typed_prop<T, float>(
      "texture_length", +[](T* t) { return t->style.texture_length; },
      +[](T* t, float v) { t->style.texture_length = v; }, &kTextureLength);
  b.typed_method<T, void>("clear", {}, +[](T* t) { t->clear(); });
}

}  // namespace game
