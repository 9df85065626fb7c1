// Prefab expansion: instances, variants, children patches and the findings
// an author most likely needs.
#include <gtest/gtest.h>

#include <map>

#include "loader/prefab_expansion.h"
#include "loader/scene_loader_state.h"
#include "loader_test_support.h"

namespace {

using game::ExpansionDiagnostic;
using nlohmann::json;
using nlohmann::ordered_json;

// Fixture that feeds the expansion functions from an in-memory map instead of the disk. A test
// fills docs, calls expand or spawn, then checks the returned json together with the findings
// vector that both helpers pass on. GoogleTest builds a new fixture for each test, so docs and
// findings start empty there; inside one test findings has to be cleared between steps that count
// it.
class Expansion : public ::testing::Test {
 protected:
  // The lambda returns references into docs or to empty, so the fixture must outlive the loader it
  // hands out. The spelled-out return type is needed: without it the lambda would return a copy of
  // the document. A path that is not in docs gives the empty object, not an error.
  game::PrefabDocumentLoader loader() {
    return [this](const std::string& p) -> const ordered_json& {
      auto it = docs.find(p);
      if (it == docs.end()) return empty;
      return it->second;
    };
  }
  // The text is parsed as ordered_json because the steps of a children patch run in the order they
  // are written. The result is plain json, whose objects sort their keys, so comparisons do not
  // depend on key order. The key argument is the prefix of the path a finding reports.
  json expand(const char* text, const std::string& key = "nodes[0]") {
    return game::expand_node_descriptor(ordered_json::parse(text), loader(), findings, key);
  }
  // Unlike the loader, docs.at throws when the document was not set. The last argument is true
  // here, while the direct call in the deep-merge test passes false; the lost-order findings for
  // Luau are expected from calls made this way.
  json spawn(const std::string& doc, const char* overrides) {
    ordered_json applied =
        game::apply_spawn_overrides(docs.at(doc), ordered_json::parse(overrides), loader(), findings, true);
    return json(applied);
  }
  // Needs a node that has a children array, since reading a missing key of a const json is
  // undefined. A child without a name gives an empty string, so the list still has one entry per
  // child.
  std::vector<std::string> child_names(const json& node) {
    std::vector<std::string> out;
    for (const json& c : node["children"]) out.push_back(c.value("name", ""));
    return out;
  }

  // References to elements of a std::map stay valid when other documents are added, which the
  // references returned by the loader rely on.
  std::map<std::string, ordered_json> docs;
  ordered_json empty = ordered_json::object();
  std::vector<ExpansionDiagnostic> findings;
};

TEST_F(Expansion, InstanceOverridesDeepMergeAndNullRemoves) {
  docs["p.json"] = ordered_json::parse(R"({"type":"Sprite2D","name":"Enemy","props":{"speed":1,"hp":10},
    "material":"m.material3d.json"})");
  // Objects merge key by key: speed becomes 3, hp keeps the prefab's 10, and the name, which the
  // node does not override, comes through unchanged.
  const json a = expand(R"({"$instance":"p.json","props":{"speed":3}})");
  EXPECT_EQ(a["props"], json::parse(R"({"speed":3,"hp":10})"));
  EXPECT_EQ(a["name"], "Enemy");
  EXPECT_FALSE(a.contains("$instance"));
  // A null override removes the key instead of storing null. That speed is 1 again also shows that
  // the first expansion did not write its 3 into the stored document.
  const json b = expand(R"({"$instance":"p.json","props":{"hp":null}})");
  EXPECT_EQ(b["props"], json::parse(R"({"speed":1})"));

  // A "material" object over a material path becomes {"$extends": path, ...}.
  ordered_json merged = game::apply_spawn_overrides(docs["p.json"], ordered_json::parse(R"({"material":{"roughness":1}})"),
                                                    loader(), findings, false);
  // The dumped text is compared so that the position of $extends before the override's own keys is
  // checked too.
  EXPECT_EQ(merged["material"].dump(), R"({"$extends":"m.material3d.json","roughness":1})");
  EXPECT_TRUE(findings.empty());
}

