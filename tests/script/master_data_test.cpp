// Master data: the manifest, sharded tables, row references, the published
// global and what a failing file leaves behind.
#include "script/host/master_data.h"
#include "script_host_fixture.h"

namespace script_test {
namespace {

// Each test builds its own fixture, so `master_` starts with nothing loaded. Tests that call
// `attach_vm` repeatedly do so on one `master_` and one VM, because the later calls depend on what
// the earlier ones published.
class MasterDataTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    use_temp_project();
  }
  // Prints the expression and returns the last printed line; several values come back joined by
  // tabs, as in "3\t7". The log is cleared first, so expectations on messages from `attach_vm`
  // have to stand before the first `eval`. A chunk that fails gives "error".
  std::string eval(const std::string& expr) {
    log_.clear();
    if (!run("print(" + expr + ")")) return "error";
    return printed().empty() ? "" : printed().back();
  }
  game::MasterData master_;
};

// A missing manifest counts as success: `Master` is published as an empty table, not left nil, so
// scripts can index it.
TEST_F(MasterDataTest, NoManifestGivesAnEmptyMaster) {
  EXPECT_TRUE(master_.attach_vm(&vm_));
  EXPECT_TRUE(log_.contains("[master-data] no manifest at " + project_ + "generated/data_manifest.json"));
  EXPECT_EQ(eval("type(Master), next(Master)"), "table\tnil");
}

// A manifest that cannot be used also returns true and publishes an empty table. A data file that
// cannot be loaded is treated differently: it makes `attach_vm` return false.
TEST_F(MasterDataTest, ManifestProblemsGiveAnEmptyMaster) {
  write("generated/data_manifest.json", R"({"tables": {}})");
  EXPECT_TRUE(master_.attach_vm(&vm_));
  EXPECT_TRUE(log_.contains("missing or non-array `tables`"));
  EXPECT_EQ(eval("type(Master), next(Master)"), "table\tnil");
  write("generated/data_manifest.json", "{ nope");
  EXPECT_TRUE(master_.attach_vm(&vm_));
  EXPECT_TRUE(log_.contains("invalid JSON"));
  // well formed, but nested deeper than any project file may be
  log_.clear();
  // `tables` is a valid empty array here, so the 300 nested arrays under "x" are the one reason
  // for refusal, and the limit is seen to cover keys the loader has no use for.
  write("generated/data_manifest.json", R"({"tables": [], "x": )" + std::string(300, '[') + std::string(300, ']') + "}");
  EXPECT_TRUE(master_.attach_vm(&vm_));
  EXPECT_TRUE(log_.contains("nesting deeper than 256 levels"));
}

TEST_F(MasterDataTest, TablesShardsAndReferences) {
  // The first entry has an empty `data_path`, so it is skipped with a message while the other
  // three load. A ref names its target by stem: "items" is found although scripts see that table
  // as `Master.things`.
  write("generated/data_manifest.json", R"({"tables": [
    {"stem": "bad", "table_name": "bad", "data_path": ""},
    {"stem": "list", "table_name": "list", "data_path": "data/list.json"},
    {"stem": "items", "table_name": "things", "data_path": "data/items.json"},
    {"stem": "mobs", "table_name": "mobs", "data_dir": "data/mobs",
     "data_paths": ["data/mobs_1.json", "data/mobs_2.json"],
     "refs": [{"field": "drop", "kind": "single", "target": "items", "resolved_as": "drop_row"},
              {"field": "ids", "kind": "many", "target": "items", "resolved_as": "rows"},
              {"field": "x", "kind": "single", "target": "nowhere", "resolved_as": "never"},
              {"parent_path": [{"field": "waves"}, {"array": true}], "field": "item", "kind": "single",
               "target": "items", "resolved_as": "item_row"}]}
  ]})");
  write("data/list.json", R"([1, null, 3])");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; read as a number it would turn into
  // 9007199254740992.
  write("data/items.json", R"({"sword": {"power": 3, "$hidden": 1}, "7": {"power": 7},
                              "big": {"id": 9007199254740993, "neg": -9007199254740993, "ok": 9007199254740992}})");
  // Row `b` refers to items with the number 7, although the row id is the string "7". Its `ids`
  // list mixes good ids with a boolean and an unknown id.
  write("data/mobs_1.json", R"({"$schema": "x", "a": {"hp": 1}, "b": {"drop": 7, "ids": ["sword", true, "none", 7]}})");
  // Row `a` appears in both shards, and the last element of `waves` is a plain number that the
  // walk along `parent_path` has to pass over.
  write("data/mobs_2.json", R"({"a": {"hp": 2, "drop": "sword",
                               "waves": [{"item": "sword"}, {"item": 7}, 5]}})");
  EXPECT_TRUE(master_.attach_vm(&vm_));
  EXPECT_TRUE(log_.contains("[master-data] manifest entry missing required keys, skipped"));
  EXPECT_TRUE(log_.contains("[master-data] duplicate row id mobs.a across shards \xE2\x80\x94 last shard (data/mobs_2.json) wins"));
  EXPECT_TRUE(log_.contains("[master-data] loaded items as Master.things"));
  ASSERT_EQ(master_.tables().size(), 3u);

  // The JSON null keeps its place as a hole, so the 3 stays at index 3 and does not move up to 2.
  EXPECT_EQ(eval("#Master.list, Master.list[1], Master.list[2], Master.list[3]"), "3\t1\tnil\t3");
  // Keys that start with `$` are dropped both inside a row and at the top level of a shard, where
  // `$schema` would otherwise look like a row.
  EXPECT_EQ(eval("Master.things.sword.power, Master.things.sword['$hidden'], Master.mobs['$schema']"), "3\tnil\tnil");
  // `a` has hp 2 from the second shard, and its "sword" leads to power 3. The numeric 7 in `b`
  // finds row "7", with power 7.
  EXPECT_EQ(eval("Master.mobs.a.hp, Master.mobs.a.drop_row.power, Master.mobs.b.drop_row.power"), "2\t3\t7");
  // Entries that do not resolve leave nil in their own slot, so `rows[i]` always belongs to
  // `ids[i]`: the fourth id is still found at index 4.
  EXPECT_EQ(eval("Master.mobs.b.rows[1].power, Master.mobs.b.rows[2], Master.mobs.b.rows[3], Master.mobs.b.rows[4].power"),
            "3\tnil\tnil\t7");
  // Resolving adds a field beside the source field, which keeps its ids. A ref whose target is not
  // loaded adds nothing and does not fail the load.
  EXPECT_EQ(eval("Master.mobs.b.ids[1], Master.mobs.b.never"), "sword\tnil");
  EXPECT_EQ(eval("Master.mobs.a.waves[1].item_row.power, Master.mobs.a.waves[2].item_row.power"), "3\t7");
  // Integers beyond 2^53 stay exact, as text; 2^53 itself is a number.
  EXPECT_EQ(eval("Master.things.big.id, Master.things.big.neg, type(Master.things.big.ok)"),
            "9007199254740993\t-9007199254740993\tnumber");
}

