// The Save table on a running game: errors before the system is attached,
// saving rules, delete and undo, the section objects and their methods,
// update and transaction rollbacks, callbacks and the Master id check.
#include <filesystem>

#include "save_script_harness.h"
#include "script/save/save_change_notes.h"
#include "script/save/save_module.h"

namespace savescript_test {
namespace {

namespace fs = std::filesystem;

// Runs `source`; returns the error text, or "" when it did not raise.
std::string error_of(game::ScriptVM& vm, const std::string& source) {
  lua_State* L = vm.state();
  if (vm.compile_and_load(L, "t", source) != 0) return "compile failed";
  if (game::luau::lua_pcall(L, 0, 0, 0) == 0) return "";
  // lua_tostring gives null for an error value that is neither string nor number, such as a table;
  // "?" stands in for it. The text is copied because popping the value may let the collector free
  // it.
  std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
  lua_pop(L, 1);
  return e;
}

TEST(SaveModule, FunctionsBeforeAttachRaiseTheirPlainErrors) {
  testkit::LogCapture log;
  game::ScriptVM vm;
  ASSERT_TRUE(vm.initialize());
  game::script_save::register_save_module(vm.state());
  // The calls with the argument 1 get the "not attached" error and not one about the argument, so
  // the attach check comes first. Save.on_save_completed(5) is the exception: setting a callback
  // needs no system, so there the argument is what is refused.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Save.load()", "Save.load: SaveSystem not attached"},
      {"Save.save()", "Save.save: SaveSystem not attached"},
      {"Save.force_save()", "Save.force_save: SaveSystem not attached"},
      {"Save.tick('x')", "Save.tick: SaveSystem not attached"},
      {"Save.mark_all_dirty()", "Save.mark_all_dirty: SaveSystem not attached"},
      {"Save.last_load_error()", "Save.last_load_error: SaveSystem not attached"},
      {"Save.last_load_migrations()", "Save.last_load_migrations: SaveSystem not attached"},
      {"Save.pause_auto_save()", "Save.pause_auto_save: not attached"},
      {"Save.resume_auto_save()", "Save.resume_auto_save: not attached"},
      {"Save.with_suppressed(1)", "Save.with_suppressed: not attached"},
      {"Save.transaction(1)", "Save.transaction: not attached"},
      {"Save.delete_save({confirm = true})", "Save.delete_save: not attached"},
      {"Save.undo_delete()", "Save.undo_delete: not attached"},
      {"Save.export_to_path(1)", "Save.export_to_path: not attached"},
      {"Save.on_save_completed(5)", "Save.on_*: expected function or nil"},
  };
  for (const auto& [source, message] : cases) {
    EXPECT_EQ(error_of(vm, source), message) << source;  // no position prefix
  }
  // The two time getters answer 0 before the attach instead of raising.
  EXPECT_EQ(error_of(vm, "assert(Save.last_saved_at_ms() == 0 and Save.save_created_at_ms() == 0)"), "");
  // Save.section is already a table, just an empty one, and callbacks can be set and cleared
  // before there is a system to call them.
  EXPECT_EQ(error_of(vm, "assert(next(Save.section) == nil) Save.on_save_error(function() end) Save.on_save_error(nil)"),
            "");
  EXPECT_EQ(error_of(vm, "assert(type(SaveDefaults) == 'nil')"), "");
  // "[1]" is valid JSON but no object, so the global is still created, as an empty table. Until
  // this call SaveDefaults does not exist.
  game::script_save::set_save_defaults_global(vm.state(), "[1]");
  EXPECT_EQ(error_of(vm, "assert(type(SaveDefaults) == 'table' and next(SaveDefaults) == nil)"), "");
}

// Starts a run of the fixture game on an empty save directory. No save is loaded in SetUp, so
// tests call Save.load themselves where they need it. The test steps are mostly Luau chunks with
// asserts inside; err() returns "" when a chunk passes, and otherwise the message, which the
// EXPECT then shows.
class SaveModuleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<GameRun>(source_fixture("save_script_game"), saves_.path().string());
    // The test chunks keep their state in globals.
    game::luau::lua_setreadonly(run_->L(), LUA_GLOBALSINDEX, 0);
  }
  // Ends the run while the save directory still exists.
  void TearDown() override { run_.reset(); }
  std::string err(const std::string& source) {
    lua_State* L = run_->L();
    return error_of_state(L, source);
  }
  // Works on a bare lua_State, compiling to bytecode first and then loading it. Chunks passed to
  // err() share the run's main state, so globals set by one are visible to the next.
  static std::string error_of_state(lua_State* L, const std::string& source) {
    const std::string blob = game::luau::luau_compile(source);
    if (game::luau::luau_load(L, "=t", blob.data(), blob.size(), 0) != 0) return "compile failed";
    if (game::luau::lua_pcall(L, 0, 0, 0) == 0) return "";
    std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return e;
  }
  fs::path save_file() const { return saves_.path() / "slot1.save"; }
  testkit::TempDir saves_;
  std::unique_ptr<GameRun> run_;
};

