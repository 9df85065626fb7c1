// Script classes (hook conventions, declarations) and the instance lifecycle
// (hooks through the self object, script replacement, release hooks,
// callback owners).
#include "scene/script_instance.h"
#include "script_host_fixture.h"

namespace script_test {
namespace {

using game::LuauScriptInstance;
using game::Node;
using game::ScriptClass;

// The annotation counts while the scan is still in blank and comment lines, and the first line of
// code ends the search. Blanks around the name are dropped, but one must separate it from @layer.
// A line with no name is passed over, so the sixth case finds app on the line after it.
TEST(ScriptClassScan, LayerAnnotation) {
  struct Case {
    const char* source;
    const char* layer;
  };
  const Case cases[] = {
      {"--@layer nodes\nreturn {}", "nodes"},
      {"-- @layer nodes\n", "nodes"},
      {"\n-- other text\n--   @layer   nodes  \nlocal x = 1", "nodes"},
      {"\t--@layer\tdomain\r\n", "domain"},
      {"--@layernodes\n", ""},
      {"-- @layer   \n--@layer app\n", "app"},
      {"local x = 1\n--@layer nodes\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(game::scan_layer_annotation(c.source), c.layer) << c.source;
}

// A name is derived just when the returned local and an exported type share it. A type that is not
// exported, or one with another name than the returned table, gives an empty string.
TEST(ScriptClassScan, DerivedClassName) {
  EXPECT_EQ(game::derive_class_name("export type Player = {}\nlocal Player = {}\nreturn Player\n"), "Player");
  EXPECT_EQ(game::derive_class_name("type Player = {}\nlocal Player = {}\nreturn Player\n"), "");
  EXPECT_EQ(game::derive_class_name("export type A = {}\nlocal B = {}\nreturn B\n"), "");
}

class ScriptClassTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    use_temp_project();
  }
  // Writes the source to the project and loads it through the VM. The result is nullptr when the
  // load fails, so tests that expect a class check the pointer before reading it.
  ScriptClass* load(const std::string& name, const std::string& source) {
    write("scripts/" + name, source);
    return vm_.get_script(script(name));
  }
};

// The @layer line decides which hook names a script uses: without it the underscore names, with it
// the PascalCase ones. Hooks of the other style do not fail the load; they are left uncalled and
// named in the log.
TEST_F(ScriptClassTest, HooksOfTheOtherConventionAreReported) {
  ScriptClass* legacy = load("legacy.luau", "local M = {}\nfunction M.Ready() end\nfunction M._ready() end\nreturn M");
  ASSERT_NE(legacy, nullptr);
  EXPECT_STREQ(legacy->ready_hook, "_ready");
  EXPECT_TRUE(log_.contains("Script " + script("legacy.luau") + ": Ready never called \xE2\x80\x94 the file has no `--@layer` line"));
  ScriptClass* layered = load("layered.luau",
                              "--@layer nodes\nlocal M = {}\nfunction M._process() end\nfunction M._input() end\nreturn M");
  ASSERT_NE(layered, nullptr);
  // _process is not taken as a fallback although the script has no Process.
  EXPECT_EQ(layered->process_hook, nullptr);
  // The unused hooks of one script share a single message.
  EXPECT_TRUE(log_.contains(": _process, _input never called \xE2\x80\x94 a `--@layer` script dispatches the PascalCase hooks"));
}

// A bad declaration is logged and dropped while the rest of the script's declarations are kept, so
// the load itself succeeds.
TEST_F(ScriptClassTest, DeclarationsAreCheckedAndKept) {
  ScriptClass* s = load("decl.luau", R"(--@layer nodes
export type Hero = {}
local Hero = {}
Hero.class = {}
Hero.refs = { target = "Sprite2D?", label = "UIText", [1] = 1 }
Hero.writable = { "hp", 3 }
Hero.signals = { "died", "tree_exited", hit = {}, spawned = 5, emit = {} }
return Hero
)");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->class_name, "Hero");  // derived: M.class was not a string
  EXPECT_TRUE(log_.contains("M.class must be a string"));
  ASSERT_EQ(s->refs.size(), 2u);
  // Lua does not fix the order in which string keys are traversed, so the entries are told apart
  // by name. The question mark in 'Sprite2D?' sets optional and is not part of the stored type.
  for (const game::ScriptRefDecl& r : s->refs) {
    if (r.name == "target") {
      EXPECT_EQ(r.type, "Sprite2D");
      EXPECT_TRUE(r.optional);
    } else {
      EXPECT_EQ(r.type, "UIText");
      EXPECT_FALSE(r.optional);
    }
  }
  EXPECT_TRUE(log_.contains("M.refs entries must be refName = \"TypeName\" (string = string)"));
  EXPECT_EQ(s->writable, std::vector<std::string>{"hp"});
  EXPECT_TRUE(log_.contains("M.writable entries must be field-name strings"));
  // Signals may be given as list strings or as names mapped to a payload table. 'died' comes from
  // the list and 'hit' from the keyed part; the other three entries are refused, each with its own
  // message.
  EXPECT_EQ(s->signals, (std::vector<std::string>{"died", "hit"}));
  EXPECT_TRUE(log_.contains("M.signals 'tree_exited' shadows a built-in lifecycle signal"));
  EXPECT_TRUE(log_.contains("M.signals 'spawned' must map to a payload-type table"));
  EXPECT_TRUE(log_.contains("M.signals 'emit' collides with an engine-provided node method"));
  // A number is accepted as a class name because Lua converts it to a string, unlike the table
  // used above.
  EXPECT_EQ(load("num.luau", "return { class = 3 }")->class_name, "3");

  // Every name of an engine node method or built-in signal is refused; a name
  // that merely resembles one is declared.
  ScriptClass* names = load("names.luau", R"(return { signals = { "emit", "connect", "disconnect", "get_node",
    "get_node_or_null", "get_children", "queue_free", "tree_entered", "tree_exited", "get_child", "emitted" } })");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->signals, (std::vector<std::string>{"get_child", "emitted"}));
  // 'emit' was already reported for decl.luau and the log still holds that, so the script path is
  // part of the text to match this script's own message.
  for (const char* method : {"emit", "connect", "disconnect", "get_node", "get_node_or_null", "get_children",
                             "queue_free"}) {
    EXPECT_TRUE(log_.contains("Script " + script("names.luau") + ": M.signals '" + method +
                              "' collides with an engine-provided node method and is unreachable"))
        << method;
  }
  EXPECT_TRUE(log_.contains("M.signals 'tree_entered' shadows a built-in lifecycle signal"));
}

