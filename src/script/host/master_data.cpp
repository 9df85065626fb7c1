/*
 * Loads the JSON files named by the manifest, turns them into Lua tables and publishes them as the
 * global `Master`. attach_vm drives it: load_manifest fills tables_, then push_tables parses all
 * files before it touches the Lua state, so a broken file cannot leave a half-built result. The
 * new tables are converted, linked row to row and only then published. The stack helpers take
 * absolute indices, because they push values while they still use them.
 */
#include "script/host/master_data.h"

#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "core/json_depth.h"
#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "script/host/script_vm.h"

namespace game {

using namespace game::luau;
using nlohmann::json;

namespace {

// The limit itself still passes as a number: 9007199254740992 is pushed as a double,
// 9007199254740993 as text.
constexpr uint64_t kExactLimit = 1ull << 53;

// A missing key and a key of the wrong type both give an empty string, so load_manifest needs only
// one emptiness check for the two cases.
std::string str_or_empty(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Writes `out` only on success: the text is parsed into a local first, so a throwing parse leaves
// the caller's value as it was.
bool load_master_json(const std::string& path, json& out) {
  std::string text;
  if (!read_asset_text(path, text)) {
    platform::log_error("[master-data] cannot read %s \xE2\x80\x94 keeping previous Master", path.c_str());
    return false;
  }
  try {
    json parsed = parse_project_json<json>(text);
    out = std::move(parsed);
  } catch (const json::exception& e) {
    platform::log_error("[master-data] %s: invalid JSON: %s \xE2\x80\x94 keeping previous Master", path.c_str(), e.what());
    return false;
  }
  return true;
}

// Integers beyond 2^53 have no exact double: they stay exact as their text.
void push_integer(lua_State* L, bool negative, uint64_t magnitude, const std::string& text, bool& warned) {
  // The sign travels separately, so the limit is symmetric: -2^53 is still a number.
  if (magnitude > kExactLimit) {
    // push_tables resets `warned` for each table, so a table with many large ids logs one warning,
    // not one per id.
    if (!warned) {
      platform::log_warning("[master-data] integer %s is beyond 2^53 and is kept exact as a string", text.c_str());
      warned = true;
    }
    lua_pushlstring(L, text.data(), text.size());
    return;
  }
  const double v = static_cast<double>(magnitude);
  lua_pushnumber(L, negative ? -v : v);
}

// Each path pushes exactly one value, nil included, so the caller can store the result at once
// without checking for failure.
void push_json_value(lua_State* L, const json& v, bool& warned, int depth = 0) {
  // The depth limit bounds the C++ recursion. A value nested deeper than 180 levels becomes nil,
  // which leaves its key absent from the parent table.
  if (depth > 180 || !lua_checkstack(L, 4)) {
    lua_pushnil(L);
    return;
  }
  switch (v.type()) {
    case json::value_t::object: {
      lua_createtable(L, 0, static_cast<int>(v.size()));
      for (auto it = v.begin(); it != v.end(); ++it) {
        // Keys that start with '$' are dropped at every nesting level, not just at the top of a
        // file.
        if (!it.key().empty() && it.key()[0] == '$') continue;
        lua_pushlstring(L, it.key().data(), it.key().size());
        push_json_value(L, it.value(), warned, depth + 1);
        lua_rawset(L, -3);
      }
      return;
    }
    case json::value_t::array: {
      lua_createtable(L, static_cast<int>(v.size()), 0);
      // Lua lists start at 1. A null element stores nil but still advances i, so later elements
      // keep their places: [5, null, 7] fills slots 1 and 3.
      int i = 1;
      for (const json& e : v) {
        push_json_value(L, e, warned, depth + 1);
        lua_rawseti(L, -2, i++);
      }
      return;
    }
    case json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    case json::value_t::boolean:
      lua_pushboolean(L, v.get<bool>());
      return;
    case json::value_t::number_integer: {
      const int64_t i = v.get<int64_t>();
      // Negating in unsigned arithmetic avoids the overflow that -i would have for the smallest
      // int64. For i = -5 the cast gives 2^64 - 5, and 0 minus that wraps to 5.
      const uint64_t mag = i < 0 ? 0ull - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
      push_integer(L, i < 0, mag, v.dump(), warned);
      return;
    }
    case json::value_t::number_unsigned:
      push_integer(L, false, v.get<uint64_t>(), v.dump(), warned);
      return;
    case json::value_t::number_float:
      lua_pushnumber(L, v.get<double>());
      return;
    default:
      lua_pushnil(L);
      return;
  }
}

// Raw walks do not see the fields of a read-only table: lift the flag while
// the table is rewritten, then restore it.
void replace_contents(lua_State* L, int dst, int src) {
  const int was_readonly = lua_getreadonly(L, dst);
  if (was_readonly) lua_setreadonly(L, dst, 0);
  lua_pushnil(L);
  // Setting an existing field to nil is allowed during a lua_next walk; adding new keys is not, so
  // the old contents go first and the copy has its own loop.
  while (lua_next(L, dst) != 0) {
    lua_pop(L, 1);
    // lua_rawset consumes a key, so a copy is passed and the original stays for the next lua_next.
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, dst);
  }
  lua_pushnil(L);
  while (lua_next(L, src) != 0) {
    // Turns key, value into key, key, value: the store takes the upper two and the lower key
    // continues the walk. Values are shared with src, not cloned.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, dst);
  }
  if (was_readonly) lua_setreadonly(L, dst, 1);
}

// Stores `Master` (the table at index) in the globals, lifting their
// read-only flag for the update.
void publish_master(lua_State* L, int table) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const int globals = lua_gettop(L);
  const int was_readonly = lua_getreadonly(L, globals);
  if (was_readonly) lua_setreadonly(L, globals, 0);
  lua_getfield(L, globals, "Master");
  if (lua_istable(L, -1)) {
    // Refilling the same table lets a script that keeps `Master` in a local see the new data. A
    // table it took out of `Master` earlier stays the old one.
    replace_contents(L, lua_gettop(L), table);
    lua_pop(L, 1);
  } else {
    lua_pop(L, 1);
    lua_pushvalue(L, table);
    lua_setfield(L, globals, "Master");
  }
  if (was_readonly) lua_setreadonly(L, globals, 1);
  lua_pop(L, 1);
}

// Follows one reference on `holder`. With field "item_id", resolved_as "item" and target "Items",
// holder.item_id = "sword" sets holder.item to the row Master.Items.sword. A missing target table
// or a value of another type leaves the holder unchanged.
void resolve_ref_value(lua_State* L, int holder, int master, const MasterRef& ref, const std::string& target) {
  lua_getfield(L, master, target.c_str());
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  const int T = lua_gettop(L);
  lua_getfield(L, holder, ref.field.c_str());
  const int v = lua_gettop(L);
  if (ref.kind == "single") {
    if (lua_type(L, v) == LUA_TSTRING || lua_type(L, v) == LUA_TNUMBER) {
      // lua_tostring converts its stack slot in place, so it works on a copy. JSON object keys are
      // strings, so the id 7 has to look for "7".
      lua_pushvalue(L, v);
      lua_tostring(L, -1);  // numbers look rows up by their text form
      lua_gettable(L, T);
      lua_setfield(L, holder, ref.resolved_as.c_str());
    }
  } else if (lua_istable(L, v)) {
    // Result i belongs to id i. An id without a row leaves a gap: for {"a", "zz", "b"} with no row
    // "zz", slots 1 and 3 are filled.
    const int n = static_cast<int>(lua_objlen(L, v));
    lua_createtable(L, n, 0);
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, v, i);
      if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        lua_tostring(L, -1);
        lua_gettable(L, T);
        lua_rawseti(L, -2, i);
      } else {
        lua_pop(L, 1);
      }
    }
    lua_setfield(L, holder, ref.resolved_as.c_str());
  }
  // Drops the target table and everything pushed above it, whichever branch ran.
  lua_settop(L, T - 1);
}

