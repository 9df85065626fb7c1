// UI.spawn_component and UI.update_list over the fixture project's
// components: names, props as attributes and as script strings, the one-root
// rule, and keyed lists kept, replaced in place, freed and appended.
#include <memory>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "script/api/modules/ui_node_lookup.h"
#include "ui/document/html_loader.h"
#include "ui/ui_widgets.h"

namespace api_test {
namespace {

// The card width of 77 px is given just in this sheet, so a spawned card that measures 77 must
// have been styled by the document it joined.
const char* kDoc = R"(<!DOCTYPE html><html><head><style>
  .card { width: 77px; height: 10px; }
</style></head><body>
  <div id="slot"></div>
  <ul id="list"></ul>
</body></html>)";

// Starts each test with an empty slot and an empty list. Spawns go through the script API, while
// the results are read from the C++ nodes and from what the component scripts print.
class UiSpawnTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    std::unique_ptr<game::UIRoot> doc = game::HtmlLoader::load(kDoc, "ui/doc.html", true);
    ASSERT_TRUE(doc);
    doc->set_name("Hud");
    root_ = static_cast<game::UIRoot*>(tree_->root()->add_child(std::move(doc)));
    // Besides Hud and F this defines opts, the callbacks for UI.update_list: the key is the item's
    // id, and the label is the one prop. Changing a label therefore keeps the key but changes the
    // props.
    prelude_ =
        "local Hud = Engine.tree_root():get_node('Hud'); local function F(id) return Hud:find(id) end; "
        "local opts = { key = function(item) return item.id end, props = function(item) return { label = item.label } "
        "end }; ";
  }
  game::UINode* by_id(const std::string& id) { return game::find_ui_node_by_id(root_, id); }
  // The list's items in order, as "key=label".
  std::vector<std::string> list_items() {
    // Reads the key and the label prop from the attributes the spawn left on each item. A missing
    // attribute shows as "?", so a comparison fails visibly.
    std::vector<std::string> out;
    for (const auto& child : by_id("list")->children()) {
      auto* ui = dynamic_cast<game::UINode*>(child.get());
      const std::string* key = ui->find_attribute("__list_key");
      const std::string* label = ui->find_attribute("__prop_label");
      out.push_back((key ? *key : "?") + "=" + (label ? *label : "?"));
    }
    return out;
  }
  // Counts all lines printed so far that begin with the prefix. A count that stays the same across
  // a call therefore means that no further component script started.
  int printed_count(const std::string& prefix) {
    int n = 0;
    for (const std::string& line : printed()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  game::UIRoot* root_ = nullptr;
};

TEST_F(UiSpawnTest, SpawnedComponentJoinsAtTheEndOfTheUpdate) {
  // The title mixes both kinds of quote, angle brackets and an ampersand, which would break the
  // markup if it went in unescaped. The assert inside the script checks that the new node is
  // returned at once, though it joins the tree later.
  ASSERT_EQ(error_of("local n = UI.spawn_component(F('slot'), 'score-card', {title = 'He said \"<hi>\" & \\'bye\\'', "
                     "value = 3, shown = true}); assert(n ~= nil)"),
            "ok");
  EXPECT_EQ(by_id("slot")->child_count(), 0u) << "deferred";
  tree_->update(0.0f);
  ASSERT_EQ(by_id("slot")->child_count(), 1u);
  auto* card = dynamic_cast<game::UINode*>(by_id("slot")->child(0));
  ASSERT_TRUE(card);
  EXPECT_EQ(*card->find_attribute("__component"), "score-card");
  EXPECT_EQ(*card->find_attribute("__component_root"), "1");
  const std::string said = "He said \"<hi>\" & 'bye'";
  EXPECT_EQ(*card->find_attribute("__prop_title"), said) << "escaped in the wrapper, read back unchanged";
  EXPECT_EQ(*card->find_attribute("__prop_value"), "3");
  EXPECT_EQ(*card->find_attribute("__prop_shown"), "true");
  // The component shows its title as text, so the prop must have reached its content as well as
  // the attribute on its root.
  EXPECT_EQ(dynamic_cast<game::UINode*>(card->child(0))->text, said);
  // The component's script sees every prop as a string.
  EXPECT_EQ(printed_count("score-card ready\t" + said + "\t3\tstring\ttrue"), 1);
  // The parent document's sheets style the spawned node.
  renderer_.logical = {320, 240};
  // SetUp does no layout in this fixture, so the width has to be measured here, after the card has
  // joined.
  root_->update_layout(renderer_);
  EXPECT_EQ(card->layout_box().width, 77.0f);
}

TEST_F(UiSpawnTest, ASpawnedComponentsUnknownClassesAreReportedOnceItJoins) {
  // Picks out the messages that start with "UI: ", so that other log output doesn't upset the
  // comparison.
  const auto reports = [this] {
    std::vector<std::string> out;
    for (const std::string& m : log_.messages())
      if (m.rfind("UI: ", 0) == 0) out.push_back(m);
    return out;
  };
  ASSERT_EQ(error_of("UI.spawn_component(F('slot'), 'score-card', {title = 'a', value = 1})"), "ok");
  EXPECT_TRUE(reports().empty()) << "nothing before it joins the document";
  tree_->update(0.0f);
  ASSERT_EQ(by_id("slot")->child_count(), 1u);
  // card is a rule of the document it joined; title and value are nothing.
  EXPECT_EQ(reports(), std::vector<std::string>{"UI: 2 class(es) resolved to neither a Tailwind utility nor a CSS rule "
                                                "(silently dropped): title, value"});
  // Moved to another parent, it is not reported again.
  auto* slot = by_id("slot");
  // remove_child hands ownership back, and add_child puts the same node into the document a second
  // time. A report tied to joining alone would appear twice.
  std::unique_ptr<game::Node> card = slot->remove_child(slot->child(0));
  by_id("list")->add_child(std::move(card));
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(UiSpawnTest, SpawnRefusals) {
  struct Case {
    const char* call;
    const char* error;
  };
  // The refused names show what is checked: a dash must be there, and capitals, underscores, a
  // trailing blank and path parts are all turned down. Prop keys become attribute names, so a
  // blank, quote or bracket in them is refused, and a table as a value has no attribute form.
  const Case cases[] = {
      {"UI.spawn_component(Engine.tree_root(), 'score-card')", "UI.spawn_component: parent must be a live UI node"},
      {"UI.spawn_component(F('slot'), 'card')", "UI.spawn_component: invalid component name 'card'"},
      {"UI.spawn_component(F('slot'), 'Score-Card')", "UI.spawn_component: invalid component name 'Score-Card'"},
      {"UI.spawn_component(F('slot'), 'score_card')", "UI.spawn_component: invalid component name 'score_card'"},
      {"UI.spawn_component(F('slot'), 'my_score-card')", "UI.spawn_component: invalid component name 'my_score-card'"},
      {"UI.spawn_component(F('slot'), 'score-card ')", "UI.spawn_component: invalid component name 'score-card '"},
      {"UI.spawn_component(F('slot'), '../x-y')", "UI.spawn_component: invalid component name '../x-y'"},
      {"UI.spawn_component(F('slot'), 'no-such')",
       "UI.spawn_component: unknown component 'no-such' (expected ui/components/no-such.html)"},
      {"UI.spawn_component(F('slot'), 'twin-root')",
       "UI.spawn_component: component 'twin-root' must expand to exactly one root UI node"},
      {"UI.spawn_component(F('slot'), 'text-only')", "UI.spawn_component: component root is not a UI node"},
      {"UI.spawn_component(F('slot'), 'score-card', {['a b'] = 1})",
       "UI.spawn_component: prop key 'a b' is not a valid attribute name"},
      {"UI.spawn_component(F('slot'), 'score-card', {['x\"><b'] = 1})",
       "UI.spawn_component: prop key 'x\"><b' is not a valid attribute name"},
      {"UI.spawn_component(F('slot'), 'score-card', {x = {}})",
       "UI.spawn_component: prop 'x' must be string, number, or boolean"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.call;
  // Spawns join at the update, so without this call a node queued by a refused spawn would go
  // unnoticed.
  tree_->update(0.0f);
  EXPECT_EQ(by_id("slot")->child_count(), 0u) << "a refused spawn adds nothing";
}

TEST_F(UiSpawnTest, UpdateListKeepsReplacesFreesAndAppends) {
  // Kept as a string so that exactly the same call can be made twice.
  const std::string first =
      "UI.update_list(F('list'), 'list-item', {{id = 'a', label = 'A'}, {id = 'b', label = "
      "'B'}, {id = 'c', label = 'C'}}, opts)";
  ASSERT_EQ(error_of(first), "ok");
  tree_->update(0.0f);
  EXPECT_EQ(list_items(), (std::vector<std::string>{"a=A", "b=B", "c=C"}));
  EXPECT_EQ(printed_count("list-item ready"), 3);
  // Remembers the nodes by address to tell a kept item from a respawned one. The pointers are
  // compared but not followed, since some of these nodes are freed further down.
  std::vector<game::Node*> before;
  for (const auto& c : by_id("list")->children()) before.push_back(c.get());

  // The same items again: nothing spawned, nothing moved.
  ASSERT_EQ(error_of(first), "ok");
  tree_->update(0.0f);
  // The printed lines add up over the test, so still 3 means that the second call started no
  // script.
  EXPECT_EQ(printed_count("list-item ready"), 3);
  ASSERT_EQ(by_id("list")->child_count(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(by_id("list")->child(i), before[i]);

  // b changes: replaced in its place, a and c untouched.
  ASSERT_EQ(error_of("UI.update_list(F('list'), 'list-item', {{id = 'a', label = 'A'}, {id = 'b', label = 'B2'}, "
                     "{id = 'c', label = 'C'}}, opts)"),
            "ok");
  tree_->update(0.0f);
  EXPECT_EQ(list_items(), (std::vector<std::string>{"a=A", "b=B2", "c=C"}));
  EXPECT_EQ(by_id("list")->child(0), before[0]);
  EXPECT_NE(by_id("list")->child(1), before[1]);
  EXPECT_EQ(by_id("list")->child(2), before[2]);
  // The new label is part of the prefix, so this counts the replacement alone and not the first b.
  EXPECT_EQ(printed_count("list-item ready\tB2"), 1);

  // a dropped, d new (listed first): a freed, d after all existing items.
  ASSERT_EQ(error_of("UI.update_list(F('list'), 'list-item', {{id = 'd', label = 'D'}, {id = 'b', label = 'B2'}, "
                     "{id = 'c', label = 'C'}}, opts)"),
            "ok");
  tree_->update(0.0f);
  // The order of the items given does not reorder the list: d comes first in the call but last
  // among the children, behind the kept b and c.
  EXPECT_EQ(list_items(), (std::vector<std::string>{"b=B2", "c=C", "d=D"}));
  EXPECT_EQ(by_id("item-A"), nullptr);

  // A prop dropped is a change too: the item is spawned again without it.
  ASSERT_EQ(error_of("local two = { key = opts.key, props = function(item) return { label = item.label, tone = 'x' } "
                     "end }; UI.update_list(F('list'), 'list-item', {{id = 'c', label = 'C'}}, two)"),
            "ok");
  tree_->update(0.0f);
  ASSERT_EQ(list_items(), (std::vector<std::string>{"c=C"}));
  ASSERT_NE(static_cast<game::UINode*>(by_id("list")->child(0))->find_attribute("__prop_tone"), nullptr);
  ASSERT_EQ(error_of("UI.update_list(F('list'), 'list-item', {{id = 'c', label = 'C'}}, opts)"), "ok");
  tree_->update(0.0f);
  ASSERT_EQ(list_items(), (std::vector<std::string>{"c=C"}));
  // Going back to opts drops tone. Comparing just the props in the new call would find label
  // unchanged and keep the old node, with its outdated attribute.
  EXPECT_EQ(static_cast<game::UINode*>(by_id("list")->child(0))->find_attribute("__prop_tone"), nullptr);

  // Numbers are keys too; an empty list frees everything.
  ASSERT_EQ(error_of("UI.update_list(F('list'), 'list-item', {{id = 7, label = 'N'}}, opts)"), "ok");
  tree_->update(0.0f);
  EXPECT_EQ(list_items(), (std::vector<std::string>{"7=N"}));
  ASSERT_EQ(error_of("UI.update_list(F('list'), 'list-item', {}, opts)"), "ok");
  tree_->update(0.0f);
  EXPECT_EQ(list_items(), (std::vector<std::string>{}));
}

TEST_F(UiSpawnTest, UpdateListErrorsLeaveTheListAsItWas) {
  ASSERT_EQ(error_of("UI.update_list(F('list'), 'list-item', {{id = 'a', label = 'A'}, {id = 'b', label = 'B'}}, "
                     "opts)"),
            "ok");
  tree_->update(0.0f);
  // Taken after the first fill, so the final check sees just what the refused calls add.
  const int spawned = printed_count("list-item ready");
  struct Case {
    const char* call;
    const char* error;
  };
  // Several cases put a valid change, such as b with label B2, before the faulty item. Applying
  // the items one by one would already have replaced b when the error came, so all keys and props
  // must be checked before the list is touched. The callbacks are checked even for an empty list,
  // as two cases show.
  const Case cases[] = {
      {"UI.update_list(F('list'), 'list-item', {{id = 'a', label = 'A2'}, {id = 'a', label = 'A3'}}, opts)",
       "UI.update_list: duplicate key 'a'"},
      {"UI.update_list(F('list'), 'list-item', {{id = 'b', label = 'B2'}, {id = {}, label = 'x'}}, opts)",
       "UI.update_list: opts.key returned non-string for item 2"},
      {"UI.update_list(F('list'), 'list-item', {{id = 'b', label = 'B2'}, {id = 'c'}}, {key = opts.key, props = "
       "function(item, i) if i == 2 then return 'x' end return {label = item.label} end})",
       "UI.update_list: opts.props returned non-table for item 2"},
      {"UI.update_list(F('list'), 'list-item', {{id = 'b', label = 'B2'}, {id = 'c', label = {}}}, opts)",
       "UI.update_list.props: prop 'label' must be string, number, or boolean"},
      {"UI.update_list(F('list'), 'list-item', {{id = 'z', label = 'Z'}}, {key = opts.key, props = function(item, i) "
       "error('props broke') end})",
       "props broke"},
      {"UI.update_list(F('list'), 'item', {{id = 'a', label = 'A2'}}, opts)",
       "UI.update_list: invalid component name 'item' (key 'a')"},
      {"UI.update_list(F('list'), 'list-item', {}, {key = 1, props = opts.props})",
       "UI.update_list: opts.key must be a function"},
      {"UI.update_list(F('list'), 'list-item', {}, {key = opts.key})", "UI.update_list: opts.props must be a function"},
      {"UI.update_list(Engine.tree_root(), 'list-item', {}, opts)", "UI.update_list: parent must be a live UI node"},
  };
  for (const Case& c : cases) {
    const std::string e = error_of(c.call);
    // Searches for the text instead of comparing the whole message, since error() in a script puts
    // the chunk name and line in front of it.
    EXPECT_NE(e.find(c.error), std::string::npos) << c.call << "\n" << e;
    // Updates after each case, so that anything the refused call had queued would take effect now
    // and show in the list below.
    tree_->update(0.0f);
    EXPECT_EQ(list_items(), (std::vector<std::string>{"a=A", "b=B"})) << c.call;
  }
  // Also catches a component that was spawned and freed again, which the list contents alone would
  // not show.
  EXPECT_EQ(printed_count("list-item ready"), spawned) << "nothing was spawned into the tree";
}

}  // namespace
}  // namespace api_test
