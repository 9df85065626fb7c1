// Sequences: serial or parallel timelines of tweens, waits and callbacks,
// advanced by the manager after the standalone tweens.
#include <algorithm>

#include "anim/tween_callbacks.h"
#include "anim/tween_manager.h"

namespace game {
namespace {

uint32_t index_of(uint64_t handle) { return static_cast<uint32_t>(handle & 0xFFFFFFFFu); }
uint32_t generation_of(uint64_t handle) { return static_cast<uint32_t>(handle >> 32); }
// Wraps from 0xFFFFFFFF to 1, so a handle with generation 0 matches no slot.
uint32_t next_generation(uint32_t g) { return g == 0xFFFFFFFFu ? 1u : g + 1u; }

}  // namespace

// Handle 0x0000000300000002 means slot 2, generation 3. The result points into sequences_, which
// create_sequence can grow, so don't keep it across a call that may run a callback.
TweenManager::SequenceSlot* TweenManager::live_sequence(uint64_t handle) {
  const uint32_t q = index_of(handle);
  if (q >= sequences_.size() || !sequences_[q].live || sequences_[q].generation != generation_of(handle)) {
    return nullptr;
  }
  return &sequences_[q];
}

const TweenManager::SequenceSlot* TweenManager::live_sequence(uint64_t handle) const {
  return const_cast<TweenManager*>(this)->live_sequence(handle);
}

// For code that saved the generation before running callbacks and must know whether slot q is
// still the same sequence.
bool TweenManager::sequence_alive(uint32_t q, uint32_t generation) const {
  return q < sequences_.size() && sequences_[q].live && sequences_[q].generation == generation;
}

uint64_t TweenManager::create_sequence(bool parallel) {
  uint32_t q;
  if (!free_sequences_.empty()) {
    q = free_sequences_.back();
    free_sequences_.pop_back();
  } else {
    q = static_cast<uint32_t>(sequences_.size());
    sequences_.emplace_back();
  }
  SequenceSlot& s = sequences_[q];
  // The generation survives the reset, so handles from the slot's earlier use stay stale.
  const uint32_t generation = s.generation;
  s = SequenceSlot{};
  s.generation = generation;
  s.live = 1;
  s.parallel = parallel ? 1 : 0;
  active_sequences_.push_back(q);
  return static_cast<uint64_t>(q) | static_cast<uint64_t>(generation) << 32;
}

// Both slots must be live, which the callers check. The tween's bound node is copied now, into the
// step and into the sequence's own list.
void TweenManager::link_to_sequence(uint32_t q, uint32_t tween) {
  TweenSlot& t = slots_[tween];
  SequenceSlot& s = sequences_[q];
  t.sequence_index = static_cast<int32_t>(q);
  t.sequence_generation = s.generation;
  t.no_overwrite = 1;
  SequenceStep step;
  step.type = 0;
  step.tween_index = tween;
  step.tween_generation = t.generation;
  step.bound_node_id = t.bound_node_id;
  s.steps.push_back(step);
  if (t.bound_node_id != 0) s.bound_nodes.push_back(t.bound_node_id);
  // Only parallel sequences use done, which must keep one flag per step at the same index.
  if (s.parallel) s.done.push_back(0);
}

void TweenManager::unlink(uint32_t tween) {
  slots_[tween].sequence_index = -1;
  slots_[tween].sequence_generation = 0;
}

bool TweenManager::sequence_append(uint64_t sequence, uint64_t tween) {
  SequenceSlot* s = live_sequence(sequence);
  TweenSlot* t = live_slot(tween);
  // A started sequence takes no more steps, and a tween can belong to one sequence at a time.
  if (!s || s->started || !t || t->sequence_index >= 0) return false;
  link_to_sequence(index_of(sequence), index_of(tween));
  return true;
}

// Takes over the reference in every case: it is released at once on failure, otherwise held by the
// step until it runs or the sequence ends.
bool TweenManager::sequence_append_callback(uint64_t sequence, lua_State* state, int32_t ref) {
  SequenceSlot* s = live_sequence(sequence);
  if (!s || s->started) {
    release_tween_ref(state, ref);
    return false;
  }
  SequenceStep step;
  step.type = 1;
  step.state = state;
  step.ref = ref;
  s->steps.push_back(step);
  if (s->parallel) s->done.push_back(0);
  return true;
}

// A wait is a method tween without a callback whose duration is the waiting time. Negative seconds
// count as 0.
bool TweenManager::sequence_append_interval(uint64_t sequence, float seconds, uint64_t& out_tween) {
  SequenceSlot* s = live_sequence(sequence);
  if (!s || s->started) return false;
  TweenRequest r;
  r.target_type = TweenTargetType::Method;
  r.property_id = kMethodPropertyId;
  r.duration = std::max(0.0f, seconds);
  r.no_overwrite = 1;
  const uint64_t tween = start(r);
  // The sequence is looked up again after start. If it is gone, the new tween is killed so that it
  // doesn't run on alone, and out_tween is left unset.
  if (!is_valid_tween(tween) || !live_sequence(sequence)) {
    if (is_valid_tween(tween)) kill_tween(tween);
    return false;
  }
  link_to_sequence(index_of(sequence), index_of(tween));
  out_tween = tween;
  return true;
}

bool TweenManager::bind_sequence(uint64_t sequence, uint64_t node_id) {
  SequenceSlot* s = live_sequence(sequence);
  if (!s) return false;
  // Id 0 drops every bound node, including those copied from appended tweens. Other ids add to the
  // list.
  if (node_id == 0) s->bound_nodes.clear();
  else s->bound_nodes.push_back(node_id);
  return true;
}

bool TweenManager::set_sequence_ignore_time_scale(uint64_t sequence, uint8_t mode) {
  SequenceSlot* s = live_sequence(sequence);
  if (!s) return false;
  s->time_mode = mode;
  return true;
}

bool TweenManager::set_sequence_on_complete(uint64_t sequence, lua_State* state, int32_t ref) {
  SequenceSlot* s = live_sequence(sequence);
  if (!s) {
    release_tween_ref(state, ref);
    return false;
  }
  release_tween_ref(s->state, s->on_complete_ref);
  s->state = state;
  s->on_complete_ref = ref;
  return true;
}

bool TweenManager::set_sequence_native_complete(uint64_t sequence, TweenCompleteFn fn, void* user) {
  SequenceSlot* s = live_sequence(sequence);
  if (!s) return false;
  s->native_complete = fn;
  s->native_complete_user = user;
  return true;
}

bool TweenManager::set_sequence_paused(uint64_t sequence, bool paused) {
  SequenceSlot* s = live_sequence(sequence);
  if (!s) return false;
  s->paused = paused ? 1 : 0;
  return true;
}

bool TweenManager::sequence_is_paused(uint64_t sequence) const {
  const SequenceSlot* s = live_sequence(sequence);
  return s != nullptr && s->paused;
}

bool TweenManager::sequence_is_running(uint64_t sequence) const {
  const SequenceSlot* s = live_sequence(sequence);
  return s != nullptr && !s->paused;
}

bool TweenManager::is_valid_sequence(uint64_t sequence) const { return live_sequence(sequence) != nullptr; }

bool TweenManager::kill_sequence(uint64_t sequence) {
  if (!live_sequence(sequence)) return false;
  end_sequence(index_of(sequence), false);
  // During a step the lists are left alone, since the step may be walking them.
  if (!stepping_) {
    compact_active();
    compact_sequences();
  }
  return true;
}

// Everything needed later is moved out and the slot marked dead before any child is killed or
// callback run. A nested call for this sequence then returns at the first line, and s is not
// touched once callbacks could have moved sequences_.
void TweenManager::end_sequence(uint32_t q, bool complete) {
  if (q >= sequences_.size() || !sequences_[q].live) return;
  SequenceSlot& s = sequences_[q];
  const TweenCompleteFn native = s.native_complete;
  void* const user = s.native_complete_user;
  const int32_t on_complete = s.on_complete_ref;
  lua_State* const state = s.state;
  s.live = 0;
  s.generation = next_generation(s.generation);
  s.native_complete = nullptr;
  s.native_complete_user = nullptr;
  s.on_complete_ref = -1;
  s.state = nullptr;
  std::vector<SequenceStep> steps;
  steps.swap(s.steps);
  s.done.clear();
  s.done_count = 0;
  s.bound_nodes.clear();
  // Children still alive are killed without completion even when the sequence itself completes.
  // The generation check spares a newer tween that has reused the slot.
  for (SequenceStep& step : steps) {
    if (step.type == 1) {
      release_tween_ref(step.state, step.ref);
      step.ref = -1;
    } else if (step.tween_index < slots_.size() && slots_[step.tween_index].live &&
               slots_[step.tween_index].generation == step.tween_generation) {
      unlink(step.tween_index);
      kill(step.tween_index, false);
    }
  }
  // The native completion runs before the Lua one. The Lua reference is released afterwards,
  // whether or not it was called.
  if (complete) {
    if (native) native(user);
    call_tween_callback(state, on_complete);
  }
  release_tween_ref(state, on_complete);
}

// Unscaled only if there is a live UINode tween and the other live tweens are of type Method or
// None. A UINode tween plus a wait gives unscaled, adding a Sprite2D tween gives scaled, and waits
// alone give scaled. The first answer is cached.
bool TweenManager::sequence_uses_unscaled_time(SequenceSlot& q) {
  if (q.auto_computed) return q.auto_unscaled;
  bool unscaled = false;
  for (const SequenceStep& step : q.steps) {
    if (step.type != 0 || step.tween_index >= slots_.size()) continue;
    const TweenSlot& t = slots_[step.tween_index];
    if (!t.live || t.generation != step.tween_generation) continue;
    if (t.target_type == TweenTargetType::UINode) {
      unscaled = true;
    } else if (t.target_type != TweenTargetType::Method && t.target_type != TweenTargetType::None) {
      unscaled = false;
      break;
    }
  }
  q.auto_computed = 1;
  q.auto_unscaled = unscaled ? 1 : 0;
  return unscaled;
}

// True while steps remain; false when all are done or the sequence was ended on the way.
bool TweenManager::advance_sequence(uint32_t q, float dt) {
  return sequences_[q].parallel ? step_parallel_sequence(q, dt) : step_serial_sequence(q, dt);
}

// Advances a child by up to r seconds and leaves the unused time in r. Returns whether the child
// is still live.
bool TweenManager::step_sequence_child(uint32_t tween, float& r) {
  if (tween >= slots_.size() || !slots_[tween].live) return false;
  // A child whose bound node is gone ends without completion and uses no time, so a serial
  // sequence gives all of r to the next step.
  if (slots_[tween].bound_node_id != 0 && owner_->find_node(slots_[tween].bound_node_id) == nullptr) {
    unlink(tween);
    kill(tween, false);
    return false;
  }
  bool finished = false;
  while (r > 0.0f) {
    const float before = r;
    const bool running = step_tween(tween, r);
    if (!running) finished = true;
    // A step that used no time ends the loop, which would otherwise never finish. The finished
    // flag carries the result past this break, so a zero-length tween still completes below.
    if (!(r < before)) break;
    if (!slots_[tween].live) return false;
    if (!running) {
      unlink(tween);
      kill(tween, true);
      return false;
    }
  }
  if (finished && slots_[tween].live) {
    unlink(tween);
    kill(tween, true);
  }
  return slots_[tween].live;
}

// Runs a callback step once; false when the callback ended the sequence.
bool TweenManager::run_callback_step(uint32_t q, uint32_t index) {
  const uint32_t generation = sequences_[q].generation;
  SequenceStep& step = sequences_[q].steps[index];
  const int32_t ref = step.ref;
  lua_State* const state = step.state;
  // Cleared before the call, so that if the callback ends the sequence, end_sequence does not
  // release the same reference again. After the call, step may dangle and is not used.
  step.ref = -1;
  if (ref >= 0 && state != nullptr) {
    call_tween_callback(state, ref);
    release_tween_ref(state, ref);
  }
  return sequence_alive(q, generation);
}

// Time left by one step flows into the next: with dt 0.10 and a tween needing 0.04, the following
// step gets 0.06. Callbacks use no time but need some left, so one placed after a tween that used
// up dt exactly waits for the next frame.
bool TweenManager::step_serial_sequence(uint32_t q, float dt) {
  const uint32_t generation = sequences_[q].generation;
  sequences_[q].started = 1;
  float r = dt;
  while (r > 0.0f && sequences_[q].current_step < sequences_[q].steps.size()) {
    const uint32_t index = sequences_[q].current_step;
    // A copy, because a callback that ends the sequence takes the steps vector away.
    const SequenceStep step = sequences_[q].steps[index];
    if (step.type == 1) {
      if (!run_callback_step(q, index)) return false;
      ++sequences_[q].current_step;
      continue;
    }
    const bool valid = step.tween_index < slots_.size() && slots_[step.tween_index].live &&
                       slots_[step.tween_index].generation == step.tween_generation;
    // A tween that ended by other means is skipped, so it can't block the timeline.
    if (!valid) {
      ++sequences_[q].current_step;
      continue;
    }
    // A paused child holds the sequence at this step, and the rest of this frame's time is
    // dropped.
    if (slots_[step.tween_index].paused) break;
    const bool running = step_sequence_child(step.tween_index, r);
    if (!sequence_alive(q, generation)) return false;
    if (running) break;
    ++sequences_[q].current_step;
  }
  // An empty sequence returns false on its first advance and so counts as finished.
  return sequences_[q].current_step < sequences_[q].steps.size();
}

// Each unfinished child gets the full dt, whatever the others use. Callback steps run in list
// order during the first pass.
bool TweenManager::step_parallel_sequence(uint32_t q, float dt) {
  const uint32_t generation = sequences_[q].generation;
  sequences_[q].started = 1;
  for (uint32_t index = 0; index < sequences_[q].steps.size(); ++index) {
    if (sequences_[q].done[index]) continue;
    const SequenceStep step = sequences_[q].steps[index];
    // Call this only while the sequence is known to be alive, since ending it empties done.
    // done_count must stay equal to the number of set flags.
    auto mark_done = [&] {
      sequences_[q].done[index] = 1;
      ++sequences_[q].done_count;
    };
    if (step.type == 1) {
      if (!run_callback_step(q, index)) return false;
      mark_done();
      continue;
    }
    const bool valid = step.tween_index < slots_.size() && slots_[step.tween_index].live &&
                       slots_[step.tween_index].generation == step.tween_generation;
    if (!valid) {
      mark_done();
      continue;
    }
    // A paused child is not marked done, so it keeps the whole sequence running.
    if (slots_[step.tween_index].paused) continue;
    float r = dt;
    step_sequence_child(step.tween_index, r);
    if (!sequence_alive(q, generation)) return false;
    if (!slots_[step.tween_index].live) mark_done();
  }
  return sequences_[q].done_count < sequences_[q].steps.size();
}

}  // namespace game
