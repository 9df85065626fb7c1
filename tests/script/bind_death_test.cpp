// Registration mistakes are engine programming errors: one JSON line on
// standard error, then abort.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "luau/runtime/luau_state.h"
#include "script/bind/bind_table.h"

namespace {

using namespace game;

int noop(lua_State*) { return 0; }
float get_one(int*) { return 1.0f; }
void* downcast_any(const NodeView& v) { return v.node; }
int raw_get(lua_State*, void*, const NodeView&, const NodeClassMember&) { return 0; }

struct Host {};

class BindDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this style gtest runs the test again in a fresh process for each EXPECT_DEATH, SetUp
    // included, so the dying statement has its own L and nothing it registers shows up in the
    // parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    L = luau::new_luau_state();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override { luau::close_luau_state(L); }
  lua_State* L = nullptr;
};

TEST_F(BindDeathTest, GlobalBoundTwiceInOneFreeBinder) {
  // The first raw() must succeed and the second abort. The pattern is a regular expression
  // searched for in standard error, hence the escaped braces and dots.
  EXPECT_DEATH(
      {
        FreeBinder b(L);
        b.raw("death_global", noop, "() -> ()");
        b.raw("death_global", noop, "() -> ()");
      },
      R"(\{"code":"bind\.duplicate","fn":"death_global","fix":"the same global was bound twice in one FreeBinder; remove one registration"\})");
}

TEST_F(BindDeathTest, MemberBoundTwiceInOneBindTable) {
  EXPECT_DEATH(
      {
        BindTable t(L, "Engine");
        t.add_function("set_max_fps", noop, 0, "(fps: number) -> ()");
        t.add_function("set_max_fps", noop, 0, "(fps: number) -> ()");
      },
      R"("code":"bind\.duplicate".*"fn":"Engine\.set_max_fps")");
}

TEST_F(BindDeathTest, HostedMemberWithANullHostAbortsBeforeClaiming) {
  // The unary + turns the lambda into a plain function pointer taking Host*, the type of the host
  // argument. The null host alone ends the process, although the lambda never reads it.
  EXPECT_DEATH(
      {
        BindTable t(L, "Engine");
        Host* none = nullptr;
        t.bind("quit", {}, none, +[](Host*) {});
      },
      R"(\{"code":"bind\.null_ctx","fn":"Engine\.quit","fix":"guard the registration on the host object instead of passing null"\})");
}

TEST_F(BindDeathTest, NodeClassMemberBoundTwiceInOneBinder) {
  // The binder takes no Lua state: node classes are recorded in a registry of the process, which
  // the rebinding test at the end reads.
  EXPECT_DEATH(
      {
        NodeClassBind c("DeathClass", "Node", downcast_any);
        c.raw_method("poke", noop, "(self): ()");
        c.raw_method("poke", noop, "(self): ()");
      },
      R"("code":"bind\.duplicate".*"fn":"DeathClass\.poke")");
}

TEST_F(BindDeathTest, RawPropWithoutAccessors) {
  // One accessor is enough, as value_a in the last test shows with a getter alone; with both null
  // there is nothing to bind.
  EXPECT_DEATH(
      {
        NodeClassBind c("DeathClass2", "Node", downcast_any);
        c.raw_prop("nothing", "number", nullptr, nullptr);
      },
      R"("code":"bind\.raw_prop_empty".*"fn":"DeathClass2\.nothing")");
}

TEST_F(BindDeathTest, ArgumentNamesMustMatchTheParameters) {
  // `declared` counts the names given and `actual` the parameters of the function: {a, b} against
  // one float gives 2 and 1.
  EXPECT_DEATH(
      {
        FreeBinder b(L);
        b.typed("death_typed", {"a", "b"}, +[](float) {});
      },
      R"(\{"code":"bind\.arg_names","fn":"death_typed","declared":2,"actual":1,"fix":)");
}

