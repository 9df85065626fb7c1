// Save watchers and UI.state on a running game: what a burst of writes
// delivers, which save operations notify, the field-path rules, the UI.state
// tree and its prefix matching, reset, changes made during a dispatch, the
// one handle counter, failing watchers and watchers that leave with their
// node.
#include <string>
#include <vector>

#include "save_script_harness.h"
#include "script/save/state_binding.h"

namespace savescript_test {
namespace {

using game::script_save::StateBinding;

// A dot closes the segment before it, and what follows the last dot counts just when it is not
// empty. So 'a..b' gives a, '' and b, while 'a.' gives a alone, '.' gives one empty segment and ''
// gives none.
TEST(StateBindingPaths, SplitDottedPathKeepsEmptySegmentsButNoTrailingOne) {
  struct Case {
    const char* path;
    std::vector<std::string> segments;
  };
  const Case cases[] = {
      {"a.b", {"a", "b"}}, {"a..b", {"a", "", "b"}}, {"a.", {"a"}}, {".a", {"", "a"}},
      {".", {""}},         {"", {}},                 {"hud", {"hud"}},
  };
  for (const Case& c : cases) EXPECT_EQ(game::script_save::split_dotted_path(c.path), c.segments) << c.path;
}

// Lua watchers record themselves through the global note(), and the C++ side reads the records
// back as one string. A test therefore checks which watchers ran, their order and their arguments
// in a single comparison.
class StateBindingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<GameRun>(source_fixture("state_binding_game"), saves_.path().string());
    // The harness has already sandboxed the VM, which makes the globals table read-only. Without
    // this the next chunk could not define calls and note, nor could the tests keep handles in
    // globals.
    game::luau::lua_setreadonly(run_->L(), LUA_GLOBALSINDEX, 0);
    // note() counts its arguments with select('#') and passes each through tostring, so a nil is
    // kept as text: note('x', nil) records 'x nil'. The expected strings below rely on that.
    ASSERT_EQ(err("calls = {} function note(...) local t = {} for i = 1, select('#', ...) do "
                  "t[i] = tostring((select(i, ...))) end table.insert(calls, table.concat(t, ' ')) end "
                  "Save.load()"),
              "");
  }
  void TearDown() override { run_.reset(); }

  // Runs a chunk in protected mode and returns the error text, or an empty string on success, so
  // one comparison covers both outcomes and a raise does not leave the test.
  std::string err(const std::string& source) {
    lua_State* L = run_->L();
    const std::string blob = game::luau::luau_compile(source);
    if (game::luau::luau_load(L, "=t", blob.data(), blob.size(), 0) != 0) return "compile failed";
    if (game::luau::lua_pcall(L, 0, 0, 0) == 0) return "";
    // An error value without a string form, such as a table, makes lua_tostring return null, hence
    // the '?'. The text is copied before the pop because the pointer belongs to the value on the
    // Lua stack.
    std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return e;
  }
  // One frame's dispatch; returns the calls it made, joined by '|'.
  std::string dispatch() {
    // Writes just leave changes pending; this call delivers them, standing in for the frame step
    // of the application.
    StateBinding::dispatch_changes(run_->L());
    return take_calls();
  }
  // Joins and empties the list in one chunk, so each call returns what was noted since the
  // previous one. The text crosses to C++ through the global result.
  std::string take_calls() {
    lua_State* L = run_->L();
    EXPECT_EQ(err("result = table.concat(calls, '|') calls = {}"), "");
    lua_getfield(L, LUA_GLOBALSINDEX, "result");
    std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return out;
  }
  int count_log(const std::string& text) { return run_->log().count(text); }

  // Declared before run_ so that it is destroyed after it: the save directory must still exist
  // while the run shuts down.
  testkit::TempDir saves_;
  std::unique_ptr<GameRun> run_;
};