// Walks parent_path from a row to the tables that hold the reference. The steps field "drops",
// then array, with ref.field "item_id" visit row.drops[1].item_id, row.drops[2].item_id and so on.
// A step that does not lead to a table ends that branch silently.
void resolve_ref_path(lua_State* L, int current, int master, const MasterRef& ref, size_t step,
                      const std::string& target) {
  // Four slots cover the deepest use in resolve_ref_value: target table, field value, result list
  // and one element.
  if (!lua_checkstack(L, 4)) return;
  if (step >= ref.parent_path.size()) {
    resolve_ref_value(L, current, master, ref, target);
    return;
  }
  const MasterRefStep& s = ref.parent_path[step];
  const int top = lua_gettop(L);
  if (!s.array) {
    lua_getfield(L, current, s.field.c_str());
    if (lua_istable(L, -1)) resolve_ref_path(L, lua_gettop(L), master, ref, step + 1, target);
  } else {
    const int n = static_cast<int>(lua_objlen(L, current));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, current, i);
      if (lua_istable(L, -1)) resolve_ref_path(L, lua_gettop(L), master, ref, step + 1, target);
      // Removes the element before the next one, so a long array does not grow the stack.
      lua_settop(L, top);
    }
  }
  lua_settop(L, top);
}

}  // namespace