// The members whose call-backs read their own arguments are declared from a
// native signature too, so they take the same count check and name.
TEST_F(BindDeathTest, RecordedRawMembersCheckTheirArgumentNames) {
  // noop takes only the Lua state, so the count comes from the signature in the template argument:
  // no names against one int32_t gives 0 and 1.
  EXPECT_DEATH(
      {
        BindTable t(L, "Engine");
        t.add_recorded<void(int32_t)>("set_max_fps", {}, noop, 0);
      },
      R"(\{"code":"bind\.arg_names","fn":"Engine\.set_max_fps","declared":0,"actual":1,"fix":)");
  EXPECT_DEATH(
      {
        FreeBinder b(L);
        b.raw_recorded<bool(std::string)>("death_key", {"key", "extra"}, noop);
      },
      R"(\{"code":"bind\.arg_names","fn":"death_key","declared":2,"actual":1,"fix":)");
}

TEST_F(BindDeathTest, OneNameDeclaredTwiceDifferently) {
  // The table and name are the same and only the signature text differs, so the line carries both
  // texts, as old and new.
  EXPECT_DEATH(
      {
        register_bind_decl("Death", "f", "() -> number");
        register_bind_decl("Death", "f", "() -> string");
      },
      R"(\{"code":"bind\.duplicate","fn":"Death\.f","old":"\(\) -> number","new":"\(\) -> string","fix":)");
}

TEST_F(BindDeathTest, NestedTableDepthOfTwoDots) {
  EXPECT_DEATH(register_bind_decl("UI.state.deep", "f", "() -> ()"), R"("code":"bind\.nested_table_depth")");
}

TEST(BindRegistration, SameNamesInTwoTablesAndIdenticalRedeclarationsAreFine) {
  lua_State* L = luau::new_luau_state();
  {
    // The inner block ends the binder before its Lua state is closed. begin() moves on to TableB,
    // so the second `get` is TableB.get and no duplicate.
    BindTable t(L, "TableA");
    t.add_function("get", noop, 0, "() -> ()");
    t.begin("TableB");
    t.add_function("get", noop, 0, "() -> ()");
  }
  const char* first = register_bind_decl(nullptr, "same_twice", "() -> ()");
  // Compares the pointers, not the text: an identical redeclaration gives back the string already
  // stored.
  EXPECT_EQ(first, register_bind_decl(nullptr, "same_twice", "() -> ()"));
  EXPECT_STREQ(register_bind_decl(nullptr, "bare_name", "() -> ()"), "bare_name");
  luau::close_luau_state(L);
}

TEST(BindRegistration, RebindingANodeClassKeepsItsRecordAndEntries) {
  auto bind_all = [] {
    NodeClassBind c("RebindClass", "Node", downcast_any);
    c.raw_prop("value_a", "number", raw_get, nullptr);
    c.raw_method("poke", noop, "(self): ()");
    c.typed_prop_read_only<int, float>("one", get_one);
  };
  bind_all();
  const size_t records = node_class_registry().size();
  const NodeClassRecord* rec = nullptr;
  for (const auto& r : node_class_registry()) {
    if (std::string(r.name) == "RebindClass") rec = &r;
  }
  ASSERT_NE(rec, nullptr);
  // rec and poke are used again after the second bind_all(), so rebinding must update the record
  // in place; moving it or its members would leave both pointers dangling.
  const NodeClassMember* poke = &rec->members.at("poke");
  bind_all();
  EXPECT_EQ(node_class_registry().size(), records);
  EXPECT_EQ(rec->members.size(), 3u);
  EXPECT_EQ(&rec->members.at("poke"), poke);
  EXPECT_STREQ(poke->qualified_name, "RebindClass.poke");
  // A getter-only raw property is read-only without a message.
  EXPECT_EQ(rec->members.at("value_a").read, nullptr);
  EXPECT_EQ(rec->members.at("value_a").read_only_message, nullptr);

  const std::vector<std::string> names = build_reserved_script_member_names();
  // Bound twice, poke and value_a still count once; on, world and signals are listed without being
  // bound in this test.
  for (const char* n : {"on", "world", "signals", "poke", "value_a"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

}  // namespace
