/*
 * Turns migrator scripts into objects that upgrade an old save section. Loading compiles and runs
 * each script once, and keeps the function it returns as a registry reference; Migrate later calls
 * that function with the section decoded from bytes to JSON to a Lua table, and takes the result
 * back the same way. Loading reports failure through an error string, migrating through
 * exceptions.
 */
#include "script/save/lua_section_migrator.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "save/json_bytes.h"
#include "script/save/save_lua_json.h"
#include "script/save/save_module_state.h"

namespace game::script_save {

using namespace game::luau;

namespace {

// The script host's compile settings; Master and Text may be replaced at
// run time, so their reads are never folded.
int compile_and_load(lua_State* L, const std::string& chunk_path, const std::string& source) {
  static const char* const kMutableGlobals[] = {"Master", "Text", nullptr};
  CompileOptions options;
  options.optimization_level = 1;
  options.debug_level = 1;
  options.mutable_globals = kMutableGlobals;
  const std::string blob = luau_compile(source, options);
  // Project-relative: LuaJIT keeps only 59 bytes of a chunk name, and the
  // messages should start with a path the author can open.
  const std::string chunkname = "=" + chunk_path;
  // The leading "=" makes Lua show the name as it stands. On a non-zero result the caller reads
  // the message from the top of the stack.
  return luau_load(L, chunkname.c_str(), blob.data(), blob.size(), 0);
}

// Reads the message without popping it; the caller resets the stack afterwards.
std::string message_at_top(lua_State* L) {
  const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
  return s ? s : "(no message)";
}

}  // namespace

LuaSectionMigrator::LuaSectionMigrator(lua_State* L, int fn_ref, const save::MigratorEntry& entry)
    : L_(L),
      fn_ref_(fn_ref),
      section_name_(entry.name),
      section_index_(entry.index),
      from_version_(entry.from_version),
      script_path_(entry.path) {}

LuaSectionMigrator::~LuaSectionMigrator() {
  // -1 stands for no reference and must not be released.
  if (L_ && fn_ref_ != -1) lua_unref(L_, fn_ref_);
}

void LuaSectionMigrator::Migrate(const save::Bytes& input, save::Bytes& output) {
  nlohmann::json old_doc;
  save::deserialize_bytes_to_json(input.data(), input.size(), old_doc);
  if (!old_doc.is_object()) throw std::runtime_error("section payload is not a JSON object");

  nlohmann::json result;
  std::string failure;
  bool failed = false;
  // Failures inside the protected call are noted in the captured variables and thrown only after
  // it has returned and the stack is reset.
  run_protected(L_, [&](lua_State* L) {
    const int top = lua_gettop(L);
    lua_getref(L, fn_ref_);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
      lua_settop(L, top);
      failure = "migrator function ref is invalid";
      failed = true;
      return;
    }
    push_json_as_lua(L, old_doc);
    if (luau::lua_pcall(L, 1, 1, 0) != 0) {
      // The text is copied before lua_settop, which pops the Lua string it points into.
      failure = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(non-string error)";
      failed = true;
      lua_settop(L, top);
      return;
    }
    if (!lua_istable(L, -1)) {
      lua_settop(L, top);
      failure = "migrator must return a table";
      failed = true;
      return;
    }
    try {
      result = json_from_lua_table(L, -1);
    } catch (...) {
      lua_settop(L, top);
      throw;
    }
    lua_settop(L, top);
  });
  if (failed) throw std::runtime_error(failure);
  // A returned {"a", "b"} converts to an array and is refused; an empty table converts to an
  // object and passes.
  if (result.is_array()) throw std::runtime_error("migrator returned an array; sections must be objects");
  save::serialize_json_to_bytes(result, output);
}

std::vector<std::unique_ptr<save::ISectionMigrator>> load_lua_section_migrator(
    lua_State* L, const std::string& project_root, const std::vector<save::MigratorEntry>& entries,
    std::string& error, const save::SaveFileReader& reader) {
  // All or nothing: returning early destroys the migrators already in `out`, and their destructors
  // release their references.
  error.clear();
  std::vector<std::unique_ptr<save::ISectionMigrator>> out;
  const std::string root = save::ensure_trailing_slash(project_root);
  for (const save::MigratorEntry& entry : entries) {
    std::string source;
    // A reader with no read_text function is reported like an unreadable file.
    if (!reader.read_text || !reader.read_text(root + entry.path, source)) {
      error = entry.path + ": cannot read migrator file";
      return {};
    }
    const int top = lua_gettop(L);
    if (!lua_checkstack(L, 4)) {
      error = entry.path + ": chunk errored: Luau stack exhausted";
      return {};
    }
    if (compile_and_load(L, entry.path, source) != 0) {
      error = entry.path + ": compile failed: " + message_at_top(L);
      lua_settop(L, top);
      return {};
    }
    // Running the chunk only yields the migrator function; no section is migrated here.
    if (luau::lua_pcall(L, 0, 1, 0) != 0) {
      error = entry.path + ": chunk errored: " + message_at_top(L);
      lua_settop(L, top);
      return {};
    }
    if (lua_type(L, -1) != LUA_TFUNCTION) {
      error = entry.path + ": migrator must `return function(old) ... end`";
      lua_settop(L, top);
      return {};
    }
    // The reference keeps the function alive after the stack is reset, and the new migrator takes
    // it over.
    const int ref = lua_ref(L, -1);
    lua_settop(L, top);
    out.push_back(std::make_unique<LuaSectionMigrator>(L, ref, entry));
  }
  return out;
}

}  // namespace game::script_save
