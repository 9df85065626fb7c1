/*
 * Each test writes a spec JSON into a temporary directory, passes its path and a project root to a
 * lint, and inspects the JSON diagnostics that the lint adds to a vector. The signal check also
 * returns a pass flag, while the manifest check is judged by its diagnostics alone. Lists are
 * first reduced to code, file and name, so that their content and order can be compared at once;
 * selected entries are then compared for exact wording. A spec file that does not exist is
 * expected to add nothing in either check.
 */
#include "tools/script_lints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/api/node_classes.h"
#include "testkit/temp_dir.h"

namespace {

using nlohmann::json;

struct Diag {
  std::string code;
  std::string file;
  std::string name;  // "signal" or "member"
};

// An absent key becomes an empty string instead of throwing, so malformed entries can be
// summarised too. The name is "signal" if present, else "member", else empty, which lets one
// helper serve both lints.
std::vector<Diag> summary(const std::vector<json>& diags) {
  std::vector<Diag> out;
  for (const json& d : diags) {
    out.push_back({d.value("code", ""), d.value("file", ""), d.value("signal", d.value("member", ""))});
  }
  return out;
}

// EXPECT_EQ on two vectors of Diag needs this; it is found through the namespace of Diag, so it
// has to stay beside the type.
bool operator==(const Diag& a, const Diag& b) { return a.code == b.code && a.file == b.file && a.name == b.name; }
// GoogleTest picks this up by its name and signature, and a failed comparison then prints readable
// entries.
void PrintTo(const Diag& d, std::ostream* os) { *os << d.code << " " << d.file << " " << d.name; }

TEST(ScriptLints, SignalUsesNeedADeclaration) {
  testkit::TempDir dir;
  const std::string root = dir.path().string();
  // The first script declares no signals, yet its uses of tree_entered and tree_exited must give
  // no diagnostic. In the second, the number 5 among the signals is tolerated, and the last two
  // uses leave out the signal name or the op.
  const std::string spec = dir.write("generated/script_spec.json", R"({"version": 1, "scripts": [
      {"path": "scripts/quiet.luau", "signal_uses": [{"signal": "tree_entered", "op": "emit", "line": 2},
                                                    {"signal": "tree_exited", "op": "connect", "line": 3}]},
      {"path": "scripts/enemy.luau", "signals": ["hit", 5],
       "signal_uses": [{"signal": "hit", "op": "emit", "line": 4},
                       {"signal": "died", "op": "emit", "line": 9},
                       {"signal": "healed", "op": "connect", "line": 11},
                       {"op": "emit"},
                       {"signal": "lost", "line": 14}]},
      {"path": "scripts/none.luau", "signals": ["x"]},
      {"path": "/abs/other.luau", "signal_uses": [{"signal": "boom", "op": "emit", "line": 1}]}]})")
                                 .string();
  std::vector<json> diags;
  EXPECT_FALSE(game::check_signal_uses(spec, root, diags));
  const std::string enemy = root + "/scripts/enemy.luau";
  // Diagnostics follow the order of the spec. A use without an op is reported as an emit, as
  // "lost" shows, and one without a signal gets an empty name. Relative script paths are joined to
  // the root, while the absolute path stays as written.
  EXPECT_EQ(summary(diags), (std::vector<Diag>{{"signal.unknown_emit", enemy, "died"},
                                               {"signal.unknown_connect", enemy, "healed"},
                                               {"signal.unknown_emit", enemy, ""},
                                               {"signal.unknown_emit", enemy, "lost"},
                                               {"signal.unknown_emit", "/abs/other.luau", "boom"}}));
  ASSERT_EQ(diags.size(), 5u);
  EXPECT_EQ(diags[0], (json{{"code", "signal.unknown_emit"},
                            {"severity", "error"},
                            {"file", enemy},
                            {"line", 9},
                            {"signal", "died"},
                            {"message", "self:emit(\"died\") but 'died' is not declared in this script's M.signals"},
                            {"fix", "add \"died\" to M.signals (or fix the signal name)"}}));
  EXPECT_EQ(diags[1]["message"], "self:connect(\"healed\") but 'healed' is not declared in this script's M.signals");
  // The use without a name also has no line, which is reported as 0.
  EXPECT_EQ(diags[2]["line"], 0);
  EXPECT_EQ(diags[2]["message"], "self:emit(\"\") but '' is not declared in this script's M.signals");

  std::vector<json> clean;
  const std::string ok = dir.write("ok.json", R"({"scripts": [{"path": "a.luau", "signals": ["a"],
      "signal_uses": [{"signal": "a", "op": "connect", "line": 1}]}]})").string();
  EXPECT_TRUE(game::check_signal_uses(ok, root, clean));
  EXPECT_TRUE(clean.empty());
  // A spec that is absent, cut off in the middle, or not an object at the top level passes with no
  // diagnostics. The first name is deliberately left unwritten.
  for (const char* bad : {"missing.json", "broken.json", "array.json"}) {
    if (std::string(bad) == "broken.json") dir.write(bad, "{\"scripts\": [");
    if (std::string(bad) == "array.json") dir.write(bad, "[]");
    std::vector<json> none;
    EXPECT_TRUE(game::check_signal_uses((dir.path() / bad).string(), root, none)) << bad;
    EXPECT_TRUE(none.empty()) << bad;
  }
}

TEST(ScriptLints, FieldsAndMethodsMaskedByEngineMembers) {
  game::register_node_classes();  // the writable Node properties come from the registry
  testkit::TempDir dir;
  const std::string root = dir.path().string();
  // Of the fields, "name", "speed" and the number 4 must give no diagnostic; of the methods,
  // neither must "jump" or the entry that has no name.
  const std::string spec = dir.write("generated/script_spec.json", R"({"scripts": [
      {"path": "scripts/player.luau", "fields": ["world", "name", "speed", 4, "signals"],
       "methods": [{"name": "queue_free"}, {"name": "jump"}, {"line": 3}, {"name": "emit"}]},
      {"path": "scripts/empty.luau"}]})")
                                 .string();
  std::vector<json> diags;
  game::check_script_manifests(spec, root, diags);
  const std::string player = root + "/scripts/player.luau";
  EXPECT_EQ(summary(diags), (std::vector<Diag>{{"shadow.field", player, "world"},
                                               {"shadow.field", player, "signals"},
                                               {"shadow.method", player, "queue_free"},
                                               {"shadow.method", player, "emit"}}));
  ASSERT_FALSE(diags.empty());
  EXPECT_EQ(diags[0], (json{{"code", "shadow.field"},
                            {"severity", "warning"},
                            {"file", player},
                            {"member", "world"},
                            {"message",
                             "field 'world' shadows the engine node member 'world' (the engine member wins the "
                             "node-access allowlist, masking this one)"},
                            {"fix", "rename the field (e.g. add a domain prefix)"}}));
  // Index 2 is the first method, because the two field diagnostics come before it.
  EXPECT_EQ(diags[2]["fix"], "rename the method (e.g. add a domain prefix)");

  // Neither an absent file nor an object without "scripts" adds a diagnostic.
  std::vector<json> none;
  game::check_script_manifests((dir.path() / "missing.json").string(), root, none);
  game::check_script_manifests(dir.write("obj.json", R"({"version": 1})").string(), root, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