// Three stages can fail: the chunk runs but returns no table, the chunk raises, or the source does
// not compile. Each gives nullptr with its own message. Lua's part of the text names the chunk by
// its path inside the project.
TEST_F(ScriptClassTest, FailedLoads) {
  EXPECT_EQ(load("nothing.luau", "local x = 1"), nullptr);
  EXPECT_TRUE(log_.contains("Script " + script("nothing.luau") + " did not return a table"));
  EXPECT_EQ(load("raises.luau", "error('no')"), nullptr);
  EXPECT_TRUE(log_.contains("luau chunk error in " + script("raises.luau") + ": scripts/raises.luau:1: no"));
  EXPECT_EQ(load("syntax.luau", "local = "), nullptr);
  EXPECT_TRUE(log_.contains("luau_load(" + script("syntax.luau") + ") failed: scripts/syntax.luau:1:"));
}

// The hook and declaration reads go through the methods table's metatable;
// an __index that raises used to panic the VM and end the process.
TEST_F(ScriptClassTest, AnErroringIndexOnTheMethodsTableIsThatScriptsLoadError) {
  // The cases choose which read raises. The empty table fails at the first hook lookup. The second
  // defines the ten hook names of both styles, so those reads never reach __index and the first
  // missing key is class. The last raises a table, so the report must cope with an error that has
  // no text.
  const struct {
    const char* name;
    const char* source;
  } cases[] = {
      {"on_hooks.luau", "return setmetatable({}, { __index = function(_, k) error('no field ' .. k) end })"},
      {"on_class.luau",
       "local M = { _ready = function() end, _process = function() end, _physics_process = function() end,\n"
       "  _exit_tree = function() end, _input = function() end, Ready = 1, Process = 1, PhysicsProcess = 1,\n"
       "  ExitTree = 1, Input = 1 }\n"
       "return setmetatable(M, { __index = function(_, k) error('no field ' .. k) end })"},
      {"non_string.luau", "return setmetatable({}, { __index = function() error({}) end })"},
  };
  // The second case has physics hooks but fails afterwards, at class. The count is compared with
  // this starting value to show that a failed load leaves no physics user behind.
  const int32_t physics_before = game::script_physics_users();
  for (const auto& c : cases) {
    // contains() looks through the whole log, so messages of the previous case must go first.
    log_.clear();
    EXPECT_EQ(load(c.name, c.source), nullptr) << c.name;
    EXPECT_TRUE(log_.contains("luau chunk error in " + script(c.name) + ": ")) << c.name;
    if (std::string(c.name) == "on_class.luau") {
      EXPECT_TRUE(log_.contains("no field class")) << c.name;
    }
  }
  EXPECT_EQ(game::script_physics_users(), physics_before);
  // The VM goes on: another script loads and runs.
  ScriptClass* ok = load("fine.luau", "return { class = 'Fine' }");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->class_name, "Fine");
  EXPECT_TRUE(run("print('still here')"));
}

TEST_F(ScriptClassTest, TheFixedTickCountIsPerClass) {
  // The counter is not tied to this test's VM, so the check is made against its starting value.
  // Two nodes share one script class and raise it by one, not two.
  const int32_t before = game::script_physics_users();
  write("scripts/phys.luau", "--@layer nodes\nlocal M = {}\nfunction M.PhysicsProcess() end\nreturn M");
  tree_->root()->add_child(make("A", "phys.luau"));
  tree_->root()->add_child(make("B", "phys.luau"));
  EXPECT_EQ(game::script_physics_users(), before + 1);
}