TEST_F(MasterDataTest, AFailingFileLeavesNoMasterOrKeepsThePreviousOne) {
  write("generated/data_manifest.json",
        R"({"tables": [{"stem": "a", "table_name": "a", "data_path": "data/a.json"},
                       {"stem": "b", "table_name": "b", "data_path": "data/b.json"}]})");
  write("data/a.json", R"({"x": 1})");
  // `a.json` is fine but `b.json` does not exist yet. One unreadable file fails the whole call, so
  // not even table `a` is published.
  EXPECT_FALSE(master_.attach_vm(&vm_));
  EXPECT_TRUE(log_.contains("[master-data] cannot read " + project_ + "data/b.json \xE2\x80\x94 keeping previous Master"));
  EXPECT_EQ(eval("type(Master)"), "nil");  // nothing published at start-up

  write("data/b.json", R"({"y": 2})");
  EXPECT_TRUE(master_.attach_vm(&vm_));
  // Keeps a second reference to the published table for the identity check below. It must be set
  // before the sandbox call, which makes the globals read-only.
  ASSERT_TRUE(run("held = Master"));
  game::luau::luaL_sandbox(vm_.state());
  write("data/b.json", R"({"y": )");
  EXPECT_FALSE(master_.attach_vm(&vm_));
  EXPECT_TRUE(log_.contains("invalid JSON"));
  // "y" is readable as 9 before the nesting goes too deep, so a 9 in the check below would mean
  // that half a file had been published.
  write("data/b.json", R"({"y": 9, "deep": )" + std::string(300, '[') + std::string(300, ']') + "}");
  EXPECT_FALSE(master_.attach_vm(&vm_));
  EXPECT_TRUE(log_.contains("nesting deeper than 256 levels"));
  EXPECT_EQ(eval("Master.a.x, Master.b.y"), "1\t2");  // the previous Master stays
  write("data/b.json", R"({"y": 3})");
  EXPECT_TRUE(master_.attach_vm(&vm_));
  // `held` is the same table as `Master` and shows the new 3, so a script that stored the table
  // earlier needs no new lookup after a reload.
  EXPECT_EQ(eval("held == Master, Master.b.y, held.b.y"), "true\t3\t3");  // refreshed in place
  EXPECT_NE(eval("pcall(function() Master.c = 1 end)").find("false"), std::string::npos);

  // A shard must be an object of rows: a list fails the whole push.
  write("generated/data_manifest.json",
        R"({"tables": [{"stem": "a", "table_name": "a", "data_path": "data/a.json"},
                       {"stem": "m", "table_name": "m", "data_dir": "data/m",
                        "data_paths": ["data/m_1.json", "data/m_2.json"]}]})");
  write("data/m_1.json", R"({"r": {"hp": 1}})");
  write("data/m_2.json", R"([{"hp": 2}])");
  log_.clear();
  EXPECT_FALSE(master_.attach_vm(&vm_));
  EXPECT_TRUE(log_.contains("[master-data] " + project_ +
                            "data/m_2.json: shard top level must be an object \xE2\x80\x94 keeping previous Master"));
  // `b` is still there and `m` is absent, although its first shard was good: neither the new list
  // of tables nor part of a table gets through.
  EXPECT_EQ(eval("Master.b.y, Master.m"), "3\tnil");
}

}  // namespace
}  // namespace script_test