// Three writes leave one pending entry for the field, and the watcher gets the value the field
// holds at dispatch: 1, 2, 3 gives 'coins 3'. The second dispatch is empty because the first
// consumed the entry.
TEST_F(StateBindingRun, ABurstOfFieldWritesGivesOneCallWithTheLastValue) {
  ASSERT_EQ(err(R"(
    Save.on_field_changed('player.coins', function(v) note('coins', v) end)
    local p = Save.section.player
    p.coins = 1 p.coins = 2 p.coins = 3
    note('code done')
  )"),
            "");
  EXPECT_EQ(take_calls(), "code done");  // nothing during the writes
  EXPECT_EQ(dispatch(), "coins 3");
  EXPECT_EQ(dispatch(), "");
  // 10,000 writes in one frame still cost one call.
  ASSERT_EQ(err("for i = 1, 10000 do Save.section.player.coins = i end"), "");
  EXPECT_EQ(dispatch(), "coins 10000");
}

// A section watcher gets the section name and a sorted list of the changed string keys, or nil
// when the operation names no field: writing b and a arrives as 'a,b', and a nil list shows up as
// 'player nil'.
TEST_F(StateBindingRun, WhichSaveOperationsReachTheSectionWatchers) {
  ASSERT_EQ(err(R"(
    Save.on_section_changed('player', function(s, fields) note(s, fields and table.concat(fields, ',')) end)
    Save.on_section_changed('settings', function(s, fields) note(s, fields and table.concat(fields, ',')) end)
  )"),
            "");
  struct Case {
    const char* source;
    const char* calls;
  };
  // The cases run in order on one game with the same two watchers. An update that assigns nothing
  // and a write to a numeric key still announce the section, without a field list. An empty
  // transaction announces both watched sections, whereas marking dirty announces nothing.
  const Case cases[] = {
      {"Save.section.player:write({b = 1, a = 2})", "player a,b"},
      {"Save.section.player:update(function(o) end)", "player nil"},
      {"Save.section.player:update(function(o) o.gold = 4 end)", "player gold"},
      {"Save.section.player:mark_dirty()", ""},
      {"Save.mark_all_dirty()", ""},
      {"Save.transaction(function() end)", "player nil|settings nil"},
      {"Save.section.player[1] = 'x'", "player nil"},
      {"Save.section.player:write({[2] = 'y', c = 3})", "player c"},  // only string keys are fields
      {"Save.section.settings.volume = 1 Save.section.settings.volume = 2", "settings volume"},
      {"Save.force_save() Save.load()", ""},  // loaded values are never announced
  };
  for (const Case& c : cases) {
    // The dispatch after each case also drains its pending changes, so one case cannot add calls
    // to the next.
    ASSERT_EQ(err(c.source), "") << c.source;
    EXPECT_EQ(dispatch(), c.calls) << c.source;
  }
}

// What follows the first dot is the field name, further dots included: 'player.stats.hp' watches
// the field 'stats.hp' of player, not a nested table.
TEST_F(StateBindingRun, FieldPathsSplitAtTheirFirstDot) {
  // The whole text is compared, so these messages must come without a script position in front.
  EXPECT_EQ(err("Save.on_field_changed('player', function() end)"),
            "Save.on_field_changed: path must be 'section.field' (got 'player')");
  EXPECT_EQ(err("Save.on_field_changed('', function() end)"),
            "Save.on_field_changed: path must be 'section.field' (got '')");
  EXPECT_NE(err("Save.on_field_changed('player.coins', 5)"), "");
  // '.x' is accepted because it does contain a dot: its section is the empty name and its field is
  // x. It stays silent in the first dispatch, as nothing has changed there yet.
  ASSERT_EQ(err(R"(
    Save.on_field_changed('player.stats.hp', function(v) note('hp', v) end)
    Save.on_field_changed('.x', function(v) note('x', v) end)
    Save.on_field_changed('player.update', function(v) note('update', type(v)) end)
    Save.section.player['stats.hp'] = 7
    Save.section.player.update = 5
  )"),
            "");
  // A field named like a method reads as the method, through the section object.
  EXPECT_EQ(dispatch(), "hp 7|update function");
  // The section with the empty name: the engine may still note it.
  StateBinding::note_field_changed(run_->L(), "", "x");
  // There is no value to read for that section, yet the watcher is still called, with nil.
  EXPECT_EQ(dispatch(), "x nil");
}

