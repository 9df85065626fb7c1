#pragma once
// Runs every tween, shake, punch and sequence of one scene tree. Tweens and
// sequences are named by 64-bit handles: slot index in the low 32 bits, the
// slot's generation in the high 32 bits (never 0), so a kept handle goes
// stale when its slot ends, even after the slot is reused.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "anim/tween_types.h"
#include "scene/scene_tree.h"

struct lua_State;

namespace game {

class Node;

class TweenManager : public SceneTreeExtension {
 public:
  static constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;
  // Method tweens (and sequence waits) use this property id.
  static constexpr uint16_t kMethodPropertyId = 100;

  explicit TweenManager(SceneTree* owner);
  ~TweenManager() override;
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // A handle, or one whose index is kInvalidIndex when the target is unusable
  // or a shake is not allowed on it.
  uint64_t start(const TweenRequest& request);
  // One frame: overwriting, then the tweens, then the sequences.
  void step(float scaled_dt, float unscaled_dt);
  // Ends a live slot; with `complete` its completion callbacks run (the slot
  // is already dead then).
  void kill(uint32_t slot, bool complete);

  // Handle operations: false for a stale handle, which changes nothing.
  bool is_valid_tween(uint64_t handle) const;
  bool kill_tween(uint64_t handle);
  bool set_paused(uint64_t handle, bool paused);
  bool set_delay(uint64_t handle, float seconds);
  bool set_ease(uint64_t handle, uint8_t ease);
  bool set_loops(uint64_t handle, int32_t loops);
  bool set_yoyo(uint64_t handle, bool yoyo);
  bool set_no_overwrite(uint64_t handle, bool no_overwrite);
  // 0 automatic, 1 scaled time, 2 unscaled time.
  bool set_time_mode(uint64_t handle, uint8_t mode);
  // Takes the reference; releases the previous one (or this one when stale).
  bool set_on_complete(uint64_t handle, lua_State* state, int32_t ref);
  bool bind_tween(uint64_t handle, uint64_t node_id);
  bool tween_is_paused(uint64_t handle) const;
  bool tween_is_running(uint64_t handle) const;
  TweenKind tween_kind_of(uint64_t handle) const;
  // The current shake or punch offset of a live tween.
  bool render_offset_of(uint64_t handle, TweenValue& out) const;

  void kill_tweens_of_node(uint64_t node_id);
  void kill_by_target_type(TweenTargetType type);
  void kill_render_post_tweens() { kill_by_target_type(TweenTargetType::RenderPost); }
  void kill_environment_tweens() { kill_by_target_type(TweenTargetType::Environment); }
  // Ends everything without completion.
  void clear();

  // Writes the shake and punch offsets on top of their nodes before drawing;
  // restore takes them off again (unless something else set the value).
  void apply_for_render();
  void restore_after_render();

  // Sequences (serial or parallel timelines of tweens, waits and callbacks).
  uint64_t create_sequence(bool parallel);
  bool sequence_append(uint64_t sequence, uint64_t tween);
  bool sequence_append_callback(uint64_t sequence, lua_State* state, int32_t ref);
  bool sequence_append_interval(uint64_t sequence, float seconds, uint64_t& out_tween);
  bool bind_sequence(uint64_t sequence, uint64_t node_id);
  bool set_sequence_ignore_time_scale(uint64_t sequence, uint8_t mode);
  bool set_sequence_on_complete(uint64_t sequence, lua_State* state, int32_t ref);
  // The UI runtime's completion of a sequence it built.
  bool set_sequence_native_complete(uint64_t sequence, TweenCompleteFn fn, void* user);
  bool set_sequence_paused(uint64_t sequence, bool paused);
  bool sequence_is_paused(uint64_t sequence) const;
  bool sequence_is_running(uint64_t sequence) const;
  bool is_valid_sequence(uint64_t sequence) const;
  bool kill_sequence(uint64_t sequence);
  void end_sequence(uint32_t slot, bool complete);

  size_t active_tween_count() const { return active_.size(); }
  size_t active_sequence_count() const { return active_sequences_.size(); }
  uint64_t active_shake_count() const { return active_shake_count_; }

