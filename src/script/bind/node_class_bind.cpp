/*
 * Fills the process-wide registry of node classes that member lookups read, and supplies the
 * thunks and value checks its entries use. A NodeClassBind finds or creates its class record, and
 * every kind of member then passes through add_member, which records the declaration, completes
 * the entry and raises the generation counter. Entries hold raw pointers to their records, so the
 * registry depends on stable addresses. The reserved-name list is gathered from the same records
 * after the installed registrar has run.
 */
#include "script/bind/node_class_bind.h"

#include <algorithm>
#include <cstring>

#include "core/math/whole_number.h"

namespace game {

using namespace game::luau;

namespace {
NodeClassRegistrar g_registrar = nullptr;
uint64_t g_registry_generation = 0;
}  // namespace

uint64_t node_class_registry_generation() { return g_registry_generation; }

std::deque<NodeClassRecord>& node_class_registry() {
  // Appending to a deque leaves references to existing elements valid. A vector could reallocate
  // and break the record pointers held by members and binders.
  static std::deque<NodeClassRecord> registry;
  return registry;
}

void set_node_class_registrar(NodeClassRegistrar fn) { g_registrar = fn; }

NodeClassBind::NodeClassBind(const char* class_name, const char* base_name, NodeDowncast downcast)
    : class_name_(class_name), base_name_(base_name ? base_name : ""), downcast_(downcast), record_(nullptr) {
  auto& registry = node_class_registry();
  for (NodeClassRecord& r : registry) {
    // Compares the text, not the pointer, so equal names from different places share a record. A
    // reused record keeps its first downcast, while members added through this binder carry the
    // one passed here.
    if (std::strcmp(r.name, class_name) == 0) {
      record_ = &r;
      break;
    }
  }
  if (!record_) {
    registry.emplace_back();
    ++g_registry_generation;
    record_ = &registry.back();
    // Only the pointer is stored, so the class name must live as long as the registry.
    record_->name = class_name;
    record_->downcast = downcast;
    record_->members.max_load_factor(1.0f);
  }
}

void NodeClassBind::add_member(const char* name, NodeClassMember entry, ClassMemberSignature&& signature) {
  // The claimed set belongs to this binder alone. A second NodeClassBind for the same class may
  // repeat a name, and the emplace below then keeps the older entry.
  if (!claimed_.insert(name).second) {
    bind_fatal(JsonLine::in_order()
                   .str("code", "bind.duplicate")
                   .str("fn", std::string(class_name_) + "." + name)
                   .str("fix", "the same member was bound twice in one NodeClassBind; remove one registration"));
  }
  entry.qualified_name =
      TypedBindRegistry::instance().record_class_member(class_name_, base_name_, std::move(signature));
  entry.record = record_;
  entry.downcast = downcast_;
  record_->members.emplace(name, entry);  // an existing entry stays
  // Rises even when the older entry was kept, which at worst makes a cached lookup run again.
  ++g_registry_generation;
}

void NodeClassBind::prop(const char* name, const NodeClassMember& accessors, const char* luau_type, bool read_only) {
  ClassMemberSignature sig;
  sig.name = name;
  sig.kind = 0;
  sig.type = luau_type;
  sig.read_only = read_only;
  // Copies only the accessor fields. The qualified name, record and downcast are filled in by
  // add_member, so values a caller set there are ignored.
  NodeClassMember entry;
  entry.push = accessors.push;
  entry.read = accessors.read;
  entry.getter = accessors.getter;
  entry.setter = accessors.setter;
  entry.read_only_message = accessors.read_only_message;
  entry.check = accessors.check;
  add_member(name, entry, std::move(sig));
}

void NodeClassBind::raw_prop(const char* name, const char* luau_type, MemberThunk getter, MemberThunk setter) {
  if (!getter && !setter) {
    bind_fatal(JsonLine::in_order()
                   .str("code", "bind.raw_prop_empty")
                   .str("fn", std::string(class_name_) + "." + name)
                   .str("fix", "raw_prop needs at least one accessor"));
  }
  NodeClassMember entry;
  // A missing accessor leaves its thunk null. With only a getter, `read` is null and the property
  // is recorded as read-only; with only a setter, `push` is null.
  entry.push = getter ? &raw_prop_get_thunk : nullptr;
  entry.read = setter ? &raw_prop_set_thunk : nullptr;
  entry.getter = reinterpret_cast<void*>(getter);
  entry.setter = reinterpret_cast<void*>(setter);
  prop(name, entry, luau_type, setter == nullptr);
}

void NodeClassBind::raw_method(const char* name, lua_CFunction fn, const char* signature) {
  NodeClassMember entry;
  entry.push = &push_raw_method_closure;
  entry.impl = reinterpret_cast<void*>(fn);
  ClassMemberSignature sig;
  sig.name = name;
  sig.kind = 1;
  sig.signature_text = signature ? signature : "";
  add_member(name, entry, std::move(sig));
}

// The closure carries the member's address as its upvalue, so the entry must outlive it. Registry
// entries do, because unordered_map elements keep their addresses when the map rehashes.
int push_typed_method_closure(lua_State* L, void*, const NodeView&, const NodeClassMember& member) {
  lua_pushlightuserdata(L, const_cast<NodeClassMember*>(&member));
  lua_pushcclosurek(L, member.trampoline, member.qualified_name, 1, nullptr);
  return 1;
}

int push_raw_method_closure(lua_State* L, void*, const NodeView&, const NodeClassMember& member) {
  lua_pushcclosurek(L, reinterpret_cast<lua_CFunction>(member.impl), member.qualified_name, 0, nullptr);
  return 1;
}

int raw_prop_get_thunk(lua_State* L, void*, const NodeView& view, const NodeClassMember& member) {
  // Casts back to the same function type raw_prop started from; calling through any other type
  // would be undefined.
  auto fn = reinterpret_cast<MemberThunk>(member.getter);
  return fn(L, const_cast<NodeView*>(&view), view, member);
}

int raw_prop_set_thunk(lua_State* L, void*, const NodeView& view, const NodeClassMember& member) {
  auto fn = reinterpret_cast<MemberThunk>(member.setter);
  return fn(L, const_cast<NodeView*>(&view), view, member);
}

std::vector<std::string> build_reserved_script_member_names() {
  // Has to run before the loop, or classes it registers would be absent from the list.
  if (g_registrar) g_registrar();
  std::vector<std::string> names = {"value", "is_alive", "start_coroutine", "StartCoroutine", "world", "signals", "on"};
  for (const NodeClassRecord& r : node_class_registry()) {
    for (const auto& [name, member] : r.members) names.push_back(name);
  }
  // std::unique removes only adjacent repeats, so sorting comes first. A name bound by two classes
  // appears twice until then.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

const std::vector<std::string>& reserved_script_member_names() {
  // Initialised once, so a member registered after the first call never appears here.
  static const std::vector<std::string> names = build_reserved_script_member_names();
  return names;
}

// Records the declaration only, with no base class. Nothing is added to the node class registry,
// so this does not make the property reachable from scripts.
void record_handle_property_signature(const char* owner, const char* name, const char* luau_type, bool read_only) {
  ClassMemberSignature sig;
  sig.name = name;
  sig.kind = 0;
  sig.type = luau_type;
  sig.read_only = read_only;
  TypedBindRegistry::instance().record_class_member(owner, "", std::move(sig));
}

void record_handle_method_signature(const char* owner, const char* name, const char* signature) {
  ClassMemberSignature sig;
  sig.name = name;
  sig.kind = 1;
  sig.signature_text = signature;
  TypedBindRegistry::instance().record_class_member(owner, "", std::move(sig));
}

// Returns only when the value passes, and relies on raise_script_error not returning: where two
// raises follow each other, the second is the default text for a check without its own message.
void apply_value_check(lua_State* L, double v, const ValueCheck& c) {
  const bool finite = std::isfinite(v);
  switch (c.kind) {
    case ValueCheck::kFinite:
      if (!finite) raise_script_error(L, c.message ? c.message : "%s must be a finite number (got %f)", c.subject, v);
      return;
    case ValueCheck::kInterval:
      // The comparisons are negated so that NaN, which fails every comparison, counts as out of
      // range. With lo 0, hi 1 and open_low set, 0 raises with the range shown as (0, 1], while 1
      // passes.
      if (!finite || (c.open_low ? !(v > c.lo) : !(v >= c.lo)) || !(v <= c.hi)) {
        if (c.message) raise_script_error(L, c.message, v);
        raise_script_error(L, "%s must be a finite number in %s%g, %g] (got %f)", c.subject, c.open_low ? "(" : "[",
                           c.lo, c.hi, v);
      }
      return;
    case ValueCheck::kAtLeast:
    case ValueCheck::kAbove: {
      const bool above = c.kind == ValueCheck::kAbove;
      if (!finite || (above ? !(v > c.lo) : !(v >= c.lo))) {
        if (c.message) raise_script_error(L, c.message, v);
        raise_script_error(L, "%s must be a finite number %s %g (got %f)", c.subject, above ? ">" : ">=", c.lo, v);
      }
      return;
    }
    case ValueCheck::kMask:
      // Only `hi` is used for masks; `lo` has no effect.
      if (!is_whole_number_in_range(v, c.hi)) {
        raise_script_error(L, c.message ? c.message : "bit mask out of range (got %f)", v);
      }
      return;
    case ValueCheck::kCustom:
      // Both ends are allowed. The finite test is needed here because NaN is neither below lo nor
      // above hi and would otherwise pass.
      if (!finite || v < c.lo || v > c.hi) raise_script_error(L, c.message ? c.message : "%f", v);
      return;
    case ValueCheck::kInteger:
      // In [0, 10], 2.5 passes the range test but differs from its floor, 2, and raises. NaN
      // already fails the range test.
      if (!(v >= c.lo && v <= c.hi) || v != std::floor(v)) {
        if (c.message) raise_script_error(L, c.message, v);
        raise_script_error(L, "%s must be an integer (got %f)", c.subject, v);
      }
      return;
  }
}

}  // namespace game