TEST_F(StateBindingRun, UiStateSetBuildsTablesAndGetWalksThem) {
  // Setting a deep path creates the tables on the way and replaces a plain value that stands
  // there: x is 5, then setting x.y turns x into a table. Reading past a plain value or a missing
  // key gives nil instead of raising. A table is stored as the same object, and clearing a leaf
  // leaves its parents in place.
  ASSERT_EQ(err(R"(
    UI.state.set('a.b.c', 1)
    assert(type(UI.state.get('a')) == 'table' and type(UI.state.get('a.b')) == 'table')
    assert(UI.state.get('a.b.c') == 1)
    UI.state.set('x', 5)
    UI.state.set('x.y', 1)
    assert(type(UI.state.get('x')) == 'table' and UI.state.get('x.y') == 1)
    assert(UI.state.get('').a == UI.state.get('a'))
    assert(UI.state.get('x.y.z') == nil)
    assert(UI.state.get('nope.deeper') == nil)
    local t = {}
    UI.state.set('t', t)
    assert(UI.state.get('t') == t)
    UI.state.set('a.b.c', nil)
    assert(UI.state.get('a.b.c') == nil and type(UI.state.get('a.b')) == 'table')
  )"),
            "");
  // The empty path can be read, as the root of the tree, but not set.
  EXPECT_EQ(err("UI.state.set('', 1)"), "UI.state.set: empty path");
  EXPECT_NE(err("UI.state.set(nil, 1)"), "");
}

// A prefix ends at a dot boundary, so 'a' matches a and a.b but neither ab nor a-x. The empty
// prefix matches each path.
TEST_F(StateBindingRun, PrefixesMatchThemselvesAndTheirDottedChildren) {
  // Delivery goes watcher by watcher in registration order, and each watcher walks through its
  // matching paths. The two writes to a.b give one call per matching watcher, with the value 5.
  ASSERT_EQ(err(R"(
    UI.state.watch('a', function(p, v) note('a:', p, v) end)
    UI.state.watch('a.b', function(p, v) note('a.b:', p, v) end)
    UI.state.watch('', function(p) note('all:', p) end)
    UI.state.set('b', 1)
    UI.state.set('ab', 2)
    UI.state.set('a-x', 3)
    UI.state.set('a.b', 4)
    UI.state.set('a.b', 5)
  )"),
            "");
  // Each distinct path once, in bytewise order ('-' < '.' < 'b').
  EXPECT_EQ(dispatch(), "a: a.b 5|a.b: a.b 5|all: a-x|all: a.b|all: ab|all: b");
  // The watcher on a.b hears nothing when only a is set.
  ASSERT_EQ(err("UI.state.set('a', 9)"), "");
  EXPECT_EQ(dispatch(), "a: a 9|all: a");
}

TEST_F(StateBindingRun, ResetForgetsTheTreeAndSilencesThatFramesChanges) {
  ASSERT_EQ(err(R"(
    UI.state.watch('p', function(p, v) note(p, v) end)
    UI.state.set('p', 1)
    UI.state.reset()
    assert(UI.state.get('p') == nil)
  )"),
            "");
  // Reset drops the pending path along with the value. Had the path stayed, the watcher would have
  // been called here with nil.
  EXPECT_EQ(dispatch(), "");
  ASSERT_EQ(err("UI.state.set('p', 2)"), "");
  EXPECT_EQ(dispatch(), "p 2");  // the watcher stayed
}

