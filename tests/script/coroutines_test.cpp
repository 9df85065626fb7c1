// Coroutines of a script instance: waits counted down by the node's frame
// pass, scaled and unscaled time, yielded values, errors, the outside-answer
// protocol and freeing the node.
#include "script_host_fixture.h"

namespace script_test {
namespace {

using game::LuauScriptInstance;
using game::Node;

class CoroutinesTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    use_temp_project();
  }
  // A node whose Ready runs `body` (self is the node's self).
  Node* scripted(const std::string& body) {
    write("scripts/co.luau", "local M = {}\nfunction M._ready(self)\n" + body + "\nend\nreturn M\n");
    return tree_->root()->add_child(make("Co", "co.luau"));
  }
  LuauScriptInstance* instance(Node* n) { return dynamic_cast<LuauScriptInstance*>(n->script()); }
  void frames(int n, float dt) {
    for (int i = 0; i < n; ++i) {
      tree_->update(dt);
      printed_frames_.push_back(static_cast<int>(printed().size()));
    }
  }
  std::vector<int> printed_frames_;
};

TEST_F(CoroutinesTest, AWaitResumesWhenItHasRunOut) {
  Node* n = scripted("self:StartCoroutine(function() wait(0.5); print('woke') end)");
  EXPECT_EQ(instance(n)->coroutines().size(), 1u);
  frames(2, 0.2f);
  EXPECT_TRUE(printed().empty());
  frames(1, 0.2f);
  EXPECT_EQ(printed(), std::vector<std::string>{"woke"});
  EXPECT_TRUE(instance(n)->coroutines().empty());
}

// A wait that comes out at exactly 0 has run out: a zero-length tick wakes
// `wait()`, and half a second ends at the second quarter-second tick.
TEST_F(CoroutinesTest, AWaitThatReachesZeroHasRunOut) {
  const struct {
    const char* wait;
    float dt;
    int wakes_at;
  } cases[] = {{"", 0.0f, 1}, {"0.5", 0.25f, 2}, {"0.5", 0.2f, 3}};
  int i = 0;
  for (const auto& c : cases) {
    const std::string file = "co" + std::to_string(i++) + ".luau";
    write("scripts/" + file, std::string("local M = {}\nfunction M._ready(self)\n") +
                                 "self:StartCoroutine(function() wait(" + c.wait + "); print('woke') end)\n" +
                                 "end\nreturn M\n");
    Node* n = tree_->root()->add_child(make("Co", file));
    const size_t before = printed().size();
    int woke_at = 0;
    for (int tick = 1; tick <= 4 && woke_at == 0; ++tick) {
      tree_->update(c.dt);
      if (printed().size() > before) woke_at = tick;
    }
    EXPECT_EQ(woke_at, c.wakes_at) << "wait(" << c.wait << ") in ticks of " << c.dt;
    tree_->root()->remove_child(n).reset();
  }
}

TEST_F(CoroutinesTest, ScaledAndUnscaledTime) {
  tree_->set_time_scale(0.5f);
  scripted(R"(
    self:StartCoroutine(function() wait(1); print('scaled') end)
    self:StartCoroutine(function() wait_unscaled(1); print('unscaled') end)
  )");
  frames(5, 0.25f);  // 1.25 s real: unscaled done at 1 s
  EXPECT_EQ(printed(), std::vector<std::string>{"unscaled"});
  frames(4, 0.25f);  // 2.25 s real
  EXPECT_EQ(printed(), (std::vector<std::string>{"unscaled", "scaled"}));
}

TEST_F(CoroutinesTest, YieldedValuesChooseTheWait) {
  Node* n = scripted(R"(
    self:StartCoroutine(function() coroutine.yield("2"); print('text') end)
    self:StartCoroutine(function() coroutine.yield(5, false); print('false last') end)
    self:StartCoroutine(function() coroutine.yield(); print('nothing') end)
    self:StartCoroutine(function() print('never yields') end)
    self:StartCoroutine(function() coroutine.yield(0.5, true, 3); print('three values') end)
    self:StartCoroutine(function() coroutine.yield("0.25", true); print('text unscaled') end)
  )");
  EXPECT_EQ(instance(n)->coroutines().size(), 5u);  // the one that never yields has no slot
  const auto& slots = instance(n)->coroutines();
  EXPECT_FLOAT_EQ(slots[0].wait_remaining, 2.0f);
  EXPECT_FLOAT_EQ(slots[1].wait_remaining, 0.0f);
  // only a number and true, exactly two values, mean an unscaled wait
  EXPECT_FLOAT_EQ(slots[3].wait_remaining, 3.0f);
  EXPECT_FALSE(slots[3].unscaled);
  EXPECT_FLOAT_EQ(slots[4].wait_remaining, 0.25f);
  EXPECT_TRUE(slots[4].unscaled);
  frames(1, 0.1f);
  EXPECT_EQ(printed(), (std::vector<std::string>{"never yields", "false last", "nothing"}));
}

