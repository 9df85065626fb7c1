// Script references: declared refs bound from the scene's paths, type-checked
// against engine classes and script classes, diagnostics for the rest.
#include <nlohmann/json.hpp>

#include "scene/nodes2d/sprite_2d.h"
#include "script/host/script_refs.h"
#include "script/nodes/node_handle.h"
#include "script_host_fixture.h"

namespace script_test {
namespace {

using game::LuauScriptInstance;
using game::Node;

// Puts three scripts in a temporary project. The holder prints its refs from _ready, so one
// printed line shows what was bound, and diagnostics() gives the reasons for what was not.
class ScriptRefsTest : public ScriptHostTest {
 protected:
  // The base SetUp() must run first because it builds the VM. use_temp_project() must come before
  // write(), which goes through temp_ and has no directory until then.
  void SetUp() override {
    ScriptHostTest::SetUp();
    use_temp_project();
    write("scripts/holder.luau", R"(local M = {}
M.refs = { sprite = "Node2D", missing = "Sprite2D", maybe = "Sprite2D?", wrong = "Camera2D",
           pal = "Pal", other = "Pal", lost = "Node", odd = "Nonsense" }
function M._ready(self)
  local r = self.refs
  print(r.sprite ~= nil, r.missing, r.maybe, r.wrong, r.pal ~= nil, r.other, r.lost, r.odd, r.stale)
end
return M
)");
    write("scripts/pal.luau", "return { class = 'Pal' }");
    write("scripts/foe.luau", "return { class = 'Foe' }");
  }

  // The JSON diagnostics of `code`, parsed.
  std::vector<nlohmann::json> diagnostics(const std::string& code) const {
    std::vector<nlohmann::json> out;
    for (const std::string& m : log_.messages()) {
      // The log mixes plain text with JSON. Parsing runs with exceptions off, so a line that only
      // looks like JSON yields a discarded value and fails the is_object() test.
      if (m.empty() || m[0] != '{') continue;
      auto j = nlohmann::json::parse(m, nullptr, false);
      if (j.is_object() && j.value("code", "") == code) out.push_back(j);
    }
    return out;
  }
};

TEST_F(ScriptRefsTest, RefsResolveOrReportAndStayAbsent) {
  // The holder is filled while it is outside the tree. Refs are resolved when it becomes ready, so
  // children and paths added after it enters the tree would come too late.
  auto holder = make("Holder", "holder.luau");
  holder->add_child(make<game::Sprite2D>("Sprite"));
  holder->add_child(make<game::Sprite2D>("NotACamera"));
  holder->add_child(make("Pal", "pal.luau"));
  holder->add_child(make("Foe", "foe.luau"));
  holder->add_child(make("Plain"));
  auto* inst = dynamic_cast<LuauScriptInstance*>(holder->script());
  inst->add_scene_prop("sprite", "Sprite");
  // If the later binding won, sprite would point at a plain Node instead of a Node2D, print false
  // and add a third type mismatch.
  inst->add_scene_prop("sprite", "Plain");  // the first binding of a name wins
  inst->add_scene_prop("wrong", "NotACamera");
  inst->add_scene_prop("pal", "./Pal");
  inst->add_scene_prop("other", "Foe");
  inst->add_scene_prop("lost", "Nowhere/Deeper");
  inst->add_scene_prop("odd", "Plain");
  // A value the script stored before ready is cleared by the resolution.
  lua_State* L = vm_.state();
  // Pushes the script's self table. The new table is then above it, so the first -2 is the new
  // table and the second is self. The final pop removes self and leaves the stack balanced.
  game::luau::lua_getref(L, inst->instance_ref());
  lua_newtable(L);
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "stale");
  lua_setfield(L, -2, "refs");
  lua_pop(L, 1);
  // Entering the tree resolves the refs and runs _ready, which prints the line checked next.
  tree_->root()->add_child(std::move(holder));