TEST_F(StateBindingRun, ChangesDuringADispatchWaitForTheNextOne) {
  // The first dispatch works on k, s.a and s.b. Handling k removes second before its turn, adds a
  // late watcher and writes k.again, and both additions are held back. The s watcher handles s.a,
  // removes itself and so misses s.b. The globals second and own are looked up when the callbacks
  // run, so they may be assigned after the closures are made.
  ASSERT_EQ(err(R"(
    first = UI.state.watch('k', function(p, v)
      note('first', p)
      UI.state.unwatch(second)
      UI.state.watch('k', function(p) note('late', p) end)
      UI.state.set('k.again', 1)
    end)
    second = UI.state.watch('k', function(p) note('second', p) end)
    own = UI.state.watch('s', function(p)
      note('self', p)
      UI.state.unwatch(own)
    end)
    UI.state.set('k', 1)
    UI.state.set('s.a', 1)
    UI.state.set('s.b', 1)
  )"),
            "");
  // second was removed by first; the watcher first adds waits a frame; the
  // 's' watcher removes itself after its first path.
  EXPECT_EQ(dispatch(), "first k|self s.a");
  // k.again, written during the previous dispatch, arrives now and reaches the late watcher added
  // then. The first watcher also unwatches second again, which does nothing for a handle already
  // removed.
  EXPECT_EQ(dispatch(), "first k.again|late k.again");
  // Every frame first adds another 'late' watcher and writes again.
  EXPECT_EQ(dispatch(), "first k.again|late k.again|late k.again");
}

// A handle is unique across section, field and UI watchers, and each removal function ignores
// handles of another kind as well as unknown ones. The mismatched calls here leave the three
// watchers registered.
TEST_F(StateBindingRun, OneHandleCounterServesTheThreeKinds) {
  ASSERT_EQ(err(R"(
    local h1 = Save.on_section_changed('player', function(s) note('section', s) end)
    local h2 = Save.on_field_changed('player.coins', function(v) note('field', v) end)
    local h3 = UI.state.watch('q', function(p) note('ui', p) end)
    assert(h1 == 1 and h2 == 2 and h3 == 3, h1 .. h2 .. h3)
    UI.state.unwatch(h1)
    UI.state.unwatch(h2)
    Save.off_field_changed(h1)
    Save.off_section_changed(h3)
    Save.off_section_changed(99)
    handles = {h1, h2, h3}
    Save.section.player.coins = 1
    UI.state.set('q', 1)
  )"),
            "");
  // One dispatch serves section watchers, then field watchers, then UI.state watchers.
  EXPECT_EQ(dispatch(), "section player|field 1|ui q");
  // Freed handles are not reused: with 1, 2 and 3 removed, the next one is 4. The new q watcher
  // has an empty body, so its call leaves no note.
  ASSERT_EQ(err(R"(
    Save.off_section_changed(handles[1]) Save.off_field_changed(handles[2]) UI.state.unwatch(handles[3])
    assert(UI.state.watch('q', function() end) == 4)
    Save.section.player.coins = 2
    UI.state.set('q', 2)
  )"),
            "");
  EXPECT_EQ(dispatch(), "");
  EXPECT_NE(err("UI.state.unwatch('x')"), "");
}

TEST_F(StateBindingRun, AFailingWatcherIsReportedAndTheNextOneRuns) {
  // Level 0 keeps the script position out of 'boom', so the log text can be matched exactly. The
  // table error has no text and is logged with a fixed phrase.
  ASSERT_EQ(err(R"(
    UI.state.watch('e', function() error('boom', 0) end)
    UI.state.watch('e', function() error({}) end)
    UI.state.watch('e', function(p) note('after', p) end)
    UI.state.set('e', 1)
  )"),
            "");
  EXPECT_EQ(dispatch(), "after e");
  EXPECT_EQ(count_log("[StateBinding] callback errored: boom"), 1);
  EXPECT_EQ(count_log("[StateBinding] callback errored: (non-string error)"), 1);
  // They stay registered.
  ASSERT_EQ(err("UI.state.set('e', 2)"), "");
  EXPECT_EQ(dispatch(), "after e");
  // The log was not cleared, so the count covers both dispatches: one failure in each.
  EXPECT_EQ(count_log("[StateBinding] callback errored: boom"), 2);
}