TEST_F(CoroutinesTest, ACoroutineStartedDuringTheWalkIsVisitedInIt) {
  scripted(R"(
    self:StartCoroutine(function()
      wait()
      self:StartCoroutine(function() print('inner first'); wait(); print('inner again') end)
      print('outer')
    end)
  )");
  frames(1, 0.1f);
  EXPECT_EQ(printed(), (std::vector<std::string>{"inner first", "outer", "inner again"}));
}

TEST_F(CoroutinesTest, ErrorsEndOnlyTheirCoroutine) {
  Node* n = scripted(R"(
    self:StartCoroutine(function() error('before yield') end)
    self:StartCoroutine(function() wait(0.1); error('later') end)
    self:StartCoroutine(function() wait(0.1); wait('x') end)
    self:StartCoroutine(function() wait(0.3); print('survivor') end)
    wait(1)
  )");
  EXPECT_TRUE(log_.contains("coroutine error in " + project_ + "scripts/co.luau: scripts/co.luau:4: before yield"));
  // a yield outside a coroutine fails as Luau words it
  EXPECT_TRUE(log_.contains("luau _ready error in " + project_ +
                            "scripts/co.luau: attempt to yield across metamethod/C-call boundary"));
  frames(4, 0.1f);
  EXPECT_TRUE(log_.contains("scripts/co.luau:5: later"));
  EXPECT_TRUE(log_.contains("invalid argument #1 to 'wait' (number expected, got string)"));
  EXPECT_EQ(printed(), std::vector<std::string>{"survivor"});
  EXPECT_TRUE(instance(n)->coroutines().empty());
}

TEST_F(CoroutinesTest, AnOutsideAnswerResumesAParkedCoroutineAtTheNextTick) {
  lua_State* L = vm_.state();
  // What a dialog opener does: mark the coroutine as awaiting, then yield nothing.
  lua_pushcfunction(L, [](lua_State* co) -> int {
    game::LuauScriptInstance* inst = game::instance_of_thread(co);
    if (!inst || !inst->is_in_coroutine(co)) return luaL_error(co, "not in a coroutine");
    lua_pushlightuserdata(co, co);
    lua_setfield(co, LUA_GLOBALSINDEX, "parked_thread");
    return lua_yield(co, 0);
  });
  lua_setfield(L, LUA_GLOBALSINDEX, "ask");
  Node* n = scripted("self:StartCoroutine(function() print('answer', ask()) end)");
  auto* inst = instance(n);
  ASSERT_EQ(inst->coroutines().size(), 1u);
  EXPECT_TRUE(inst->coroutines()[0].suspended);
  lua_getfield(L, LUA_GLOBALSINDEX, "parked_thread");
  auto* co = static_cast<lua_State*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  frames(3, 1.0f);  // parked: time does not count
  EXPECT_TRUE(printed().empty());
  EXPECT_TRUE(inst->resume_waiting_coroutine(co, true));
  EXPECT_FALSE(inst->resume_waiting_coroutine(co, false));  // not parked any more: lost
  frames(1, 0.1f);
  EXPECT_EQ(printed(), std::vector<std::string>{"answer\ttrue"});
}

TEST_F(CoroutinesTest, FreeingTheNodeStopsItsCoroutinesSilently) {
  Node* n = scripted("self:StartCoroutine(function() wait(0.1); print('should not run') end)");
  tree_->root()->remove_child(n);
  log_.clear();
  frames(3, 0.1f);
  EXPECT_TRUE(printed().empty());
  EXPECT_TRUE(log_.messages().empty());
}

}  // namespace
}  // namespace script_test
