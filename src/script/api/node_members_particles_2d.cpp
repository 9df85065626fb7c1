// The script members of Particles2D: the emitting flag, the live count and
// the burst, restart and clear controls.
#include <cmath>

#include "scene3d/particles_2d.h"
#include "script/api/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

Particles2D* particles(const NodeView& v) { return dynamic_cast<Particles2D*>(v.node); }

// The largest pool a 2D resource allows; a bigger count could never spawn more.
constexpr double kMaxBurst = 65536.0;

int particles_burst(lua_State* L) {
  const NodeView view = check_class_receiver(L, "burst", "Particles2D");
  Particles2D* p = particles(view);
  if (!p) raise_script_error(L, "%s: receiver is not a Particles2D", "burst");
  const double n = luau::luaL_checknumber(L, 2);
  if (!(n >= 0.0 && n <= kMaxBurst) || std::floor(n) != n) {
    raise_script_error(L, "burst: count must be an integer in [0, 65536], got %f", n);
  }
  p->burst(static_cast<int32_t>(n));
  return 0;
}

}  // namespace

void register_particles2d_members() {
  NodeClassBind b("Particles2D", "Node2D", [](const NodeView& v) -> void* { return particles(v); });
  b.typed_prop<Particles2D, bool>(
      "emitting", +[](Particles2D* p) { return p->emitting; }, +[](Particles2D* p, bool on) { p->emitting = on; });
  b.typed_prop_read_only<Particles2D, int32_t>(
      "alive_count", +[](Particles2D* p) { return p->alive_count; }, "alive_count is read-only");
  b.raw_method("burst", particles_burst, "(self, count: number): ()");
  b.typed_method<Particles2D, void>("restart", {}, +[](Particles2D* p) { p->restart(); });
  b.typed_method<Particles2D, void>("clear", {}, +[](Particles2D* p) { p->clear(); });
}

}  // namespace game