TEST_F(SaveModuleRun, SaveWritesOnlyWhenDirtyUnpausedAndUnsuppressed) {
  // Gives the test a file to compare with and leaves no section dirty, which the first Save.save()
  // below depends on.
  ASSERT_EQ(err("assert(Save.load() == 'new_user') assert(Save.force_save())"), "");
  const std::string first = testkit::read_file(save_file());
  // In each of these cases Save.save() returns true although it writes nothing: having no reason
  // to save, or being told to wait, is not a failure. Only the file's bytes show the difference.
  ASSERT_EQ(err(R"(
    assert(Save.save())  -- nothing dirty
    Save.section.player.coins = 1
    Save.pause_auto_save() assert(Save.save()) Save.resume_auto_save()
    Save.with_suppressed(function() assert(Save.save()) end)
  )"),
            "");
  EXPECT_EQ(testkit::read_file(save_file()), first);
  // The change to coins was skipped twice but not forgotten; the section is still dirty, so the
  // first save without a pause or suppression writes it.
  ASSERT_EQ(err("assert(Save.save())"), "");
  EXPECT_NE(testkit::read_file(save_file()), first);
  const std::string second = testkit::read_file(save_file());
  ASSERT_EQ(err("Save.pause_auto_save() assert(Save.force_save()) Save.resume_auto_save()"), "");
  EXPECT_NE(testkit::read_file(save_file()), second);  // force_save writes anyway (save count)
  // A scene load clears a pause a script set.
  ASSERT_EQ(err("Save.pause_auto_save()"), "");
  EXPECT_TRUE(run_->system()->auto_save_paused());
  // The script has paused once and this pauses again, yet a single resume ends both, so pauses do
  // not add up.
  game::script_save::pause_auto_save_from_registry(run_->L());
  game::script_save::resume_auto_save_from_registry(run_->L());
  EXPECT_FALSE(run_->system()->auto_save_paused());
  // A null state is accepted here; the call just has to return.
  game::script_save::force_save_from_registry(nullptr);
}

TEST_F(SaveModuleRun, DeleteNeedsConfirmationAndUndoLoadsItBack) {
  ASSERT_EQ(err("Save.load() Save.section.player.coins = 42 assert(Save.force_save())"), "");
  // Anything short of confirm = true gives false without raising, and the file has to be there
  // afterwards.
  ASSERT_EQ(err(R"(
    assert(Save.delete_save() == false)
    assert(Save.delete_save({}) == false)
    assert(Save.delete_save({confirm = false}) == false)
  )"),
            "");
  EXPECT_TRUE(fs::exists(save_file()));
  // Deleting takes the save away from its own name but keeps it as slot1.save.deleted, which gives
  // undo_delete something to bring back.
  ASSERT_EQ(err("assert(Save.delete_save({confirm = true}))"), "");
  EXPECT_FALSE(fs::exists(save_file()));
  EXPECT_TRUE(fs::exists(saves_.path() / "slot1.save.deleted"));
  // Coins are set to 0 first, so reading 42 afterwards proves that the undo also loads the file
  // into the sections and does not just put it back on disk.
  ASSERT_EQ(err("Save.section.player.coins = 0 assert(Save.undo_delete()) assert(Save.section.player.coins == 42)"), "");
  EXPECT_TRUE(fs::exists(save_file()));
  const std::string out = (saves_.path() / "export.bin").string();
  ASSERT_EQ(err("assert(Save.export_to_path('" + out + "'))"), "");
  // The export is a byte-for-byte copy of the save file, not a separate format.
  EXPECT_EQ(testkit::read_file(out), testkit::read_file(save_file()));
}

