/*
 * Keeps one process-wide set of watcher callbacks and forwards change reports to them, doing
 * nothing while a callback is null.
 */
#include "script/save/save_change_notes.h"

namespace game::script_save {
namespace {

// Built on first use with null callbacks, so it is ready whichever caller comes first.
SaveChangeHooks& hooks_storage() {
  static SaveChangeHooks hooks;
  return hooks;
}

}  // namespace

void set_save_change_hooks(const SaveChangeHooks& hooks) { hooks_storage() = hooks; }
const SaveChangeHooks& save_change_hooks() { return hooks_storage(); }

void note_section_changed(lua_State* L, const std::string& section) {
  if (section.empty()) return;
  if (auto fn = hooks_storage().note_section_changed) fn(L, section);
}

void note_field_changed(lua_State* L, const std::string& section, const std::string& field) {
  if (section.empty()) return;
  if (auto fn = hooks_storage().note_field_changed) fn(L, section, field);
}

}  // namespace game::script_save
