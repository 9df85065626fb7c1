/*
 * Checks the order of node callbacks, path lookup, and who owns a node as it moves in and out of a
 * tree. Recording nodes and scripts append lines to one shared Journal, and comparing the whole
 * journal fixes both which hooks ran and in what order. Tests clear it after their setup so that
 * it holds just the step under test.
 */
#include "scene/node.h"

#include <gtest/gtest.h>

#include "recording_node.h"
#include "scene/scene_tree.h"

namespace game {
namespace {

using testing::Journal;
using testing::rec;
using testing::RecordingNode;
using testing::RecordingScript;

TEST(Node, InsertChildIndexClampsAndOrders) {
  Node parent("p");
  parent.add_child(std::make_unique<Node>("a"));
  parent.add_child(std::make_unique<Node>("b"));
  parent.insert_child(0, std::make_unique<Node>("first"));
  // An index past the end is clamped, so 99 appends after "b".
  parent.insert_child(99, std::make_unique<Node>("last"));
  std::vector<std::string> names;
  for (const auto& c : parent.children()) names.push_back(c->name());
  EXPECT_EQ(names, (std::vector<std::string>{"first", "a", "b", "last"}));
  EXPECT_EQ(parent.child(0)->parent(), &parent);
}

TEST(Node, DetachedInsertRunsOnlyParentAndChildrenHooks) {
  Journal j;
  auto p = rec("P", &j);
  p->add_child(rec("C", &j));
  EXPECT_EQ(j, (Journal{"C parent_changed", "P children_changed"}));
}

TEST(Node, InsertIntoTreeRunsEnterPreOrderThenReadyPostOrder) {
  Journal j;
  SceneTree tree;
  Node* p = tree.root()->add_child(rec("P", &j));
  auto c = rec("C", &j);
  c->add_child(rec("G", &j));
  c->attach_script_instance(std::make_unique<RecordingScript>(c.get(), &j));
  j.clear();
  p->add_child(std::move(c));
  // Enter runs from C down to G and ready comes back up from G to C. The script hears of entry
  // before its own node does, but gets its refs and Ready after the node is ready.
  EXPECT_EQ(j, (Journal{"C parent_changed", "P children_changed", "C script on_enter_tree", "C enter", "G enter",
                        "C subtree_attached", "G ready", "C ready", "C script refs", "C script Ready"}));
}

TEST(Node, ReinsertedNodeIsNotReadiedTwice) {
  Journal j;
  SceneTree tree;
  auto n = rec("N", &j);
  // Ownership passes to the tree and back, so this raw pointer stays usable only because the tree
  // or `back` holds the node throughout.
  RecordingNode* raw = n.get();
  raw->attach_script_instance(std::make_unique<RecordingScript>(raw, &j));
  tree.root()->add_child(std::move(n));
  const uint64_t id = raw->node_id();
  auto back = tree.root()->remove_child(raw);
  ASSERT_TRUE(back);
  EXPECT_FALSE(raw->is_inside_tree());
  j.clear();
  tree.root()->add_child(std::move(back));
  EXPECT_EQ(raw->node_id(), id);
  // Ready runs once in a node's life, while enter runs again on each insertion.
  EXPECT_EQ(std::count(j.begin(), j.end(), "N ready"), 0);
  EXPECT_EQ(std::count(j.begin(), j.end(), "N script Ready"), 0);
  EXPECT_EQ(std::count(j.begin(), j.end(), "N enter"), 1);
}

TEST(Node, RemoveChildExitsPostOrderAndRefusesStrangers) {
  Journal j;
  SceneTree tree;
  Node* p = tree.root()->add_child(rec("P", &j));
  Node* c = p->add_child(rec("C", &j));
  Node stranger("S");
  EXPECT_EQ(p->remove_child(&stranger), nullptr);
  j.clear();
  auto owned = tree.root()->remove_child(p);
  // C stays attached to P, so it exits without a parent_changed line. `owned` keeps both alive for
  // the check that follows.
  EXPECT_EQ(j, (Journal{"C exit", "P exit", "P parent_changed"}));
  EXPECT_EQ(c->tree(), nullptr);
}

TEST(Node, GetNodePaths) {
  SceneTree tree;
  Node* a = tree.root()->add_child(std::make_unique<Node>("A"));
  Node* b = tree.root()->add_child(std::make_unique<Node>("B"));
  Node* bc = b->add_child(std::make_unique<Node>("C"));
  Node* dup1 = a->add_child(std::make_unique<Node>("D"));
  a->add_child(std::make_unique<Node>("D"));
  Node detached("X");
  struct Case {
    Node* from;
    const char* path;
    Node* want;
  };
  // A leading slash starts at the root, while empty segments, "." and a trailing slash change
  // nothing. Going above the root, or using an absolute path from a detached node, gives null. Of
  // two children named D, the first added wins.
  const Case cases[] = {
      {a, "../B/C", bc}, {a, "/", tree.root()}, {a, "/B//C", bc}, {tree.root(), "..", nullptr},
      {&detached, "/A", nullptr}, {a, "D", dup1}, {a, "", a}, {a, "./D/", dup1}, {a, "Nope", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.from->get_node(c.path), c.want) << c.path;
}

TEST(Node, DetachingScriptInTreeRunsExitTree) {
  Journal j;
  SceneTree tree;
  Node* n = tree.root()->add_child(rec("N", &j));
  n->attach_script_instance(std::make_unique<RecordingScript>(n, &j));
  EXPECT_EQ(j.back(), "N script Ready");  // attached to a ready node: refs and Ready now
  j.clear();
  n->set_script(nullptr);
  EXPECT_EQ(j, (Journal{"N script ExitTree", "N script release"}));
  EXPECT_EQ(n->script(), nullptr);
}

TEST(Node, LifetimeTokenExpiresWithTheNode) {
  auto n = std::make_unique<Node>("n");
  // A weak pointer does not keep the token alive, so its expiry shows that the node was the last
  // owner.
  std::weak_ptr<const uint8_t> weak = n->ensure_lifetime_token();
  EXPECT_EQ(n->ensure_lifetime_token(), weak.lock());
  n.reset();
  EXPECT_TRUE(weak.expired());
}

TEST(Node, ScriptPhysicsUsersNeverNegative) {
  // The count is shared between tests, so this first brings it to exactly 2 whatever it was.
  // Adding -5 would then give -3, which is held at 0.
  script_physics_users_add(2 - script_physics_users());
  script_physics_users_add(-5);
  EXPECT_EQ(script_physics_users(), 0);
}

}  // namespace
}  // namespace game
