/*
 * The overrides turn a callback into one string, the node's name, a space and a tag, and append it
 * to a vector that the test owns. Node and script entries land in the same vector, so a test can
 * compare the whole sequence at once, including which of the two ran first. The nodes keep a plain
 * pointer to the journal and still write to it from their destructor, so the journal must outlive
 * them.
 */
#pragma once
// A node and a script instance that write every hook they receive into one
// shared journal, so a test can pin the lifecycle order.
#include <memory>
#include <string>
#include <vector>

#include "scene/node.h"
#include "scene/script_instance.h"

namespace game::testing {

using Journal = std::vector<std::string>;

class RecordingNode : public Node {
 public:
  RecordingNode(std::string name, Journal* journal) : Node(std::move(name)), journal_(journal) {}
  // The Node base still exists while this body runs, so name() can be used for the last entry.
  ~RecordingNode() override { log("destroyed"); }
  void enter_tree() override { log("enter"); }
  void ready() override { log("ready"); }
  void exit_tree() override { log("exit"); }
  // std::to_string prints six decimals, so a dt of 0 is logged as "process 0.000000".
  void process(float dt) override { log("process " + std::to_string(dt)); }
  void physics_process(float dt) override { log("physics " + std::to_string(dt)); }
  void subtree_attached() override { log("subtree_attached"); }
  void children_changed() override { log("children_changed"); }
  void parent_changed() override { log("parent_changed"); }
  void input(const SDL_Event&) override { log("input"); }

  void log(const std::string& what) {
    // A null journal makes the node silent; RecordingScript has no such check and needs a real
    // one.
    if (journal_) journal_->push_back(name() + " " + what);
  }

 private:
  Journal* journal_;
};

class RecordingScript : public ScriptInstance {
 public:
  RecordingScript(Node* node, Journal* journal) : node_(node), journal_(journal) {}
  void release() override { log("script release"); }
  void on_enter_tree() override { log("script on_enter_tree"); }
  void call_exit_tree() override { log("script ExitTree"); }
  void resolve_refs() override { log("script refs"); }
  void call_ready() override { log("script Ready"); }
  void call_process(float) override { log("script Process"); }
  // Kept silent, so coroutine ticks add nothing to the expected journals.
  void tick_coroutines(float, float) override {}
  void call_physics_process(float dt) override { log("script PhysicsProcess " + std::to_string(dt)); }
  void call_input(const SDL_Event&) override { log("script Input"); }
  void add_scene_prop(std::string, std::string) override {}

 private:
  void log(const std::string& what) { journal_->push_back(node_->name() + " " + what); }
  Node* node_;
  Journal* journal_;
};

inline std::unique_ptr<RecordingNode> rec(const std::string& name, Journal* j) {
  return std::make_unique<RecordingNode>(name, j);
}

}  // namespace game::testing
