/*
 * Records each binding's declaration first, then stores the closure or value in a script table or
 * in the globals. The order matters because the debug name given to each closure is the string the
 * registry returns. BindTable expects its table on top of the stack between calls, from
 * construction or begin() until publish() pops it, whereas FreeBinder writes directly to the
 * globals.
 */
#include "script/bind/bind_table.h"

namespace game {

using namespace game::luau;

// Luau keeps the debug name as a pointer, not a copy, so the returned string has to outlive every
// closure created with it.
const char* register_bind_decl(const char* owner, const char* name, const char* signature) {
  BindDecl decl;
  decl.owner = owner ? owner : "";
  decl.name = name;
  decl.has_signature_text = true;
  decl.signature_text = signature ? signature : "";
  return TypedBindRegistry::instance().record_function(std::move(decl));
}

BindTable::BindTable(lua_State* L, const char* table_name) : L_(L), table_name_(table_name) {
  lua_createtable(L_, 0, 0);
}

// Does not pop an earlier table, so call publish() first or the old one stays underneath.
void BindTable::begin(const char* table_name) {
  table_name_ = table_name;
  claimed_.clear();
  lua_createtable(L_, 0, 0);
}

void BindTable::claim_name(const char* name) {
  if (claimed_.insert(name).second) return;
  bind_fatal(JsonLine::in_order()
                 .str("code", "bind.duplicate")
                 .str("fn", std::string(table_name_ ? table_name_ : "") + "." + name)
                 .str("fix", "the same member was bound twice in one BindTable; remove one registration"));
}

const char* BindTable::register_bind_decl(const char* name, const char* signature) {
  // Claiming first stops a duplicate before a second declaration is recorded.
  claim_name(name);
  return game::register_bind_decl(table_name_, name, signature);
}

void BindTable::add_function(const char* name, lua_CFunction fn, int nup, const char* signature) {
  const char* debug = register_bind_decl(name, signature);
  // Creating the closure pops the `nup` upvalues. With one upvalue the stack goes from table,
  // upvalue to table, closure, so the table is at -2 for the store.
  lua_pushcclosurek(L_, fn, debug, nup, nullptr);
  lua_setfield(L_, -2, name);
}

void BindTable::add_typed_function(const char* name, lua_CFunction fn, const char* signature) {
  add_function(name, fn, 0, signature);
}

void BindTable::constant(const char* name, const char* luau_type) {
  claim_name(name);
  BindDecl decl;
  decl.owner = table_name_ ? table_name_ : "";
  decl.name = name;
  decl.has_signature_text = true;
  decl.signature_text = luau_type ? luau_type : "";
  TypedBindRegistry::instance().record_function(std::move(decl));
  // Pops the caller's value and leaves the table on top for the next member.
  lua_setfield(L_, -2, name);
}

void BindTable::publish() { lua_setfield(L_, LUA_GLOBALSINDEX, table_name_); }

void FreeBinder::claim_name(const char* name) {
  if (claimed_.insert(name).second) return;
  bind_fatal(JsonLine::in_order()
                 .str("code", "bind.duplicate")
                 .str("fn", name)
                 .str("fix", "the same global was bound twice in one FreeBinder; remove one registration"));
}

void FreeBinder::raw(const char* name, lua_CFunction fn, const char* signature) {
  claim_name(name);
  const char* debug = register_bind_decl(nullptr, name, signature);
  lua_pushcclosurek(L_, fn, debug, 0, nullptr);
  lua_setfield(L_, LUA_GLOBALSINDEX, name);
}

}  // namespace game
