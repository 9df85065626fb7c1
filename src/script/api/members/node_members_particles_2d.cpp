// The script members of Particles2D: the emitting flag, the live count and
// the burst, restart and clear controls.
#include "particles/particles_2d.h"
#include "script/api/arg_readers.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// Gives null when the node is of another class. The registration uses it to match nodes to the
// class, and burst uses it to reject a wrong receiver.
Particles2D* particles(const NodeView& v) { return dynamic_cast<Particles2D*>(v.node); }

int particles_burst(lua_State* L) {
  const NodeView view = check_class_receiver(L, "burst", "Particles2D");
  Particles2D* p = particles(view);
  if (!p) raise_script_error(L, "%s: receiver is not a Particles2D", "burst");
  // The count is argument 2, after the receiver. It is read and checked before burst runs, so a
  // bad count raises without starting anything.
  p->burst(check_burst_count_arg(L, 2));
  return 0;
}

}  // namespace

void register_particles2d_members() {
  NodeClassBind b("Particles2D", "Node2D", [](const NodeView& v) -> void* { return particles(v); });
  // Writes the node's field directly, with no call on the node, whereas restart and clear go
  // through its methods.
  b.typed_prop<Particles2D, bool>(
      "emitting", +[](Particles2D* p) { return p->emitting; }, +[](Particles2D* p, bool on) { p->emitting = on; });
  b.typed_prop_read_only<Particles2D, int32_t>(
      "alive_count", +[](Particles2D* p) { return p->alive_count; }, "alive_count is read-only");
  b.raw_method("burst", particles_burst, "(self, count: number): ()");
  b.typed_method<Particles2D, void>("restart", {}, +[](Particles2D* p) { p->restart(); });
  b.typed_method<Particles2D, void>("clear", {}, +[](Particles2D* p) { p->clear(); });
}

}  // namespace game