// tables_ is cleared first and filled only after the last failure return, so false always means an
// empty list. Entries lacking required keys are skipped and do not make the load fail.
bool MasterData::load_manifest() {
  tables_.clear();
  const std::string path = resolve_project_path("generated/data_manifest.json");
  std::string text;
  if (!read_asset_text(path, text)) {
    platform::log_info("[master-data] no manifest at %s \xE2\x80\x94 Master={} pushed", path.c_str());
    return false;
  }
  json manifest;
  try {
    manifest = parse_project_json<json>(text);
  } catch (const json::exception& e) {
    platform::log_error("[master-data] %s: invalid JSON: %s", path.c_str(), e.what());
    return false;
  }
  if (!manifest.is_object() || !manifest.contains("tables") || !manifest["tables"].is_array()) {
    platform::log_error("[master-data] %s: missing or non-array `tables`", path.c_str());
    return false;
  }
  for (const json& entry : manifest["tables"]) {
    MasterTable t;
    if (entry.is_object()) {
      t.stem = str_or_empty(entry, "stem");
      t.table_name = str_or_empty(entry, "table_name");
      // An array in data_paths wins, even an empty one; data_path is read only when there is no
      // such array.
      auto paths = entry.find("data_paths");
      if (paths != entry.end() && paths->is_array()) {
        for (const json& p : *paths) {
          if (p.is_string() && !p.get_ref<const std::string&>().empty()) t.data_paths.push_back(p.get<std::string>());
        }
      } else {
        const std::string one = str_or_empty(entry, "data_path");
        if (!one.empty()) t.data_paths.push_back(one);
      }
      // push_tables only tests whether this is empty: a set data_dir makes it merge all data_paths
      // into one table.
      t.data_dir = str_or_empty(entry, "data_dir");
      auto refs = entry.find("refs");
      if (refs != entry.end() && refs->is_array()) {
        for (const json& r : *refs) {
          if (!r.is_object()) continue;
          MasterRef ref;
          ref.field = str_or_empty(r, "field");
          ref.kind = str_or_empty(r, "kind");
          ref.target = str_or_empty(r, "target");
          ref.resolved_as = str_or_empty(r, "resolved_as");
          auto pp = r.find("parent_path");
          if (pp != r.end() && pp->is_array()) {
            for (const json& s : *pp) {
              MasterRefStep step;
              if (s.is_object()) {
                auto a = s.find("array");
                // The presence of "array" decides the kind of step; "field" is read only without
                // it.
                if (a != s.end()) {
                  step.array = a->is_boolean() && a->get<bool>();
                } else {
                  step.field = str_or_empty(s, "field");
                }
              }
              ref.parent_path.push_back(std::move(step));
            }
          }
          t.refs.push_back(std::move(ref));
        }
      }
    }
    if (t.stem.empty() || t.table_name.empty() || t.data_paths.empty()) {
      platform::log_warning("[master-data] manifest entry missing required keys, skipped");
      continue;
    }
    tables_.push_back(std::move(t));
  }
  return true;
}

