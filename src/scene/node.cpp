/*
 * Keeps the tree of owned nodes: insertion, removal, path lookup, script attachment and the
 * recursive walks that deliver hooks. Adding below a node that is in a tree runs the enter hooks
 * parent first, then the ready hooks children first. Removal runs the exit hooks children first,
 * while the parent links still stand. Inserts, removals and script changes bump one process-wide
 * counter, which lets cached walks notice that they are stale.
 */
#include "scene/node.h"

#include <algorithm>
#include <atomic>

#include "scene/scene_tree.h"
#include "scene/script_instance.h"

namespace game {

namespace {
// Starts at 1 so that a zero stamp never matches.
std::atomic<uint64_t> g_tree_edits{1};
// Relaxed order keeps the count exact but publishes nothing else: a thread that reads a new count
// cannot rely on seeing the edit behind it.
void note_tree_edit() { g_tree_edits.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

uint64_t Node::tree_edit_count() { return g_tree_edits.load(std::memory_order_relaxed); }

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
  if (node_id_ != 0 && id_owner_) id_owner_->unregister_node_id(node_id_);
  // Weak references expire before the script and children are torn down, so code run by that
  // teardown cannot take this node for a live one.
  lifetime_token_.reset();
  release_script();
  // Children go in order; each unregisters its own id.
  for (auto& c : children_) c.reset();
  children_.clear();
}

void Node::release_script() {
  if (!script_) return;
  note_tree_edit();
  script_->release();
  script_.reset();
}

Node* Node::add_child(std::unique_ptr<Node> child) { return insert_child(children_.size(), std::move(child)); }

Node* Node::insert_child(size_t index, std::unique_ptr<Node> child) {
  if (!child) return nullptr;
  Node* raw = child.get();
  raw->parent_ = this;
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  note_tree_edit();
  raw->parent_changed();
  children_changed();
  // The whole subtree enters before any of it becomes ready, so a ready hook finds its siblings
  // and descendants already inside the tree.
  if (tree_) {
    raw->propagate_enter_tree(tree_);
    raw->subtree_attached();
    raw->propagate_ready();
  }
  return raw;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
  if (!child || it == children_.end()) return nullptr;
  if (child->tree_) child->propagate_exit_tree();
  child->parent_ = nullptr;
  child->parent_changed();
  // Exit hooks may have reordered the children: find the child again.
  it = std::find_if(children_.begin(), children_.end(),
                    [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
  std::unique_ptr<Node> owned = std::move(*it);
  children_.erase(it);
  note_tree_edit();
  // Runs after the erase, so a hook that rebuilds from the children no longer sees the removed
  // one. parent_changed ran earlier, with the child still listed.
  children_changed();
  return owned;
}

std::shared_ptr<const uint8_t> Node::ensure_lifetime_token() {
  if (!lifetime_token_) lifetime_token_ = std::make_shared<const uint8_t>(0);
  return lifetime_token_;
}

Node* Node::get_node(std::string_view path) {
  Node* current = this;
  if (!path.empty() && path.front() == '/') {
    if (!tree_) return nullptr;
    current = tree_->root();
    path.remove_prefix(1);
  }
  // Takes one segment per round: "A/../B" goes to A, back up, then to B. Empty and "." segments
  // are skipped, so "A//B" equals "A/B" and an empty path returns the starting node. Among
  // siblings with the same name the first one wins; ".." above the topmost node gives null.
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      current = current->parent_;
      if (!current) return nullptr;
      continue;
    }
    Node* next = nullptr;
    for (const auto& c : current->children_) {
      if (c->name_ == segment) {
        next = c.get();
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
  }
  return current;
}

void Node::set_script(const ScriptClass* script_class) {
  if (script_) {
    // Outside a tree no exit call is due: propagate_exit_tree made it before clearing tree_, or
    // the node never entered.
    if (tree_) script_->call_exit_tree();
    release_script();
  }
  if (!script_class) return;
  ScriptInstanceFactory factory = script_instance_factory();
  // The old script is already released here, so without a factory the node ends up with none.
  if (!factory) return;
  attach_script_instance(factory(*script_class, *this));
}

void Node::attach_script_instance(std::unique_ptr<ScriptInstance> instance) {
  if (script_) {
    if (tree_) script_->call_exit_tree();
    release_script();
  }
  script_ = std::move(instance);
  note_tree_edit();
  // A script attached before the first ready pass is started by propagate_ready instead, which
  // runs the node's own ready() first.
  if (script_ && tree_ && ready_) {
    script_->resolve_refs();
    script_->call_ready();
  }
}

void Node::propagate_enter_tree(SceneTree* tree) {
  tree_ = tree;
  if (tree) tree->note_structure_change();
  // Re-entry keeps the old id. The notice below goes to the tree that issued it, which may not be
  // the one being entered.
  if (tree && node_id_ == 0) tree->ensure_node_id(this);
  if (script_) script_->on_enter_tree();
  enter_tree();
  if (node_id_ != 0 && id_owner_) id_owner_->notify_node_tree(node_id_, true);
  // Index loop: an enter hook may only append through the deferred queue,
  // but a direct insert must not invalidate the walk.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_enter_tree(tree);
}

void Node::propagate_ready() {
  // Children are walked even when this node is already ready, since new ones may have been added
  // below it in the meantime.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_ready();
  if (ready_) return;
  ready_ = true;
  ready();
  if (script_) {
    script_->resolve_refs();
    script_->call_ready();
  }
}

void Node::propagate_exit_tree() {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_exit_tree();
  exit_tree();
  if (script_) script_->call_exit_tree();
  if (node_id_ != 0 && id_owner_) id_owner_->notify_node_tree(node_id_, false);
  if (tree_) tree_->note_structure_change();
  // Cleared last, so exit hooks and the script's exit call can still reach the tree.
  tree_ = nullptr;
}

void Node::propagate_process(float dt) {
  process(dt);
  if (script_) {
    script_->call_process(dt);
    script_->tick_coroutines(dt, tree_ ? tree_->unscaled_frame_time() : dt);
  }
  // The size is read again each round, so a child appended during this walk is processed in the
  // same frame.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_process(dt);
}

void Node::propagate_physics_process(float dt) {
  physics_process(dt);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_physics_process(dt);
}

void Node::propagate_script_physics_process(float dt) {
  if (script_) script_->call_physics_process(dt);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_script_physics_process(dt);
}

void Node::propagate_input(const SDL_Event& event) {
  // Returning here skips the UI root's whole subtree, not just the node itself.
  if (SceneTree::is_ui_root(this)) return;
  input(event);
  if (script_) script_->call_input(event);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_input(event);
}

}  // namespace game