TEST_F(Expansion, ChildrenPatchKeyForms) {
  // Two children share the name Door and one is named with digits, so the cases can tell one match
  // from several and a name from an index.
  docs["base.json"] = ordered_json::parse(R"({"type":"Node2D","children":[
    {"type":"Node","name":"Door"},{"type":"Node","name":"Door"},{"type":"Node","name":"12"},{"type":"Node","name":"Lamp"}]})");
  // One patch over base.json: names is the complete child list afterwards, in order, and findings
  // is how many reports it may cause.
  struct Case {
    const char* what;
    const char* node;
    std::vector<std::string> names;
    size_t findings;
  };
  // A key with '-' removes by name, one with '+' appends, and a bare name patches an existing
  // child or appends when there is none. Steps run in written order, so "+a" followed by "-a"
  // leaves the list as it was.
  const Case cases[] = {
      {"-Door removes both", R"({"$instance":"base.json","children":{"-Door":null}})", {"12", "Lamp"}, 0},
      {"+a then -a", R"({"$instance":"base.json","children":{"+a":{"type":"Node"},"-a":null}})",
       {"Door", "Door", "12", "Lamp"}, 0},
      {"a name patches the first match", R"({"$instance":"base.json","children":{"Lamp":{"x":1}}})",
       {"Door", "Door", "12", "Lamp"}, 0},
      {"an unknown name appends", R"({"$instance":"base.json","children":{"Bell":{"type":"Node"}}})",
       {"Door", "Door", "12", "Lamp", "Bell"}, 0},
      {"12 patching an existing child", R"({"$instance":"base.json","children":{"12":{"x":1}}})",
       {"Door", "Door", "12", "Lamp"}, 0},
      {"12 and -12", R"({"$instance":"base.json","children":{"12":{"x":1},"-12":null}})", {"Door", "Door", "Lamp"}, 1},
      {"an array replaces", R"({"$instance":"base.json","children":[]})", {}, 0},
      {"an appended child keeps its own name", R"({"$instance":"base.json","children":{"+Bell":{"name":"Gong"}}})",
       {"Door", "Door", "12", "Lamp", "Gong"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the single finding of the "12 and -12" case would be counted again in the two
    // cases after it, which expect none.
    findings.clear();
    const json n = expand(c.node);
    EXPECT_EQ(child_names(n), c.names);
    EXPECT_EQ(findings.size(), c.findings);
  }
  // The order matters for this pair: patching '12' and then removing it leaves no such child,
  // while removing it first would leave the later '12' without a match, so it would append one.
  findings.clear();
  const json n = expand(R"({"$instance":"base.json","children":{"12":{"x":1},"-12":null}})");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message,
            "'12' looks like an integer and '-12' also names the child '12': Studio (a JavaScript object) reads "
            "integer-like keys first, so the order of the two steps is lost there");
  EXPECT_EQ(findings[0].key, "nodes[0].children");
}

TEST_F(Expansion, IntegerKeyThatAppends) {
  findings.clear();
  // No child is called 12 here, so the key appends one and gives it its name. The place of that
  // new child depends on key order, hence the finding; with '+12' the key is no longer
  // integer-like and nothing is reported.
  const json n = expand(R"({"type":"Node","children":{"12":{"type":"Node"}}})");
  EXPECT_EQ(child_names(n), std::vector<std::string>{"12"});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].code, "scene.children.integer_key");
  EXPECT_NE(findings[0].message.find("write '+12'"), std::string::npos);
  findings.clear();
  expand(R"({"type":"Node","children":{"+12":{"type":"Node"}}})");
  EXPECT_TRUE(findings.empty());

  // Integer-like means plain decimal digits without sign or leading zero, up to 4294967294, the
  // largest array index in JavaScript. So "007" fails on its zeros and "4294967295" by being one
  // too large.
  for (const char* yes : {"0", "4294967294", "7"}) EXPECT_TRUE(game::is_integer_like_key(yes)) << yes;
  for (const char* no : {"00", "007", "4294967295", "12345678901", "+12", "", "1a"}) {
    EXPECT_FALSE(game::is_integer_like_key(no)) << no;
  }
}

TEST_F(Expansion, InstanceCycleKeepsTheNodeAndNamesTheStack) {
  docs["a.json"] = ordered_json::parse(R"({"type":"Node","children":[{"$instance":"b.json","name":"B"}]})");
  docs["b.json"] = ordered_json::parse(R"({"type":"Node","children":[{"$instance":"a.json","name":"Again","x":1}]})");
  // The expansion goes from a.json to b.json and stops at the second a.json. The node there keeps
  // the keys written on it, such as x, and loses only the reference.
  const json n = expand(R"({"$instance":"a.json"})");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].code, "scene.instance.cycle");
  EXPECT_EQ(findings[0].message,
            "'a.json' is instanced inside itself (a.json -> b.json -> a.json): the node is left without its $instance");
  // The path names children by their names, not by their indexes, so it can be followed through
  // several prefabs.
  EXPECT_EQ(findings[0].key, "nodes[0].children.B.children.Again");
  const json& again = n["children"][0]["children"][0];
  EXPECT_EQ(again["x"], 1);
  EXPECT_FALSE(again.contains("$instance"));
}

