#pragma once
// The Luau declaration files the engine writes about its own script API:
// engine_defs.d.luau (the typed API from the binding registry) and
// engine_globals.d.luau ("declare <name>: any" for every other engine
// global), with the per-project declaration files that are loaded with them.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace game {

namespace platform {
class FileOps;
}

// The whole text of engine_defs.d.luau: header, class blocks, then the tables
// and globals (Tween, Save, L10n and Input are owned by per-project files).
std::string build_typed_defs_text();

// Builds the text and writes it with write_file_if_changed.
bool write_engine_defs(const std::string& path, std::string& error, bool* changed = nullptr);

// Replaces `path` with `content` through a temporary file and an atomic
// rename, only when the bytes differ; `changed` tells whether it did. A
// failure leaves the old file whole and no temporary file behind.
bool write_file_if_changed(const std::string& path, const std::string& content, bool& changed, std::string& error);
bool write_file_if_changed(const std::string& path, const std::string& content, bool& changed, std::string& error,
                           platform::FileOps& ops);

// The per-project declaration files that exist, in load order. False with
// `error` when a status query fails for a reason other than absence.
bool typed_defs_file_list(const std::string& project_root, std::vector<std::string>& files, std::string& error);

// The global names the per-project declaration files declare, plus
// "require" when every require in scripts/ is an alias require.
std::set<std::string> collect_declared_types(const std::string& project_root);
// Adds the table and value names one declaration file declares ("declare
// <name>:"); class declarations do not count.
void read_declared_classes(const std::string& file, std::set<std::string>& names);
// True when some script may call `require` with something other than a
// quoted "@" alias path (or a script could not be read).
bool script_require_graph(const std::string& project_root);

// Writes engine_globals.d.luau: one "declare <name>: any" for each global
// (sorted, unique) that is neither in `omit` nor a Luau builtin.
bool write_script_globals_defs(const std::string& path, const std::vector<std::string>& globals,
                               const std::set<std::string>& omit, std::string& error);

// True for the 39 names Luau itself defines.
bool luau_builtin_globals(std::string_view name);

}  // namespace game