TEST_F(ScriptClassTest, HooksAreReadThroughTheSelfObject) {
  write("scripts/own.luau", R"(--@layer nodes
local M = {}
function M.Ready(self) print("class ready") end
return M
)");
  auto n = make("Own", "own.luau");
  auto* inst = dynamic_cast<LuauScriptInstance*>(n->script());
  lua_State* L = vm_.state();
  // The function is put into the table of this one instance, not into the class. It has to be
  // there before the node enters the tree, because that is when Ready runs.
  game::luau::lua_getref(L, inst->instance_ref());
  lua_pushcfunction(L, [](lua_State*) -> int {
    // The message carries the prefix of script output, so printed() picks it up like a print from
    // Lua.
    game::platform::log_info("[luau] instance ready");
    return 0;
  });
  lua_setfield(L, -2, "Ready");
  lua_pop(L, 1);
  tree_->root()->add_child(std::move(n));
  EXPECT_EQ(printed(), std::vector<std::string>{"instance ready"});
}

// The node is already in the tree, so attaching the second script runs ExitTree of the old one and
// then Ready of the new one, with no update in between. The ref to kid is optional, so Ready runs
// although no such child is added here.
TEST_F(ScriptClassTest, ReplacingTheScriptOfAReadyNode) {
  write("scripts/old.luau", "--@layer nodes\nlocal M = {}\nfunction M.ExitTree() print('old exit') end\nreturn M");
  write("scripts/new.luau",
        "--@layer nodes\nlocal M = {}\nM.refs = { kid = 'Node?' }\nfunction M.Ready(self) print('new ready') end\nreturn M");
  Node* n = tree_->root()->add_child(make("N", "old.luau"));
  ASSERT_TRUE(game::attach_script(vm_, *n, script("new.luau")));
  EXPECT_EQ(printed(), (std::vector<std::string>{"old exit", "new ready"}));
}

// The hook is a plain function pointer, so the counter travels through the context pointer.
struct HookLog {
  int calls = 0;
  static void hook(void* ctx, lua_State*, game::ScriptSelfData*) { ++static_cast<HookLog*>(ctx)->calls; }
};

TEST_F(ScriptClassTest, ReleaseHooksAndCallbackOwners) {
  HookLog log;
  // The same function and context added twice count as one registration, which the single call
  // further down shows. The context points to a local, so the hook has to be removed before the
  // test returns.
  game::add_instance_release_hook(&HookLog::hook, &log);
  game::add_instance_release_hook(&HookLog::hook, &log);
  write("scripts/cb.luau", R"(local M = {}
function M.make(self)
  local function inner() return self end
  local function middle() return inner() end
  local function outer() return middle() end
  return function() return outer() end
end
return M
)");
  auto n = make("Cb", "cb.luau");
  auto* inst = dynamic_cast<LuauScriptInstance*>(n->script());
  lua_State* L = vm_.state();
  // has_function leaves the function and its self argument on the stack, ready for the call on the
  // next line.
  ASSERT_TRUE(inst->has_function("make"));
  ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
  // self sits four functions deep: depth 1 to 3 are searched.
  EXPECT_TRUE(game::collect_callback_owners(L, -1, "test").empty());
  lua_pop(L, 1);
  // Here the returned function captures b, b captures a, and a captures s. That is one function
  // fewer than in make, so the self object is within the search depth.
  ASSERT_TRUE(run("function three_deep(s) local function a() return s end local function b() return a() end return function() return b() end end"));
  lua_getfield(L, LUA_GLOBALSINDEX, "three_deep");
  game::luau::lua_getref(L, inst->self_ref());
  ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
  // The callback stays on the stack after this check, because it is needed again once the node is
  // gone.
  EXPECT_EQ(game::collect_callback_owners(L, -1, "test").size(), 1u);
  // Destroys the node while the callback still holds its self object, and runs the release hook.
  n.reset();
  EXPECT_EQ(log.calls, 1);  // registered once
  // With a freed node the collector raises a Lua error, so it is called from a C function that
  // lua_pcall can protect.
  lua_pushcfunction(L, [](lua_State* S) -> int {
    game::collect_callback_owners(S, 1, "UI.state.watch");
    return 0;
  });
  // Moves the wrapper below the callback, which thereby becomes its first argument.
  lua_insert(L, -2);
  ASSERT_NE(lua_pcall(L, 1, 0, 0), 0);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("UI.state.watch: the callback captures a `self` whose node was already freed"),
            std::string::npos);
  lua_pop(L, 1);
  game::remove_instance_release_hook(&HookLog::hook, &log);
  auto m = make("Cb2", "cb.luau");
  m.reset();
  // The count stays at 1 because the hook was removed before this second instance was released.
  EXPECT_EQ(log.calls, 1);
}

}  // namespace
}  // namespace script_test