bool MasterData::push_tables(lua_State* L) {
  // Parsed files wait here, with values[i] belonging to tables_[i]. Nothing is pushed to Lua until
  // all of them have loaded.
  std::vector<json> values;
  values.reserve(tables_.size());
  bool failed = false;
  for (const MasterTable& t : tables_) {
    // Without data_dir only the first path is read, and its top level may be any JSON type.
    if (t.data_dir.empty()) {
      json v;
      if (!load_master_json(resolve_project_path(t.data_paths.front()), v)) {
        failed = true;
        break;
      }
      values.push_back(std::move(v));
      continue;
    }
    json merged = json::object();
    for (const std::string& p : t.data_paths) {
      const std::string resolved = resolve_project_path(p);
      json shard;
      if (!load_master_json(resolved, shard)) {
        failed = true;
        break;
      }
      if (!shard.is_object()) {
        platform::log_error("[master-data] %s: shard top level must be an object \xE2\x80\x94 keeping previous Master",
                            resolved.c_str());
        failed = true;
        break;
      }
      for (auto it = shard.begin(); it != shard.end(); ++it) {
        // Skipped before the duplicate check, so shards that share a '$' key cause no warning.
        if (!it.key().empty() && it.key()[0] == '$') continue;
        if (merged.contains(it.key())) {
          platform::log_warning("[master-data] duplicate row id %s.%s across shards \xE2\x80\x94 last shard (%s) wins",
                                t.stem.c_str(), it.key().c_str(), p.c_str());
        }
        // Replaces the whole row; fields of the earlier shard's row are not merged in.
        merged[it.key()] = it.value();
      }
    }
    // The breaks above leave only the shard loop; this one stops the table loop.
    if (failed) break;
    values.push_back(std::move(merged));
  }
  // A broken table file publishes nothing: the previous Master stays, and at
  // start-up there is none, so the failure is not mistaken for empty data.
  if (failed) return false;
  const int top = lua_gettop(L);
  lua_createtable(L, 0, static_cast<int>(tables_.size()));
  const int master = lua_gettop(L);
  for (size_t i = 0; i < tables_.size(); ++i) {
    bool warned = false;
    push_json_value(L, values[i], warned);
    lua_setfield(L, master, tables_[i].table_name.c_str());
    platform::log_info("[master-data] loaded %s as Master.%s", tables_[i].stem.c_str(), tables_[i].table_name.c_str());
  }
  // Runs after all tables are in `master`, since a row may name a table listed later, and before
  // publishing, so scripts do not see unresolved rows.
  resolve_row_refs(L, master);
  publish_master(L, master);
  lua_settop(L, top);
  return true;
}

// Stores the target row itself, not a copy, so rows that name the same id share one table and
// references may form cycles.
void MasterData::resolve_row_refs(lua_State* L, int master) {
  for (const MasterTable& t : tables_) {
    if (t.refs.empty()) continue;
    const int top = lua_gettop(L);
    lua_getfield(L, master, t.table_name.c_str());
    if (lua_istable(L, -1)) {
      const int rows = lua_gettop(L);
      lua_pushnil(L);
      // Resolving adds fields to the rows, not to the table being walked, so the lua_next walk
      // stays valid.
      while (lua_next(L, rows) != 0) {
        if (lua_istable(L, -1)) {
          const int row = lua_gettop(L);
          for (const MasterRef& ref : t.refs) {
            // A reference names its target by stem, while `Master` is keyed by table_name, so the
            // stem is mapped first. An unknown stem is skipped.
            const MasterTable* target = nullptr;
            for (const MasterTable& c : tables_) {
              if (c.stem == ref.target) {
                target = &c;
                break;
              }
            }
            if (target && !target->table_name.empty()) resolve_ref_path(L, row, master, ref, 0, target->table_name);
          }
        }
        lua_pop(L, 1);
      }
    }
    lua_settop(L, top);
  }
}

bool MasterData::attach_vm(ScriptVM* vm) {
  if (!vm || !vm->state()) return false;
  lua_State* L = vm->state();
  if (!load_manifest()) {
    // With no tables, push_tables also empties a `Master` published earlier.
    tables_.clear();
    return push_tables(L);  // publishes an empty Master
  }
  return push_tables(L);
}

}  // namespace game
