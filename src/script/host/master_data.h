#pragma once
// The project's master data: JSON tables listed in
// generated/data_manifest.json, published to scripts as the global `Master`
// with row references already resolved to the rows they name.
#include <string>
#include <vector>

struct lua_State;

namespace game {

class ScriptVM;

struct MasterRefStep {
  bool array = false;
  std::string field;
};

struct MasterRef {
  std::vector<MasterRefStep> parent_path;
  std::string field;
  std::string kind;  // "single", else a list of ids
  std::string target;
  std::string resolved_as;
};

struct MasterTable {
  std::string stem;
  std::string table_name;
  std::vector<std::string> data_paths;
  std::string data_dir;
  std::vector<MasterRef> refs;
};

class MasterData {
 public:
  // Loads the manifest and publishes `Master`: true when it was published
  // (an empty table without a usable manifest); false when a table file
  // failed, which keeps an earlier `Master` or, when there is none, leaves
  // an empty one so scripts fail on the missing data rather than a nil global.
  bool attach_vm(ScriptVM* vm);
  bool load_manifest();
  bool push_tables(lua_State* L);
  void resolve_row_refs(lua_State* L, int master_index);

  const std::vector<MasterTable>& tables() const { return tables_; }

 private:
  std::vector<MasterTable> tables_;
};

}  // namespace game