TEST_F(Expansion, OverrideWithItsOwnInstanceReplacesTheChildAndKeepsItsName) {
  docs["base.json"] = ordered_json::parse(R"({"type":"Node","children":[{"type":"Node","name":"Slot","a":1}]})");
  docs["gem.json"] = ordered_json::parse(R"({"type":"Sprite2D","gem":true})");
  // An override normally merges into the child, which would keep "a". With its own $instance it
  // takes the child's place: the type comes from gem.json, and since gem.json has no name, Slot is
  // carried over from the replaced child.
  const json n = expand(R"({"$instance":"base.json","children":{"Slot":{"$instance":"gem.json"}}})");
  const json& slot = n["children"][0];
  EXPECT_EQ(slot["name"], "Slot");
  EXPECT_EQ(slot["type"], "Sprite2D");
  EXPECT_FALSE(slot.contains("a"));
}

TEST_F(Expansion, UnsafeInstancePathIsRefusedWithAFinding) {
  docs["../outside.json"] = ordered_json::parse(R"({"type":"Sprite2D"})");
  // A refused path does not cost the node: it comes back with its own type, and the refusal shows
  // as one finding.
  const json n = expand(R"({"$instance":"../outside.json","type":"Node","x":1})");
  EXPECT_EQ(n["type"], "Node");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].code, "scene.prefab.path_unsafe");
  findings.clear();
  // Absolute paths are refused like those that climb out with "..".
  expand(R"({"$instance":"/etc/passwd","type":"Node"})");
  ASSERT_EQ(findings.size(), 1u);
}

TEST_F(Expansion, LuauOverridesReportLostOrder) {
  docs["p.json"] = ordered_json::parse(R"({"type":"Node","children":[{"type":"Node","name":"Door"}]})");
  // Written in a scene file these keys would have a known order; overrides of a spawn may come
  // from a Luau table, so even two plain appends are reported.
  spawn("p.json", R"({"children":{"+a":{"type":"Node"},"+b":{"type":"Node"}}})");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message,
            "'+a', '+b' each append a child: a Luau table has no key order, so the order of the new children is "
            "unknown");
  findings.clear();
  // Patch and removal of the same child depend on their order, so the pair is reported once with
  // both keys, grouped under the child they name.
  spawn("p.json", R"({"children":{"Door":{"x":1},"-Door":null}})");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message,
            "'Door', '-Door' all name the child 'Door': a Luau table has no key order, so which step comes first is "
            "unknown");
  EXPECT_EQ(game::quote_key_list({"+a", "+b", "c"}), "'+a', '+b', 'c'");
}

// Works on files written to disk, because load_prefab_document reads through the loader's state
// and not through a map.
class PrefabFiles : public loader_test::LoaderTest {};

TEST_F(PrefabFiles, ExtendsResolvesOnceAndSelfExtendsPrintsTheCycleOnce) {
  write("scenes/base.json", R"({"type":"Node2D","name":"Base","position":[1,2]})");
  write("scenes/variant.json", R"({"$extends":"scenes/base.json","name":"Variant"})");
  write("scenes/self.json", R"({"$extends":"scenes/self.json","type":"Node","own":1})");
  testkit::LogCapture log;
  // Both loads share this stack of open documents. It has to be empty again after each one, or a
  // leftover entry could make a later load look like a cycle.
  std::vector<std::string> stack;
  game::SceneLoaderState& st = loader_.state();
  const auto& v = game::load_prefab_document(st, game::resolve_project_path("scenes/variant.json"), stack);
  EXPECT_EQ(v["name"], "Variant");
  EXPECT_EQ(v["position"], ordered_json::parse("[1,2]"));
  EXPECT_FALSE(v.contains("$extends"));
  // The file extends itself, so there is no base to merge: its own keys stay and the cycle is
  // logged a single time.
  const auto& s = game::load_prefab_document(st, game::resolve_project_path("scenes/self.json"), stack);
  EXPECT_EQ(s["own"], 1);
  EXPECT_EQ(log.count("SceneLoader: cyclic reference detected at"), 1);
  EXPECT_TRUE(stack.empty());
  // base.json was reached only through the variant's $extends, yet it has a file stamp like a
  // document loaded directly.
  EXPECT_EQ(st.file_stamps.count(game::resolve_project_path("scenes/base.json")), 1u);
}

}  // namespace