TEST_F(SaveModuleRun, SectionsRoundTripTheirShapes) {
  // Shows what a trip through the file does to each shape. A table with holes comes back with text
  // keys, so holes['1'] works and holes[1] is nil; p[1] likewise returns as p['1']. NaN is stored
  // as null and reads back as nil. A BigInteger returns as a plain pair, 5 being {5e17, 0}. The
  // section object stays empty because its data is kept outside it and reached through lookups, so
  // next() and # do not see the fields.
  ASSERT_EQ(err(R"(
    Save.load()
    local p = Save.section.player
    p.seq = {1, 2, 3}
    p.holes = {[1] = 'a', [3] = 'c'}
    p.empty = {}
    p.n = 3 p.f = 2.5 p.nan = 0/0
    p[1] = 'one'
    assert(p[1] == 'one')
    p.big = BigInteger.from(5)
    assert(Save.force_save())
    -- clear the live table through a reload from the file
    p.seq = nil
    assert(Save.load() == 'success')
    assert(#p.seq == 3 and p.seq[3] == 3)
    assert(p.holes['1'] == 'a' and p.holes['3'] == 'c' and p.holes[1] == nil)
    assert(type(p.empty) == 'table' and next(p.empty) == nil)
    assert(p.n == 3 and p.f == 2.5 and p.nan == nil)
    assert(p['1'] == 'one' and p[1] == nil)
    assert(type(p.big) == 'table' and p.big[1] == 5e17 and p.big[2] == 0)
    -- the object itself stays empty
    assert(next(p) == nil and #p == 0)
  )"),
            "");
}

TEST_F(SaveModuleRun, ACoroutineCanSaveAndLoad) {
  // Inside a coroutine the Save functions are called with the coroutine's own lua_State. The first
  // co() saves 77 and yields; the second sets 0 and loads 77 back. coroutine.wrap passes errors
  // on, so a failed assert inside still reaches err().
  ASSERT_EQ(err(R"(
    Save.load()
    local co = coroutine.wrap(function()
      Save.section.player.coins = 77
      assert(Save.save())
      coroutine.yield()
      Save.section.player.coins = 0
      assert(Save.load() == 'success')
      assert(Save.section.player.coins == 77)
    end)
    co()
    co()
  )"),
            "");
}

TEST_F(SaveModuleRun, MethodsShadowDataKeysAndWriteMerges) {
  // Assigning to `write` does not break the method, since method names win over data on reading.
  // write() merges: coins keeps its 0 when gold is added, and gold its 3 when the second table
  // brings gems. A frozen table and an integer key are accepted as input.
  ASSERT_EQ(err(R"(
    Save.load()
    local p = Save.section.player
    p.write = 5
    assert(type(p.write) == 'function')
    p:write({gold = 3})
    assert(p.gold == 3 and p.coins == 0)
    p:write(table.freeze({gems = 4, [1] = 'x'}))
    assert(p.gems == 4 and p[1] == 'x' and p.gold == 3)
    p:mark_dirty()
  )"),
            "");
  // write() takes a table; a number raises instead of being ignored.
  EXPECT_NE(err("Save.section.player:write(5)"), "");
}

TEST_F(SaveModuleRun, FailedUpdateAndTransactionRestoreTheSections) {
  // Sets the values that the rollbacks below have to bring back, in both sections.
  ASSERT_EQ(err("Save.load() Save.section.player.coins = 5 Save.section.settings.volume = 0.5"), "");
  // Level 0 keeps the position out of the error, so the text after the prefix is exactly 'nope'.
  // An error value that is not a string, as in the next check, gets a fixed text instead.
  EXPECT_EQ(err("Save.section.player:update(function(p) p.coins = 99 p.extra = {1} error('nope', 0) end)"),
            "Save.section:update: nope");
  EXPECT_EQ(err("Save.section.player:update(function(p) p.coins = 98 error({}) end)"),
            "Save.section:update: fn errored");
  // The rollback undoes the changed field and also removes `extra`, which did not exist before the
  // update.
  EXPECT_EQ(err("assert(Save.section.player.coins == 5 and Save.section.player.extra == nil)"), "");
  // The counterpart: an update that returns normally keeps its change. It also shows that the
  // failed ones left nothing blocking.
  EXPECT_EQ(err(R"(
    Save.section.player:update(function(p) p.coins = 6 end)
    assert(Save.section.player.coins == 6)
  )"),
            "");

  // Changes both sections before failing, because a transaction has to restore more than the one
  // section an update covers.
  EXPECT_EQ(err("Save.transaction(function() Save.section.player.coins = 1 Save.section.settings.volume = 1 error({}) end)"),
            "Save.transaction: rolled back");
  EXPECT_EQ(err("Save.transaction(function() Save.section.player.coins = 2 error('bad', 0) end)"),
            "Save.transaction: bad");
  // A nested failure rolls the outer transaction back too.
  EXPECT_NE(err(R"(Save.transaction(function()
      Save.section.settings.volume = 0.1
      Save.transaction(function() error('inner', 0) end)
    end))"),
            "");
  // Coins are back at the 6 of the last good update and volume at 0.5, after three failed
  // transactions in a row.
  EXPECT_EQ(err("assert(Save.section.player.coins == 6 and Save.section.settings.volume == 0.5)"), "");
  EXPECT_EQ(err("Save.transaction(function() Save.section.player.coins = 7 end) assert(Save.section.player.coins == 7)"), "");

  // An error inside the callback is passed on with a prefix, or with a fixed text when it is no
  // string. The suppression must end all the same, which the save below checks.
  EXPECT_EQ(err("Save.with_suppressed(function() error({}) end)"), "Save.with_suppressed: callback errored");
  EXPECT_EQ(err("Save.with_suppressed(function() error('x', 0) end)"), "Save.with_suppressed: x");
  EXPECT_EQ(err("Save.section.player.coins = 8 assert(Save.save())"), "");  // depth back to 0: it wrote
  // Loading again confirms that the 8 reached the file and was not just held in memory.
  EXPECT_EQ(err("assert(Save.load() == 'success' and Save.section.player.coins == 8)"), "");
}

TEST_F(SaveModuleRun, AValueThatCannotBeSavedFailsTheSaveAndKeepsTheFile) {
  // A table that contains itself has no JSON form; a string that is not
  // UTF-8 would only be stored changed (U+FFFD in place of its byte).
  const char* const values[] = {"(function() local t = {} t.me = t return t end)()", "'A\\xffB'"};
  // The table that contains itself goes first: the log check after the loop looks for its reason,
  // and just the first failure is logged.
  for (const char* value : values) {
    SCOPED_TRACE(value);
    // Each round starts from a good save without the bad value, so the file compared below belongs
    // to this round.
    ASSERT_EQ(err("Save.load() Save.section.player.bad = nil assert(Save.force_save())"), "");
    const std::string before = testkit::read_file(save_file());
    // The value is spliced in as Luau source. force_save returns false instead of raising, and the
    // error callback runs once; it is cleared at the end so that it does not carry over into the
    // next round.
    ASSERT_EQ(err(std::string(R"(
      local errors = {}
      Save.on_save_error(function(m) table.insert(errors, m) end)
      Save.section.player.bad = )") + value + R"(
      assert(Save.force_save() == false, 'the save reports its failure')
      assert(#errors == 1, 'the error callback ran once')
      Save.on_save_error(nil)
    )"),
              "");
    EXPECT_EQ(testkit::read_file(save_file()), before) << "the save file is kept";
    // Once the bad value is gone the next save works and changes the file, so a failed save leaves
    // no lasting block.
    ASSERT_EQ(err("Save.section.player.bad = nil assert(Save.force_save())"), "");
    EXPECT_NE(testkit::read_file(save_file()), before);
  }
  // The first failure is logged with its reason (later ones of the same step
  // only reach the callback).
  EXPECT_TRUE(run_->log().contains("contains itself"));
}

TEST_F(SaveModuleRun, CallbacksFireAndAFailingOneIsOnlyLogged) {
  // The save callback raises on purpose, and force_save still returns true. `calls` also fixes the
  // order: the load first, then one call per section, by index from 0.
  ASSERT_EQ(err(R"(
    calls = {}
    Save.on_load_completed(function(result, ms) table.insert(calls, 'load ' .. result) end)
    Save.on_save_completed(function(bytes, ms) error('callback broke', 0) end)
    Save.on_section_serialized(function(i, bytes, ms) table.insert(calls, 'section ' .. i) end)
    Save.load()
    assert(Save.force_save())
    assert(calls[1] == 'load new_user' and calls[2] == 'section 0' and calls[3] == 'section 1')
  )"),
            "");
  EXPECT_TRUE(run_->log().contains("[Save] callback errored: callback broke"));
}

TEST_F(SaveModuleRun, DanglingMasterIdsAreReportedAfterASuccessfulLoad) {
  // The inventory mixes two known ids, one unknown, a number and an empty string. The callback
  // records its findings in a global, so the later chunks can read them.
  ASSERT_EQ(err(R"(
    Save.load()
    Save.section.player.weapon = 'axe'
    Save.section.player.inventory = {'potion', 'sword', 'ghost', 7, ''}
    assert(Save.force_save())
    found = {}
    Save.on_dangling_master_ref(function(s, f, id) table.insert(found, s .. ' ' .. f .. ' ' .. id) end)
  )"),
            "");
  // Without a global Master nothing is reported.
  ASSERT_EQ(err("assert(Save.load() == 'success') assert(#found == 0)"), "");
  // Only Items is defined. The weapon 'axe' therefore has no table to be looked up in, which leads
  // to a log warning and not to a dangling id.
  ASSERT_EQ(err("Master = {Items = {potion = {}, sword = {}}}"), "");
  ASSERT_EQ(err("assert(Save.load() == 'success')"), "");
  // Just ghost is reported: potion and sword exist, and 7 and '' are skipped as no usable ids. The
  // position is 1-based, so the third item is inventory[3].
  ASSERT_EQ(err("assert(#found == 1 and found[1] == 'player inventory[3] ghost', found[1])"), "");
  // A second load with the same gap in Master, so the count below can tell one warning per load
  // from one warning altogether.
  ASSERT_EQ(err("assert(Save.load() == 'success')"), "");
  // The missing Weapons table is warned about once however many loads run.
  EXPECT_EQ(run_->log().count("x-master-ref target table 'Master.Weapons' not found"), 1);
}

// The hooks capture nothing and write here, so the list outlives a single call; the test clears it
// before use.
std::vector<std::string>& noted() {
  static std::vector<std::string> notes;
  return notes;
}

TEST_F(SaveModuleRun, ChangesReachTheStateBindingSeam) {
  // The hooks are set without a lua_State, so they are not tied to this run. The previous ones are
  // kept and put back, or later tests would go on recording here.
  const game::script_save::SaveChangeHooks previous = game::script_save::save_change_hooks();
  game::script_save::SaveChangeHooks hooks;
  hooks.note_section_changed = [](lua_State*, const std::string& s) { noted().push_back("section " + s); };
  hooks.note_field_changed = [](lua_State*, const std::string& s, const std::string& f) {
    noted().push_back("field " + s + "." + f);
  };
  game::script_save::set_save_change_hooks(hooks);
  noted().clear();
  // Save.load on an empty directory adds no note. A named field is reported by its name, while the
  // integer key gets no field note at all.
  ASSERT_EQ(err(R"(
    Save.load()
    local p = Save.section.player
    p.coins = 1
    p[1] = 'x'
    p:mark_dirty()
    p:write({gold = 3})
    p:update(function(o) end)
    Save.transaction(function() end)
  )"),
            "");
  game::script_save::set_save_change_hooks(previous);
  // One section note stands between coins and gold, although both p[1] = 'x' and mark_dirty() ran
  // there. No line writes to settings, so the last note comes from the transaction: even an empty
  // one reports sections it did not change.
  EXPECT_EQ(noted(), (std::vector<std::string>{"field player.coins", "section player", "field player.gold",
                                               "section player", "section player", "section player",
                                               "section settings"}));
}

}  // namespace
}  // namespace savescript_test