TEST_F(StateBindingRun, AFailingReadOnTheWayIsReportedInsteadOfEscapingTheFrame) {
  // Once m.x is nil the key is absent, so reading it for a callback runs the raising __index. The
  // read fails before the call, which is why neither watcher notes m.x.
  ASSERT_EQ(err(R"(
    UI.state.set('m.x', 1)
    setmetatable(UI.state.get('m'), {__index = function() error('no such key', 0) end})
    UI.state.set('m.x', nil)
    UI.state.set('ok', 1)
    UI.state.watch('m', function(p, v) note('never', p) end)
    UI.state.watch('', function(p) note('all', p) end)
  )"),
            "");
  // Both watchers fail on m.x; the dispatch goes on to ok.
  EXPECT_EQ(dispatch(), "all ok");
  // Each matching watcher reads the value for itself, so one broken path is reported once per
  // watcher.
  EXPECT_EQ(count_log("[StateBinding] callback errored: no such key"), 2);
}

TEST_F(StateBindingRun, AWatcherCapturingANodesSelfLeavesWithTheNode) {
  ASSERT_EQ(err("UI.state.watch('hud', function(p) note('free', p) end)"), "");  // owns nothing
  run_->run_script("scripts/listener.luau");
  ASSERT_EQ(err("UI.state.set('hud.score', 1)"), "");
  // Drops what was logged up to here, so printed() below holds just the output of the dispatch.
  run_->log().clear();
  EXPECT_EQ(dispatch(), "free hud.score");
  // (Node members are not bound in this harness: self.name reads nil.)
  ASSERT_EQ(run_->printed().size(), 1u);
  // print separates its arguments with tabs. Matching the text on both sides of the name leaves
  // out the part that depends on node bindings.
  EXPECT_NE(run_->printed()[0].find("sb: listener heard\t"), std::string::npos);
  EXPECT_NE(run_->printed()[0].find("\thud.score\t1"), std::string::npos);
  game::Node* node = run_->tree().root()->get_node("Game");
  ASSERT_NE(node, nullptr);
  // The node is queued here and leaves the tree in the update that follows, which the next check
  // confirms.
  run_->tree().queue_free(node);
  run_->tree().update(0.016f);
  ASSERT_EQ(run_->tree().root()->get_node("Game"), nullptr);
  ASSERT_EQ(err("UI.state.set('hud.score', 2)"), "");
  run_->log().clear();
  EXPECT_EQ(dispatch(), "free hud.score");
  EXPECT_TRUE(run_->printed().empty());
  // A watcher that was still registered but failing would also print nothing, so the log is
  // checked for errors too.
  EXPECT_EQ(count_log("callback errored"), 0);
}

// The Save functions are registered on a plain VM that has no binding. Adding a watcher must
// raise, as there is nowhere to keep it, while removing one passes silently.
TEST(StateBindingBare, SaveWatchersWithoutABindingRaiseOrDoNothing) {
  testkit::LogCapture log;
  game::ScriptVM vm;
  ASSERT_TRUE(vm.initialize());
  lua_State* L = vm.state();
  lua_createtable(L, 0, 0);
  // The table is on top of the stack, and registration must leave it there for the lua_setfield
  // below.
  game::script_save::register_state_binding_hooks(L, -1);
  lua_setfield(L, LUA_GLOBALSINDEX, "S");
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"S.on_section_changed('a', function() end)", "Save.on_section_changed: state binding not initialised"},
      {"S.on_field_changed('a.b', function() end)", "Save.on_field_changed: state binding not initialised"},
      {"S.off_section_changed(1) S.off_field_changed(1)", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(vm.compile_and_load(L, "t", c.source), 0);
    const int status = game::luau::lua_pcall(L, 0, 0, 0);
    const std::string e = status == 0 ? "" : lua_tostring(L, -1);
    // A successful call asked for no results and leaves nothing to pop; a failed one leaves its
    // error value.
    if (status != 0) lua_pop(L, 1);
    EXPECT_EQ(e, c.error) << c.source;
  }
  StateBinding::dispatch_changes(L);  // no binding: nothing to do
  EXPECT_EQ(StateBinding::find(L), nullptr);
}

}  // namespace
}  // namespace savescript_test