 private:
  struct TweenSlot {
    uint32_t generation = 1;
    uint8_t live = 0;
    uint64_t serial = 0;
    uint64_t target_node_id = 0;
    TweenTargetType target_type = TweenTargetType::None;
    uint16_t property_id = 0;
    TweenPropertyKind conflict_group = TweenPropertyKind::None;
    TweenValueKind value_kind = TweenValueKind::Float;
    float elapsed = 0.0f;
    float duration = 0.0f;
    float delay = 0.0f;
    int32_t loops = 1;
    TweenValue from, to, delta;
    uint8_t relative = 0, yoyo = 0, overwrite_resolved = 0, started = 0, paused = 0, time_mode = 0, ease = 0,
            no_overwrite = 0;
    uint64_t bound_node_id = 0;
    lua_State* state = nullptr;
    int32_t on_complete_ref = -1;
    TweenCompleteFn native_complete = nullptr;
    void* native_complete_user = nullptr;
    uint8_t capture_from = 1;
    float x1 = 0.0f, y1 = 0.0f, x2 = 1.0f, y2 = 1.0f;
    int32_t method_ref = -1;
    TweenStepFn native_step = nullptr;
    void* native_step_user = nullptr;
    TweenKind kind = TweenKind::Tween;
    float frequency = 0.0f;
    uint8_t fade_out = 1;
    uint32_t seed = 0;
    double shake_time = 0.0;
    TweenValue render_offset;
    int32_t sequence_index = -1;
    uint32_t sequence_generation = 0;
  };
  struct PointBuffer {
    std::vector<Vec2> from;
    std::vector<Vec2> to;
  };
  struct RenderOverride {
    uint64_t node_id;
    uint16_t property_id;
    TweenValue before;
    TweenValue written;
  };
  struct SequenceStep {
    uint8_t type = 0;  // 0 tween, 1 callback
    uint32_t tween_index = kInvalidIndex;
    uint32_t tween_generation = 0;
    uint64_t bound_node_id = 0;
    lua_State* state = nullptr;
    int32_t ref = -1;
  };
  struct SequenceSlot {
    uint8_t live = 0, parallel = 0, started = 0, paused = 0, time_mode = 0, auto_computed = 0, auto_unscaled = 0;
    uint32_t generation = 1;
    uint32_t current_step = 0;
    std::vector<uint8_t> done;
    uint32_t done_count = 0;
    std::vector<SequenceStep> steps;
    lua_State* state = nullptr;
    int32_t on_complete_ref = -1;
    TweenCompleteFn native_complete = nullptr;
    void* native_complete_user = nullptr;
    std::vector<uint64_t> bound_nodes;
  };

  TweenSlot* live_slot(uint64_t handle);
  const TweenSlot* live_slot(uint64_t handle) const;
  SequenceSlot* live_sequence(uint64_t handle);
  const SequenceSlot* live_sequence(uint64_t handle) const;
  bool in_live_sequence(const TweenSlot& s) const;
  void compact_active();
  void compact_sequences();
  void index_node(uint64_t node_id, uint32_t slot);
  void unindex_node(uint64_t node_id, uint32_t slot);
  void resolve_overwrites();
  void advance_standalone(uint32_t index, float dt);
  bool step_tween(uint32_t index, float& r);
  bool begin_tween(uint32_t index);

  // The node of `id`: the one the frame's pass has just looked up, else the tree's.
  Node* target_node(uint64_t id) const {
    return id != 0 && id == hint_id_ ? hint_node_ : owner_->find_node(id);
  }

  // Targets (tween_targets.cpp).
  bool read_property(uint32_t index, TweenValue& out);
  bool apply_value(uint32_t index, double progress);
  bool write_target(const TweenSlot& s, const TweenValue& v);
  bool read_shape_points(uint32_t index);
  bool apply_shape_points(uint32_t index, double progress);
  void compute_shake_offset(TweenSlot& s);

  // Sequences (tween_sequence.cpp).
  bool sequence_uses_unscaled_time(SequenceSlot& q);
  bool advance_sequence(uint32_t seq, float dt);
  bool step_serial_sequence(uint32_t seq, float dt);
  bool step_parallel_sequence(uint32_t seq, float dt);
  bool step_sequence_child(uint32_t tween, float& r);
  bool run_callback_step(uint32_t seq, uint32_t step);
  bool sequence_alive(uint32_t seq, uint32_t generation) const;
  void link_to_sequence(uint32_t seq, uint32_t tween);
  void unlink(uint32_t tween);

  SceneTree* owner_ = nullptr;
  std::vector<TweenSlot> slots_;
  std::vector<PointBuffer> point_buffers_;
  std::vector<uint32_t> free_point_buffers_;
  std::vector<uint32_t> free_slots_;
  std::vector<uint32_t> active_;
  // Dead slots still in the active list (compaction is skipped at 0).
  size_t dead_listed_ = 0;
  // The live tweens that target or are bound to each node, so freeing a node
  // costs its own tweens, not every tween (a scene of many tweened nodes is
  // torn down node by node).
  std::unordered_map<uint64_t, std::vector<uint32_t>> node_tweens_;
  std::vector<uint32_t> scratch_;
  std::vector<SequenceSlot> sequences_;
  std::vector<uint32_t> free_sequences_;
  std::vector<uint32_t> active_sequences_;
  uint64_t next_serial_ = 0;
  bool stepping_ = false;
  std::vector<RenderOverride> overrides_;
  uint64_t active_shake_count_ = 0;
  bool render_applied_ = false;
  // The bound node found by the tween pass, reused by the tween's writes in
  // the same advance (no callback runs between them).
  uint64_t hint_id_ = 0;
  Node* hint_node_ = nullptr;
};

// Offset noise of shakes: value noise with alternating signs on the integer
// lattice, in (-1, 1).
float shake_noise(uint32_t seed, uint32_t axis, double x);

}  // namespace game
