/*
 * Implements `require` for scripts. script_require checks the name and maps it to a path under
 * scripts/, then ScriptVM::require_module returns the cached table or has load_module compile and
 * run the file. Modules are cached by resolved path, and loading_ holds the chain of modules still
 * running, which exposes cycles. Failures reach the calling script as Lua errors.
 */
#include "script/host/module_loader.h"

#include <string>

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "platform/log.h"
#include "script/bind/script_error.h"
#include "script/host/script_vm.h"

namespace game {

using namespace game::luau;

namespace {

// rfind with position 0 can match only at the start, so the rest of the string is not searched.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The size test comes first because s.size() - n would wrap around for a string shorter than the
// suffix.
bool ends_with(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The name as text a log can show: control bytes as \xNN.
std::string printable(const std::string& s) {
  std::string out;
  for (const char ch : s) {
    // Unsigned, so bytes from 0x80 up are not taken for control bytes and UTF-8 text passes
    // unchanged. A newline, 0x0A, becomes \x0A.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

// Leaves the module table on the stack for true and an error value for false, which require_module
// logs and raises.
bool load_module(ScriptVM& vm, lua_State* L, const std::string& resolved, const std::string& name) {
  std::string source;
  if (!read_asset_text(resolved, source)) {
    lua_pushfstring(L, "require: cannot read module '%s' (%s)", name.c_str(), resolved.c_str());
    return false;
  }
  if (vm.compile_and_load(L, resolved, source) != 0) return false;
  // Asks for exactly one result, so a module that returns nothing yields nil and fails the table
  // check below.
  if (luau::lua_pcall(L, 0, 1, 0) != 0) return false;
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_pushfstring(L, "require: module '%s' did not return a table", name.c_str());
    return false;
  }
  return true;
}

int ScriptVM::require_module(lua_State* thread, const std::string& resolved, const std::string& name) {
  // A module enters modules_ only after it has finished, so the cache cannot stop a cycle; without
  // this check it would recurse without end. If a requires b and b requires a, the log shows a ->
  // b -> a.
  for (const std::string& p : loading_) {
    if (p != resolved) continue;
    std::string chain;
    for (const std::string& q : loading_) chain += q + " -> ";
    chain += resolved;
    platform::log_error("require: circular dependency: %s", chain.c_str());
    raise_script_error(thread, "require: circular dependency requiring '%s'", name.c_str());
  }
  // The key is the resolved path, so "@app/Menu" and "app/Menu" share one table and the file runs
  // once.
  auto it = modules_.find(resolved);
  if (it != modules_.end()) {
    lua_getref(thread, it->second.ref);
    return 1;
  }
  loading_.push_back(resolved);
  // lua_pcall inside catches the module's own errors, so the pop below is reached after a failed
  // run too. A stale entry would make the next require look circular.
  const bool ok = load_module(*this, thread, resolved, name);
  loading_.pop_back();
  if (!ok) {
    const char* text = lua_tostring(thread, -1);
    platform::log_error("require: failed to load '%s': %s", name.c_str(), text ? text : "(no message)");
    // Raises the error value left on the stack. Nothing was cached, so a later require tries the
    // file again.
    lua_error(thread);
  }
  // All requirers share this table, so its fields are locked. The lock is shallow: tables nested
  // inside stay writable.
  lua_setreadonly(thread, -1, 1);
  ModuleEntry entry;
  // lua_ref does not pop in Luau, so the table is still on top as the return value.
  entry.ref = lua_ref(thread, -1);
  entry.name = name;
  modules_.emplace(resolved, std::move(entry));
  return 1;
}

int script_require(lua_State* L) {
  auto* vm = static_cast<ScriptVM*>(lua_touserdata(L, lua_upvalueindex(1)));
  size_t len = 0;
  const char* arg = luau::luaL_checklstring(L, 1, &len);
  std::string name(arg, len);
  std::string resolved;
  {
    if (name.empty()) raise_script_error(L, "require: empty module path");
    // A NUL would cut the file name short at the C boundary (dropping the
    // .luau suffix); no other control byte names a portable file either.
    for (size_t i = 0; i < name.size(); ++i) {
      const auto c = static_cast<unsigned char>(name[i]);
      if (c < 0x20 || c == 0x7F) {
        raise_script_error(L, "require: module path may not contain control characters (byte 0x%02X at %d in '%s')",
                           static_cast<unsigned>(c), static_cast<int>(i), printable(name).c_str());
      }
    }
    if (name[0] == '@') {
      const size_t slash = name.find('/');
      // For "@domain/Foo" the slash is at 7, so substr(1, 6) gives "domain". Only the '@' is
      // erased later, which leaves "domain/Foo".
      const std::string alias = slash == std::string::npos ? std::string() : name.substr(1, slash - 1);
      if (slash == std::string::npos || (alias != "domain" && alias != "app" && alias != "nodes")) {
        raise_script_error(L, "require: unknown layer alias in '%s' (expected @domain/\xE2\x80\xA6 , @app/\xE2\x80\xA6 or @nodes/\xE2\x80\xA6)",
                           name.c_str());
      }
      name.erase(0, 1);
    }
    if (name[0] == '/' || name[0] == '\\') {
      raise_script_error(L, "require: module path must be project-relative, got '%s'", name.c_str());
    }
    // Tested before the general '..' check so that "../X" gets the message that explains how to
    // write the path.
    if (starts_with(name, "./") || starts_with(name, "../")) {
      raise_script_error(L,
                         "require: '%s' is relative to the calling file in standard Luau, but Tavric resolves a "
                         "module from scripts/: write require(\"@domain/<Name>\") (or @app / @nodes = "
                         "scripts/<layer>/) or require(\"<dir>/<Name>\") from scripts/",
                         name.c_str());
    }
    // Refuses two dots anywhere, even inside a name such as "a..b".
    if (name.find("..") != std::string::npos) {
      raise_script_error(L, "require: module path may not contain '..' ('%s')", name.c_str());
    }
    if (ends_with(name, ".luau")) raise_script_error(L, "require: omit the .luau extension ('%s')", name.c_str());
    // The suffix is added here, which is why a name that already has it is refused: "domain/Foo"
    // becomes scripts/domain/Foo.luau.
    resolved = resolve_project_path("scripts/" + name + ".luau");
  }
  return vm->require_module(L, resolved, name);
}

// Leaves the function on the stack for the caller to store. It holds the VM as a bare pointer in
// upvalue 1, so the VM must outlive it and keep its address.
void push_require_function(lua_State* L, ScriptVM& vm) {
  lua_pushlightuserdata(L, &vm);
  lua_pushcclosurek(L, script_require, "require", 1, nullptr);
}

}  // namespace game