  // In print order: sprite is bound; missing and maybe have no path; wrong has the wrong engine
  // class; pal is bound; other has the wrong script class; lost has a dead path; odd names an
  // unknown type; stale was cleared.
  EXPECT_EQ(printed().back(), "true\tnil\tnil\tnil\ttrue\tnil\tnil\tnil\tnil");
  const auto missing = diagnostics("ref.missing");
  ASSERT_EQ(missing.size(), 1u);  // the optional one stays silent
  EXPECT_EQ(missing[0]["message"],
            "ref 'missing' (Sprite2D) is declared by the script but the node Holder assigns it nowhere");
  EXPECT_EQ(missing[0]["type"], "Sprite2D");
  const auto mismatch = diagnostics("ref.type_mismatch");
  ASSERT_EQ(mismatch.size(), 2u);
  // Tells the two reports apart by their ref name, so the test does not depend on the order in
  // which refs are checked.
  for (const auto& d : mismatch) {
    if (d["ref"] == "wrong") {
      EXPECT_EQ(d["actual"], "Sprite2D");
      EXPECT_EQ(d["message"], "ref 'wrong' expects a Camera2D but NotACamera is a Sprite2D");
    } else {
      EXPECT_EQ(d["ref"], "other");
      EXPECT_EQ(d["actual"], "Foe");
      EXPECT_EQ(d["message"], "ref 'other' expects a node with the script class Pal but Foe is a Foe");
    }
  }
  const auto unresolved = diagnostics("ref.unresolved");
  ASSERT_EQ(unresolved.size(), 1u);
  EXPECT_EQ(unresolved[0]["path"], "Nowhere/Deeper");
  const auto unknown = diagnostics("ref.unknown_type");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0]["type"], "Nonsense");
  // Members in key order.
  for (const std::string& m : log_.messages()) {
    // Key order has to be read from the raw text, since nlohmann::json sorts object keys when it
    // parses and would hide a wrong order.
    if (m.find("\"ref.missing\"") == std::string::npos) continue;
    EXPECT_LT(m.find("\"code\""), m.find("\"fix\""));
    EXPECT_LT(m.find("\"fix\""), m.find("\"message\""));
  }
}

// The HTML side of the bindings, as the UI module's collector would give it:
// data-refs naming two children of the scripted node.
std::vector<std::pair<std::string, Node*>> html_refs(Node* node) {
  // "both" leads to HtmlBoth here but to SceneBoth in the scene's props. The targets differ so
  // that the test can tell by pointer which side won.
  return {{"both", node->get_node("HtmlBoth")}, {"html_only", node->get_node("HtmlOnly")}};
}

TEST_F(ScriptRefsTest, HtmlDataRefsBindAndTheSceneWinsWhereBothBind) {
  write("scripts/both.luau", R"(local M = {}
M.refs = { both = "Sprite2D", html_only = "Sprite2D" }
function M._ready(self)
  print(self.refs.both ~= nil, self.refs.html_only ~= nil)
end
return M
)");
  // Must be set before the holder enters the tree, as that is when the refs are collected and
  // bound.
  game::set_ui_data_ref_collector(html_refs);
  auto holder = make("Holder", "both.luau");
  Node* scene_both = holder->add_child(make<game::Sprite2D>("SceneBoth"));
  holder->add_child(make<game::Sprite2D>("HtmlBoth"));
  Node* html_only = holder->add_child(make<game::Sprite2D>("HtmlOnly"));
  // Taken before the holder is moved into the tree. The pointer stays good afterwards because the
  // move passes on ownership of the node and does not relocate it.
  auto* inst = dynamic_cast<LuauScriptInstance*>(holder->script());
  inst->add_scene_prop("both", "SceneBoth");
  tree_->root()->add_child(std::move(holder));
  // Reset before the first ASSERT, which would leave the test early on failure and let the
  // collector reach later tests.
  game::set_ui_data_ref_collector(nullptr);

  ASSERT_FALSE(printed().empty());
  EXPECT_EQ(printed().back(), "true\ttrue");
  // The nodes behind the two handles.
  lua_State* L = vm_.state();
  game::luau::lua_getref(L, inst->instance_ref());
  lua_getfield(L, -1, "refs");
  lua_getfield(L, -1, "both");
  EXPECT_EQ(game::live_node_at(L, -1), scene_both);
  // The stack now holds self, refs and the "both" handle, so refs is at -2. With this push there
  // are four values, which the pop below removes.
  lua_getfield(L, -2, "html_only");
  EXPECT_EQ(game::live_node_at(L, -1), html_only);
  lua_pop(L, 4);
  const auto ambiguous = diagnostics("ref.ambiguous");
  ASSERT_EQ(ambiguous.size(), 1u);
  // Comparing the whole object also catches extra keys. The script value is compared with itself,
  // so its content is not checked here.
  EXPECT_EQ(ambiguous[0], (nlohmann::json{
                              {"code", "ref.ambiguous"},
                              {"fix", "assign this ref via scene 'refs' OR HTML data-ref, not both (scene wins)"},
                              {"message", "ref 'both' is assigned by both the scene 'refs' and an HTML data-ref (the "
                                          "scene's wins)"},
                              {"ref", "both"},
                              {"script", ambiguous[0]["script"]},
                          }));
  // The severity is only in the log records; the JSON text does not carry it.
  for (const auto& r : log_.records()) {
    if (r.message.find("ref.ambiguous") != std::string::npos) {
      EXPECT_EQ(r.priority, game::platform::LogPriority::Warning);
    }
  }
  // html_only has no scene path, so it would be reported here if an HTML binding did not count as
  // an assignment.
  EXPECT_TRUE(diagnostics("ref.missing").empty());
}

}  // namespace
}  // namespace script_test
