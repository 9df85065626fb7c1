// Engine.find_ui's cache as scripts meet it: a miss is not searched again
// until nodes enter or leave the tree, a hit is dropped once its node leaves
// the tree or loses the id, set_attr "id" forgets both ids, and the cache
// empties itself at its size limit.
#include <memory>
#include <string>
#include <utility>

#include "api_fixture.h"
#include "script/api/modules/ui_node_lookup.h"
#include "ui/document/html_loader.h"
#include "ui/ui_widgets.h"

namespace api_test {
namespace {

const char* kDoc = R"(<!DOCTYPE html><html><body>
  <div id="box"></div><div id="other"></div>
</body></html>)";

class FindUiCacheTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    std::unique_ptr<game::UIRoot> doc = game::HtmlLoader::load(kDoc, "ui/doc.html", true);
    ASSERT_TRUE(doc);
    doc->set_name("Hud");
    root_ = static_cast<game::UIRoot*>(tree_->root()->add_child(std::move(doc)));
  }
  // The `id` attribute of what Engine.find_ui(id) returns, or "nil".
  std::string found(const std::string& id) { return eval("(Engine.find_ui('" + id + "') or {id = 'nil'}).id"); }
  game::UINode* by_id(const std::string& id) { return game::find_ui_node_by_id(root_, id); }
  game::UIRoot* root_ = nullptr;
};

TEST_F(FindUiCacheTest, AMissWaitsForTheTreeToChange) {
  EXPECT_EQ(found("later"), "nil");
  ASSERT_EQ(tree_->find_ui_cache().count("later"), 1u);
  EXPECT_EQ(tree_->find_ui_cache()["later"].node_id, 0u);
  // An id written behind the members' back is not seen: the miss stands.
  by_id("other")->attributes["id"] = "later";
  EXPECT_EQ(found("later"), "nil");
  // Any node entering the tree makes it search again.
  tree_->root()->add_child(std::make_unique<game::Node>("Plain"));
  EXPECT_EQ(found("later"), "later");
}

TEST_F(FindUiCacheTest, ANodeAddedAfterAMissIsFound) {
  EXPECT_EQ(found("fresh"), "nil");
  std::unique_ptr<game::UIRoot> more =
      game::HtmlLoader::load("<html><body><p id=\"fresh\"></p></body></html>", "ui/more.html", true);
  ASSERT_TRUE(more);
  // Deferred: not found before the end of the update.
  tree_->add_child_deferred(tree_->root(), std::move(more));
  EXPECT_EQ(found("fresh"), "nil");
  tree_->update(0.0f);
  EXPECT_EQ(found("fresh"), "fresh");
}

TEST_F(FindUiCacheTest, AHitStopsWhenItsNodeLeavesOrIsFreed) {
  EXPECT_EQ(found("box"), "box");
  game::UINode* box = by_id("box");
  EXPECT_EQ(tree_->find_ui_cache()["box"].node_id, box->node_id());
  // Detached but alive: a fresh search would not find it, nor does the cache.
  std::unique_ptr<game::Node> held = box->parent()->remove_child(box);
  EXPECT_EQ(found("box"), "nil");
  root_->add_child(std::move(held));
  EXPECT_EQ(found("box"), "box");
  // Freed at the end of the update.
  ASSERT_EQ(error_of("Engine.find_ui('box'):remove()"), "ok");
  EXPECT_EQ(found("box"), "box") << "queued, still in the tree";
  tree_->update(0.0f);
  EXPECT_EQ(found("box"), "nil");
}

TEST_F(FindUiCacheTest, SetAttrIdForgetsTheOldAndTheNewId) {
  EXPECT_EQ(found("box"), "box");
  EXPECT_EQ(found("ghost"), "nil");
  const uint64_t generation = tree_->structure_generation();
  ASSERT_EQ(error_of("Engine.find_ui('box'):set_attr('id', 'crate')"), "ok");
  EXPECT_EQ(found("box"), "nil");
  EXPECT_EQ(found("crate"), "crate");
  // A cached miss is searched again once a node takes the id.
  ASSERT_EQ(error_of("Engine.find_ui('other'):set_attr('id', 'ghost')"), "ok");
  EXPECT_EQ(found("ghost"), "ghost");
  EXPECT_EQ(found("other"), "nil");
  EXPECT_EQ(tree_->structure_generation(), generation) << "no node entered or left";
  // A hit whose node lost the id behind the members' back searches again.
  by_id("crate")->attributes["id"] = "box";
  EXPECT_EQ(found("crate"), "nil");
}

TEST_F(FindUiCacheTest, TheCacheEmptiesAtItsLimit) {
  for (size_t i = 0; i < game::kFindUiCacheLimit; ++i) {
    game::find_ui_in_tree(*tree_, "missing-" + std::to_string(i));
  }
  EXPECT_EQ(tree_->find_ui_cache().size(), game::kFindUiCacheLimit);
  EXPECT_EQ(found("box"), "box");
  EXPECT_EQ(tree_->find_ui_cache().size(), 1u);
}

}  // namespace
}  // namespace api_test
