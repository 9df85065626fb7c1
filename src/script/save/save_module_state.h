#pragma once
// What the Save module keeps in the Luau registry, and the helpers its
// files share: the attached system, the callbacks record, the section
// records, plain script errors and protected runs of C++ work. Internal to
// the script_save library.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "luau/runtime/luau_state.h"
#include "save/save_manifest.h"

namespace game::save {
class SaveSystem;
}

namespace game::script_save {

// One manifest section as the script layer holds it.
struct LuaSectionRecord {
  std::string name;
  int32_t index = 0;
  int32_t version = 0;
  int32_t data_ref = -1;  // registry reference of the section's data table
  std::vector<save::MasterRefSpec> master_refs;
};

// Registry references of the script callbacks; -1 = not set.
struct SaveScriptCallbacks {
  enum Slot : int {
    kSaveCompleted = 0,
    kLoadCompleted,
    kSectionSerialized,
    kBackupRestored,
    kSaveError,
    kDanglingMasterRef,
    kCount
  };
  int32_t refs[kCount] = {-1, -1, -1, -1, -1, -1};
};

// Registry lookups; null when the entry is missing.
save::SaveSystem* attached_save_system(lua_State* L);
void set_attached_save_system(lua_State* L, save::SaveSystem* system);
SaveScriptCallbacks* save_callbacks(lua_State* L);
// Creates the record unless the registry holds one.
SaveScriptCallbacks& ensure_save_callbacks(lua_State* L);
std::vector<LuaSectionRecord>* section_records(lua_State* L);
// Replaces the stored vector (owned by the state from then on).
std::vector<LuaSectionRecord>& store_section_records(lua_State* L, std::vector<LuaSectionRecord> records);

// The name of a section index among the records, or null.
const LuaSectionRecord* record_for_index(lua_State* L, int index);

// The thread the core's calls into scripts should run on: the thread of the
// Save function that started the save or load (a script coroutine may call
// Save.save), else `L`. Main thread only.
lua_State* calling_thread(lua_State* L);
class CallingThreadScope {
 public:
  explicit CallingThreadScope(lua_State* thread);
  ~CallingThreadScope();
  CallingThreadScope(const CallingThreadScope&) = delete;
  CallingThreadScope& operator=(const CallingThreadScope&) = delete;

 private:
  lua_State* previous_;
};

// A script error without a position prefix (the Save functions' errors are
// plain values a pcall can compare).
[[noreturn]] void raise_plain(lua_State* L, const std::string& message);

// Runs fn on L's calling thread under a protected call: a C++ exception and a Luau error
// both come out as std::runtime_error with their text, and the stack is
// left as it was. For work the save core starts from C++.
void run_protected(lua_State* L, const std::function<void(lua_State* thread)>& fn);

// Calls the callback in `slot` protected with the pushed arguments (numbers
// and strings); an error is logged "[Save] callback errored: ..." and dropped.
struct CallbackArg {
  bool is_number = false;
  double number = 0;
  std::string text;
};
void call_save_callback(lua_State* L, int slot, const std::vector<CallbackArg>& args);

// The reference check of the sections' Master ids after a load.
void scan_dangling_master_refs(lua_State* L);

}  // namespace game::script_save
