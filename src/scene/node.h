#pragma once
// The base of every object in a running scene. A parent owns its children;
// the SceneTree owns the root. Hooks are driven by the tree's traversals.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

union SDL_Event;

namespace game {

class Renderer;
class SceneTree;
class ScriptClass;
class ScriptInstance;

class Node {
 public:
  Node() = default;
  explicit Node(std::string name);
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Hooks, all empty here.
  virtual void enter_tree() {}
  virtual void ready() {}
  virtual void exit_tree() {}
  virtual void process(float /*dt*/) {}
  virtual void input(const SDL_Event& /*event*/) {}
  virtual void draw_2d(Renderer& /*renderer*/) {}
  virtual void physics_process(float /*dt*/) {}
  virtual void subtree_attached() {}
  virtual void children_changed() {}
  virtual void parent_changed() {}

  const std::string& name() const { return name_; }
  // Replaces the name only: no hook runs, the id stays.
  void set_name(std::string name) { name_ = std::move(name); }
  Node* parent() const { return parent_; }
  SceneTree* tree() const { return tree_; }
  bool is_inside_tree() const { return tree_ != nullptr; }
  uint64_t node_id() const { return node_id_; }
  // The tree that issued the node id (null before the first entry). It stays
  // while the node lives, also after the node left that tree.
  SceneTree* id_owner() const { return id_owner_; }
  bool is_ready() const { return ready_; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  size_t child_count() const { return children_.size(); }
  Node* child(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  ScriptInstance* script() const { return script_.get(); }
  // Counts every change of any node's children or script instance, in any
  // tree. Walks that cache what a subtree holds compare it to notice edits.
  static uint64_t tree_edit_count();

  Node* add_child(std::unique_ptr<Node> child);
  // An index past the end appends. The child must have no parent.
  Node* insert_child(size_t index, std::unique_ptr<Node> child);
  // Hands ownership back; null (and nothing changed) when not a child of this node.
  std::unique_ptr<Node> remove_child(Node* child);

  // Created on demand; only the node holds it strongly, so weak references
  // expire when the node is destroyed.
  std::shared_ptr<const uint8_t> ensure_lifetime_token();

  // "/"-separated path: names, "." and ".."; a leading "/" starts at the
  // tree's root. Null when any step fails.
  Node* get_node(std::string_view path);

  // Replaces the script instance (null detaches).
  void set_script(const ScriptClass* script_class);
  // Attaches an already created instance (the script host's own path).
  void attach_script_instance(std::unique_ptr<ScriptInstance> instance);

  // Traversals the tree drives on its root.
  void propagate_enter_tree(SceneTree* tree);
  void propagate_ready();
  void propagate_exit_tree();
  void propagate_process(float dt);
  void propagate_physics_process(float dt);
  void propagate_script_physics_process(float dt);
  void propagate_input(const SDL_Event& event);

 private:
  friend class SceneTree;
  void release_script();

  std::string name_;
  Node* parent_ = nullptr;
  SceneTree* tree_ = nullptr;
  uint64_t node_id_ = 0;
  SceneTree* id_owner_ = nullptr;
  bool ready_ = false;
  std::vector<std::unique_ptr<Node>> children_;
  std::unique_ptr<ScriptInstance> script_;
  std::shared_ptr<const uint8_t> lifetime_token_;
};

}  // namespace game
