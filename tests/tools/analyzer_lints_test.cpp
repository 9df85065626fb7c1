/*
 * Feeds type-checker diagnostics, as JSON objects, to the analyzer lints and checks what comes
 * back in the same object: an added `member`, an added `fix`, or a reworded `message`. The main
 * test is a table of rows, and its scripts go to disk because the lints look up the source text at
 * `line` and `col`. The other tests cover the module-table hint, the two project maps a lint
 * context carries, and the cache of source lines. The fixture classes must be in the shared
 * binding registry before the rows run.
 */
#include "tools/analyzer_lints.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/vocab/vocab_hint.h"
#include "script/api/node_classes.h"
#include "script/bind/typed_bind_registry.h"
#include "script/host/error_hint.h"
#include "script/host/type_check_hint.h"
#include "testkit/temp_dir.h"

namespace {

using nlohmann::json;
using Text = std::optional<std::string>;

// The engine's node classes plus a few classes of our own: a signals class
// the engine does not declare yet and a small family whose member names no
// engine class uses.
void install_registry_fixture() {
  // The registry is one instance for the whole process, so running a test again in that process
  // must not record the same classes and members twice.
  static bool done = false;
  if (done) return;
  done = true;
  game::register_node_classes();
  game::TypedBindRegistry& reg = game::TypedBindRegistry::instance();
  game::ClassMemberSignature sig;
  // The signal rows complain about Area3D, not Area3DSignals: their fix depends on finding the key
  // in the class named after the receiver plus `Signals`.
  sig.name = "body_entered";
  sig.type = "EngineSignal";
  reg.record_class_member("Area3DSignals", "", std::move(sig));
  // LintFixtureKinematic gets no member of its own below. It has `lint_fixture_velocity` through
  // LintFixtureBody alone, so a fix that names it shows that inherited members count.
  reg.record_class("LintFixtureBody", "Node3D", true);
  reg.record_class("LintFixtureKinematic", "LintFixtureBody", true);
  reg.record_class("LintFixtureOther", "Node", true);
  for (const char* cls : {"LintFixtureBody", "LintFixtureOther"}) {
    game::ClassMemberSignature m;
    m.name = "lint_fixture_velocity";
    m.type = "vector";
    reg.record_class_member(cls, cls == std::string("LintFixtureBody") ? "Node3D" : "Node", std::move(m));
  }
}

// One diagnostic and the outcome expected of it. A `member` or `fix` left empty means the lint
// must not add that key, which is a different result from adding an empty string.
struct Row {
  const char* name;
  std::string message;
  std::string source;   // line 1 of the script file
  json line = 1;        // null: no "line" key
  // A read-only property or an unknown global is still answered without a column, since the
  // message holds the name. Lints that need the receiver from the source stay silent.
  json col = 1;         // null: no "col" key
  bool node_layer = false;  // the script is the node-layer class "Player"
  Text member;
  Text fix;
  Text new_message;  // none: the message stays
};

// The escapes are UTF-8 for a dash and a pair of corner brackets. A hex escape swallows any hex
// digits that follow it, so text placed right after one must not begin with 0-9 or a-f.
std::string signal_fix(const std::string& key, const std::string& type) {
  return "'" + key + "' is a signal of " + type +
         ": a node's signals live under `.signals` \xE2\x80\x94 `<node>.signals." + key +
         ":connect(self.on.<method>)` (Godot's `" + key + ".connect`; docs/scripting.md\xE3\x80\x8Csignal\xE3\x80\x8D)";
}

std::string layer_base() {
  return "`self` in a `--@layer nodes` script is the script class 'Player' (its own fields and methods), not the "
         "node it is bound to";
}

// The asserts before the table guard its premises: if the vocabulary changes, they fail first and
// point at the cause instead of at a puzzling row.
TEST(AnalyzerLints, EdgeCasesInTheGatesOrder) {
  install_registry_fixture();
  // Sanity of the vocabulary rows the rows below lean on.
  ASSERT_EQ(game::vocab_hint_for_member({"Area3D", "PhysicsCollisionObject3D", "Node3D", "Node"}, "metalness"), "");
  ASSERT_NE(game::vocab_hint("material", "metalness"), "");
  // A miss under `material` and a hit under `node3d` prove that the `light_energy` row got past
  // the first context to the second.
  ASSERT_EQ(game::vocab_hint("material", "light_energy"), "");
  ASSERT_NE(game::vocab_hint("node3d", "light_energy"), "");
  // The joined string is empty only if both contexts miss, so the `crossFadeTo` row can take its
  // hint from `animation` alone.
  ASSERT_EQ(game::vocab_hint("material", "crossFadeTo") + game::vocab_hint("node3d", "crossFadeTo"), "");
  ASSERT_NE(game::vocab_hint("animation", "crossFadeTo"), "");
  // The row for this key names TwoBoneIK3D, yet expects the hint of SkeletonModifier3D, so the
  // lookup has to climb the class chain.
  ASSERT_NE(game::vocab_hint_for_member({"SkeletonModifier3D"}, "Enabled"), "");
  ASSERT_EQ(game::vocab_hint_for_member(std::span<const std::string>(), "Enabled"), "");

  // The receiver `body` in this text comes from the script. Column 6 of `  if body:is_on_floor()
  // then` is the `b`, after two spaces, `if` and one more space.
  const std::string is_on_floor_fix =
      "`is_on_floor` is a property (boolean) in Tavric, not a method: read `body.is_on_floor` without `()` "
      "(Godot's is_on_floor() / get_velocity() are properties here; a writable one is set with `=`)";
  // This is the answer for an `Engine` key without a vocabulary hint; `get_tree` has one and uses
  // it instead. Lower-case receivers such as `cfg` get a reworded message but no fix.
  const std::string no_member_fix =
      "'Engine' has no member 'spd' (a typo, or another engine's name): its members are declared in "
      "schemas/luau/engine_defs.d.luau or the project's generated/luau/*.d.luau (`declare Engine`)";
  const std::string task_hint = game::lookup_luau_global_hint("task");
  ASSERT_NE(task_hint, "");

  // Near-identical rows show what a lint depends on. In `  self.lint_fixture_velocity = v`, column
  // 3 is the `s` of `self` and gives a fix, while column 1 is a space and gives nothing. In `local
  // s = cfg.spd`, column 11 is the `c`, so the type text in the message becomes `cfg`; a dotted
  // receiver is taken whole, as `Game.cfg`.
  std::vector<Row> rows = {
      {"is_on_floor called on body", "Cannot call a value of type boolean", "  if body:is_on_floor() then", 1, 6,
       false, "is_on_floor", is_on_floor_fix, {}},
      {"cannot-call with nothing called", "Cannot call a value of type boolean", "  local x = y", 1, 3, false, {}, {},
       {}},
      {"Area3DSignals route", "Key 'body_entered' not found in external type 'Area3D'",
       "  area.body_entered:connect(self.on.hit)", 1, 3, false, "body_entered", signal_fix("body_entered", "Area3D"),
       {}},
      {"Area3DSignals route in a node-layer script", "Key 'body_entered' not found in external type 'Area3D'",
       "  area.body_entered:connect(self.on.hit)", 1, 3, true, "body_entered",
       signal_fix("body_entered", "Area3D"), {}},
      {"vocabulary through the class chain", "Key 'Enabled' not found in external type 'TwoBoneIK3D'",
       "  ik.Enabled = false", 1, 3, false, "Enabled",
       game::vocab_hint_for_member({"SkeletonModifier3D"}, "Enabled"), {}},
      {"vocabulary context material", "Key 'metalness' not found in external type 'Area3D'", "  a.metalness = 1", 1,
       3, false, "metalness", game::vocab_hint("material", "metalness"), {}},
      {"vocabulary context node3d", "Key 'light_energy' not found in external type 'Area3D'",
       "  a.light_energy = 1", 1, 3, false, "light_energy", game::vocab_hint("node3d", "light_energy"), {}},
      {"vocabulary context animation", "Key 'crossFadeTo' not found in external type 'Area3D'",
       "  a:crossFadeTo()", 1, 3, false, "crossFadeTo", game::vocab_hint("animation", "crossFadeTo"), {}},
      {"external key of a class the registry lacks", "Key 'metalness' not found in external type 'NoSuchClass'",
       "  a.metalness = 1", 1, 3, false, {}, {}, {}},
      {"self field of a node-layer script", "Key 'lint_fixture_velocity' not found in external type 'Player'",
       "  self.lint_fixture_velocity = v", 1, 3, true, "lint_fixture_velocity",
       layer_base() +
           ": 'lint_fixture_velocity' is a LintFixtureKinematic / LintFixtureBody / LintFixtureOther member "
           "\xE2\x80\x94 reach it through a typed local, `local body: LintFixtureKinematic = self :: any` (the "
           "`body_of(self)` helper of help/3d.md), then `body.lint_fixture_velocity`",
       {}},
      {"self in a node-layer script, not at the column", "Key 'lint_fixture_velocity' not found in external type 'Player'",
       "  self.lint_fixture_velocity = v", 1, 1, true, {}, {}, {}},
      {"self method nobody declares", "Key 'jmp' not found in external type 'Player'", "self:jmp()", 1, 1, true,
       "jmp",
       layer_base() + ": 'jmp' is neither a method of 'Player' nor an engine node method \xE2\x80\x94 a typo, or a "
                      "method this script has not defined (`function Player.jmp(self: Player, ...)`)",
       {}},
      {"Engine table key with a hint", "Key 'get_tree' not found in table 'typeof(Engine)'",
       "local t = Engine.get_tree()", 1, 11, false, "get_tree", game::vocab_hint_for_member({"Engine"}, "get_tree"),
       "Key 'get_tree' not found in table 'Engine'"},
      {"Engine table key without a hint", "Key 'spd' not found in table 'typeof(Engine)'", "local s = Engine.spd", 1,
       11, false, "spd", no_member_fix, "Key 'spd' not found in table 'Engine'"},
      {"lower-case receiver", "Key 'spd' not found in table '{ speed: number }'", "local s = cfg.spd", 1, 11, false,
       "spd", {}, "Key 'spd' not found in table 'cfg'"},
      {"dotted receiver", "Key 'spd' not found in table '{ speed: number }'", "local s = Game.cfg.spd", 1, 11, false,
       "spd", {}, "Key 'spd' not found in table 'Game.cfg'"},
      {"table key the column does not show", "Key 'spd' not found in table 'X'", "local s = cfg.spd", 1, 1, false,
       {}, {}, {}},
      {"unknown global with a hint", "Unknown global 'task'; consider assigning to it first", "task.wait(1)", 1, 1,
       false, "task", task_hint, {}},
      {"unknown global without a hint, type route not tried", "Unknown global 'Vec3'", "local v = Vec3", 1, 11, false,
       {}, {}, {}},
      {"unknown type", "Unknown type 'Vec3'", "local v: Vec3", 1, 10, false, "Vec3",
       game::vocab_hint("luau_type", "Vec3"), {}},
      {"no col: the cannot-call lint needs the line", "Cannot call a value of type boolean",
       "  if body:is_on_floor() then", 1, nullptr, false, {}, {}, {}},
      {"no col: read-only property", "Property 'global_position' of 'Node2D' is read-only", "", 1, nullptr, false,
       "global_position",
       "'global_position' of Node2D is read only (the engine computes or owns it; the write is an error at run "
       "time, every frame it runs): write `position` (relative to the parent = the world position when the parent "
       "sits at the origin)",
       {}},
      {"no col: unknown global", "Unknown global 'task'", "", 1, nullptr, false, "task", task_hint, {}},
      {"no col: table key", "Key 'spd' not found in table 'X'", "local s = Engine.spd", 1, nullptr, false, {}, {}, {}},
      {"no col: external key", "Key 'metalness' not found in external type 'Area3D'", "", 1, nullptr, false, {}, {},
       {}},
      {"line past the end", "Cannot call a value of type boolean", "  if body:is_on_floor() then", 7, 6, false, {},
       {}, {}},
      {"line past the end, table key", "Key 'spd' not found in table 'X'", "local s = Engine.spd", 3, 11, false, {},
       {}, {}},
      {"unrecognised message", "Type 'number' could not be converted into 'string'", "local s: string = 1", 1, 1,
       false, {}, {}, {}},
  };

  testkit::TempDir dir;
  game::AnalyzerLintContext ctx;
  ctx.project_root = dir.path().string();
  // Map keys are relative to the project root while a diagnostic's `file` is absolute, so a
  // node-layer row must sit at exactly this path under its own root to be recognised.
  ctx.layer_classes["scripts/player.luau"] = "Player";
  // Order matters here. Sprite3D lacks `lint_fixture_velocity`, so the expected fix types its
  // local as LintFixtureKinematic, the next entry, although LintFixtureOther has the member too.
  ctx.node_types["scripts/player.luau"] = {"Sprite3D", "LintFixtureKinematic", "LintFixtureOther"};
  int n = 0;
  for (const Row& row : rows) {
    const std::string rel = row.node_layer ? "scripts/player.luau" : "scripts/s" + std::to_string(n++) + ".luau";
    // Each row has its own file, except the node-layer ones: a kept file
    // would answer with the first row's text.
    testkit::TempDir own;
    const std::string file = row.node_layer ? own.write(rel, row.source + "\nreturn nil\n").string()
                                            : dir.write(rel, row.source + "\nreturn nil\n").string();
    game::AnalyzerLintContext row_ctx;
    row_ctx.project_root = row.node_layer ? own.path().string() : ctx.project_root;
    row_ctx.layer_classes = ctx.layer_classes;
    row_ctx.node_types = ctx.node_types;
    json d = {{"code", "type.check"}, {"kind", "TypeError"}, {"file", file}, {"message", row.message},
              {"severity", "error"}};
    if (!row.line.is_null()) d["line"] = row.line;
    if (!row.col.is_null()) d["col"] = row.col;
    // The lint edits `d` in place, so this copy is the reference for the untouched keys and for
    // the final size.
    const json before = d;
    game::lint_analyzer_diagnostic(d, row_ctx);
    SCOPED_TRACE(row.name);
    EXPECT_EQ(d.value("member", std::string("<none>")), row.member.value_or("<none>"));
    EXPECT_EQ(d.value("fix", std::string("<none>")), row.fix.value_or("<none>"));
    EXPECT_EQ(d["message"], row.new_message.value_or(row.message));
    for (const char* key : {"code", "kind", "file", "severity", "line", "col"}) EXPECT_EQ(d.value(key, json()), before.value(key, json())) << key;
    // Catches stray keys. A row with line and column starts with 7 keys, so adding both `member`
    // and `fix` must give exactly 9.
    size_t extra = 0;
    for (const char* key : {"member", "fix"}) extra += d.contains(key) ? 1 : 0;
    EXPECT_EQ(d.size(), before.size() + extra);
  }
}

// The same message is judged from two files: in the module's own script the hint takes its inside
// form, in a script elsewhere its required form, chosen by the last argument of
// hint_module_table_self.
TEST(AnalyzerLints, ModuleTableSelfNamesTheModuleInsideOrRequired) {
  testkit::TempDir dir;
  const std::string root = dir.path().string();
  const std::string module = dir.write("scripts/nodes/player.luau", "return nil\n").string();
  const std::string other = dir.write("scripts/hud.luau", "return nil\n").string();
  const std::string msg = "Expected this to be 'Player' from '@tavric', but got 'Player' from '" + module + "'";
  json inside = {{"file", module}, {"message", msg}, {"line", 3}, {"col", 5}};
  game::lint_module_table_self(inside, root);
  EXPECT_EQ(inside.value("fix", ""), game::hint_module_table_self({"Player", module, true},
                                                                  "scripts/nodes/player.luau", true));
  EXPECT_FALSE(inside.contains("member"));
  // No `line` or `col` here: this lint works from the message and the file path.
  json required = {{"file", other}, {"message", msg}};
  game::lint_module_table_self(required, root);
  EXPECT_EQ(required.value("fix", ""), game::hint_module_table_self({"Player", module, true},
                                                                    "scripts/nodes/player.luau", false));
  // A module outside the project keeps the path the message gave.
  const std::string outside = "/elsewhere/lib/player";
  json far = {{"file", other},
              {"message", "Expected this to be 'Player' from '@tavric', but got 'Player' from '" + outside + "'"}};
  game::lint_module_table_self(far, root);
  EXPECT_NE(far.value("fix", "").find("end " + outside + " with"), std::string::npos);
  // Through the gate's entry point it is the last resort: an earlier fix stays.
  json no_match = {{"file", other}, {"message", "Expected this to be 'Player' from '@tavric'"}};
  game::AnalyzerLintContext ctx;
  ctx.project_root = root;
  // This message lacks the `but got ... from` half, so there is no module path to build a fix
  // from.
  game::lint_analyzer_diagnostic(no_match, ctx);
  EXPECT_FALSE(no_match.contains("fix"));
}

TEST(AnalyzerLints, LayerAndNodeTypeMaps) {
  testkit::TempDir dir;
  // One entry survives. The `domain` script is not in the node layer, the class `3` is not a
  // string, and the bare `7` is not an object. The path listed twice keeps its later class,
  // `Hero`.
  const std::string spec = dir.write("generated/script_spec.json", R"({"scripts": [
      {"path": "scripts/player.luau", "layer": "nodes", "class": "Player"},
      {"path": "scripts/util.luau", "layer": "domain", "class": "Util"},
      {"path": "scripts/enemy.luau", "layer": "nodes", "class": 3},
      {"path": "scripts/player.luau", "layer": "nodes", "class": "Hero"},
      7]})").string();
  EXPECT_EQ(game::check_layers(spec), (game::NodeLayerClasses{{"scripts/player.luau", "Hero"}}));
  // A spec that does not parse and one that does not exist both give an empty map, not an error.
  EXPECT_TRUE(game::check_layers(dir.write("bad.json", "{").string()).empty());
  EXPECT_TRUE(game::check_layers((dir.path() / "none.json").string()).empty());

  dir.write("scenes/main.json", R"({"nodes": [
      {"type": "CharacterBody3D", "script": "scripts/player.luau", "children": [
          {"type": "Area3D", "script": "scripts/hit.luau"},
          {"type": "CharacterBody3D", "script": "scripts/player.luau"}]},
      {"type": "Node3D", "script": "scripts/player.luau"}]})");
  dir.write("prefabs/p.json", R"([{"type": "Sprite3D", "script": "scripts/player.luau"}])");
  // Lies outside the scene and prefab folders, so its type must not show up in the result.
  dir.write("generated/skip.json", R"({"type": "Ignored", "script": "scripts/player.luau"})");
  dir.write("scenes/broken.json", "{ nope");
  // Nested deeper than any project file may be: skipped as a file that does not parse, never walked.
  dir.write("scenes/deep.json", R"({"nodes": [{"type": "Deep", "script": "scripts/player.luau", "children": )" +
                                    std::string(300, '[') + std::string(300, ']') + "}]}");
  // At this depth a recursive walk could exhaust the stack, so reaching the checks below is itself
  // part of the test.
  dir.write("scenes/deeper.json", std::string(100000, '[') + std::string(100000, ']'));
  const game::ScriptNodeTypes types = game::collect_script_node_types(dir.path().string());
  // The list is ordered and free of repeats: the prefab's Sprite3D precedes the scene's types,
  // which follow in document order, and the second CharacterBody3D adds nothing. The lint's choice
  // of a typed local relies on such an order.
  EXPECT_EQ(types.at("scripts/player.luau"), (std::vector<std::string>{"Sprite3D", "CharacterBody3D", "Node3D"}));
  EXPECT_EQ(types.at("scripts/hit.luau"), (std::vector<std::string>{"Area3D"}));
}

TEST(AnalyzerLints, SourceFilesAreReadOncePerRun) {
  testkit::TempDir dir;
  const auto file = dir.write("scripts/a.luau", "one\r\ntwo\n").string();
  game::SourceLineCache cache;
  // Lines split at the newline alone, so the carriage return of a CRLF file stays on the text.
  EXPECT_EQ(cache.line(file, 1).value_or("<none>"), "one\r");
  dir.write("scripts/a.luau", "changed\n");
  // The file on disk now has a single line, so getting `two` proves the answer came from the first
  // read.
  EXPECT_EQ(cache.line(file, 2).value_or("<none>"), "two");
  // The final newline does not open a third line, and numbering starts at 1, so both 3 and 0 yield
  // no value.
  EXPECT_FALSE(cache.line(file, 3).has_value());
  EXPECT_FALSE(cache.line(file, 0).has_value());
  EXPECT_FALSE(cache.line((dir.path() / "none.luau").string(), 1).has_value());
}

}  // namespace
