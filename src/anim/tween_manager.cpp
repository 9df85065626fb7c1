#include "anim/tween_manager.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "anim/ease.h"
#include "anim/tween_callbacks.h"
#include "anim/tween_hooks.h"
#include "anim/tween_registry.h"

namespace game {
namespace {

uint32_t index_of(uint64_t handle) { return static_cast<uint32_t>(handle & 0xFFFFFFFFu); }
uint32_t generation_of(uint64_t handle) { return static_cast<uint32_t>(handle >> 32); }
uint64_t make_handle(uint32_t index, uint32_t generation) {
  return static_cast<uint64_t>(index) | static_cast<uint64_t>(generation) << 32;
}
uint32_t next_generation(uint32_t g) { return g == 0xFFFFFFFFu ? 1u : g + 1u; }

// Groups whose overwriting also matches the property id.
bool group_matches_property(TweenPropertyKind g) {
  return g == TweenPropertyKind::UiStyleTransition || g == TweenPropertyKind::RenderPost ||
         g == TweenPropertyKind::Environment || g == TweenPropertyKind::Light3D || g == TweenPropertyKind::Decal;
}

struct ConflictKey {
  uint64_t target;
  uint32_t group_and_property;
  bool operator==(const ConflictKey& o) const {
    return target == o.target && group_and_property == o.group_and_property;
  }
};
struct ConflictKeyHash {
  size_t operator()(const ConflictKey& k) const {
    return std::hash<uint64_t>()(k.target * 0x9E3779B97F4A7C15ull ^ k.group_and_property);
  }
};

}  // namespace

TweenManager::TweenManager(SceneTree* owner) : owner_(owner) {}

TweenManager::~TweenManager() { clear(); }

TweenManager::TweenSlot* TweenManager::live_slot(uint64_t handle) {
  const uint32_t i = index_of(handle);
  if (i >= slots_.size() || !slots_[i].live || slots_[i].generation != generation_of(handle)) return nullptr;
  return &slots_[i];
}

const TweenManager::TweenSlot* TweenManager::live_slot(uint64_t handle) const {
  return const_cast<TweenManager*>(this)->live_slot(handle);
}

bool TweenManager::in_live_sequence(const TweenSlot& s) const {
  if (s.sequence_index < 0) return false;
  const auto q = static_cast<size_t>(s.sequence_index);
  return q < sequences_.size() && sequences_[q].live && sequences_[q].generation == s.sequence_generation;
}

uint64_t TweenManager::start(const TweenRequest& r) {
  const uint64_t refused = make_handle(kInvalidIndex, 0);
  switch (r.target_type) {
    case TweenTargetType::RenderPost:
      if (r.property_id == 0 || !tween_render_post_hooks_installed()) return refused;
      break;
    case TweenTargetType::Environment:
      if (r.property_id == 0 || owner_ == nullptr) return refused;
      break;
    case TweenTargetType::Method:
      if (r.property_id != kMethodPropertyId) return refused;
      break;
    default:
      if (r.target_node_id == 0 || r.target_type == TweenTargetType::None || r.property_id == 0) return refused;
      break;
  }
  const bool shake = r.tween_kind != TweenKind::Tween;
  if (shake) {
    if (r.target_type == TweenTargetType::Method) return refused;
    const TweenPropertyRow* row = find_tween_property(r.target_type, r.property_id);
    if (row == nullptr || row->shake == 0) return refused;
    if (!std::isfinite(r.duration) || !(r.duration > 0.0f)) return refused;
    if (!std::isfinite(r.frequency) || !(r.frequency > 0.0f)) return refused;
  }

  uint32_t index;
  if (!free_slots_.empty()) {
    index = free_slots_.back();
    free_slots_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  TweenSlot& s = slots_[index];
  const uint32_t generation = s.generation;
  s = TweenSlot{};
  s.generation = generation;
  s.live = 1;
  s.serial = next_serial_++;
  s.target_node_id = r.target_node_id;
  s.target_type = r.target_type;
  s.property_id = r.property_id;
  s.conflict_group = r.conflict_group;
  s.value_kind = r.value_kind;
  s.duration = r.duration;
  s.delay = r.delay;
  s.loops = r.loops;
  s.from = r.from;
  s.to = r.to;
  s.delta = r.to;
  s.relative = r.relative;
  s.yoyo = r.yoyo;
  s.ease = r.ease;
  s.no_overwrite = r.no_overwrite;
  s.bound_node_id = r.bound_node_id != 0 ? r.bound_node_id : r.target_node_id;
  s.state = r.state;
  s.on_complete_ref = r.on_complete_ref;
  s.native_complete = r.native_complete;
  s.native_complete_user = r.native_complete_user;
  s.capture_from = r.capture_from;
  s.x1 = r.x1;
  s.y1 = r.y1;
  s.x2 = r.x2;
  s.y2 = r.y2;
  s.method_ref = r.method_ref;
  s.native_step = r.native_step;
  s.native_step_user = r.native_step_user;
  s.kind = r.tween_kind;
  s.frequency = r.frequency;
  s.fade_out = r.fade_out;
  s.render_offset.kind = r.value_kind;
  if (shake) {
    s.conflict_group = TweenPropertyKind::None;
    s.ease = 0;
    s.no_overwrite = 1;
    s.relative = 0;
    s.yoyo = 0;
    s.seed = r.has_seed ? r.seed : static_cast<uint32_t>(s.serial * 0x9E3779B1ull);
    ++active_shake_count_;
  }
  if (r.value_kind == TweenValueKind::PointList) {
    uint32_t b;
    if (!free_point_buffers_.empty()) {
      b = free_point_buffers_.back();
      free_point_buffers_.pop_back();
    } else {
      b = static_cast<uint32_t>(point_buffers_.size());
      point_buffers_.emplace_back();
    }
    point_buffers_[b].to = r.points;
    point_buffers_[b].from.clear();
    const TweenValue pv = TweenValue::points(b, static_cast<uint32_t>(r.points.size()));
    s.from = s.to = s.delta = pv;
  }
  index_node(s.target_node_id, index);
  if (s.bound_node_id != s.target_node_id) index_node(s.bound_node_id, index);
  active_.push_back(index);
  if (scratch_.capacity() < active_.size()) scratch_.reserve(active_.size());
  return make_handle(index, generation);
}

void TweenManager::kill(uint32_t index, bool complete) {
  if (index >= slots_.size() || !slots_[index].live) return;
  TweenSlot& s = slots_[index];
  if (s.value_kind == TweenValueKind::PointList && s.from.points_index < point_buffers_.size()) {
    PointBuffer& b = point_buffers_[s.from.points_index];
    b.from.clear();
    b.to.clear();
    free_point_buffers_.push_back(s.from.points_index);
    s.value_kind = TweenValueKind::Float;
  }
  if (s.kind != TweenKind::Tween) {
    s.kind = TweenKind::Tween;
    if (active_shake_count_ > 0) --active_shake_count_;
  }
  unindex_node(s.target_node_id, index);
  if (s.bound_node_id != s.target_node_id) unindex_node(s.bound_node_id, index);
  ++dead_listed_;
  const TweenCompleteFn native = s.native_complete;
  void* const user = s.native_complete_user;
  const int32_t on_complete = s.on_complete_ref;
  const int32_t method = s.method_ref;
  lua_State* const state = s.state;
  s.native_complete = nullptr;
  s.native_complete_user = nullptr;
  s.native_step = nullptr;
  s.native_step_user = nullptr;
  s.state = nullptr;
  s.bound_node_id = 0;
  s.target_node_id = 0;
  s.conflict_group = TweenPropertyKind::None;
  s.live = 0;
  s.generation = next_generation(s.generation);
  s.on_complete_ref = -1;
  s.method_ref = -1;
  s.sequence_index = -1;
  // `s` may move from here on: callbacks can start tweens.
  if (complete) {
    if (native) native(user);
    call_tween_callback(state, on_complete);
  }
  release_tween_ref(state, on_complete);
  release_tween_ref(state, method);
}

bool TweenManager::is_valid_tween(uint64_t handle) const { return live_slot(handle) != nullptr; }

bool TweenManager::kill_tween(uint64_t handle) {
  if (!live_slot(handle)) return false;
  kill(index_of(handle), false);
  if (!stepping_) compact_active();
  return true;
}

bool TweenManager::set_paused(uint64_t handle, bool paused) {
  TweenSlot* s = live_slot(handle);
  if (!s) return false;
  s->paused = paused ? 1 : 0;
  return true;
}

bool TweenManager::set_delay(uint64_t handle, float seconds) {
  TweenSlot* s = live_slot(handle);
  if (!s) return false;
  s->delay = seconds < 0.0f ? 0.0f : seconds;
  return true;
}

bool TweenManager::set_ease(uint64_t handle, uint8_t ease) {
  TweenSlot* s = live_slot(handle);
  if (!s) return false;
  s->ease = ease;
  return true;
}

bool TweenManager::set_loops(uint64_t handle, int32_t loops) {
  TweenSlot* s = live_slot(handle);
  if (!s) return false;
  s->loops = loops;
  return true;
}

bool TweenManager::set_yoyo(uint64_t handle, bool yoyo) {
  TweenSlot* s = live_slot(handle);
  if (!s) return false;
  s->yoyo = yoyo ? 1 : 0;
  return true;
}

bool TweenManager::set_no_overwrite(uint64_t handle, bool no_overwrite) {
  TweenSlot* s = live_slot(handle);
  if (!s) return false;
  s->no_overwrite = no_overwrite ? 1 : 0;
  return true;
}

bool TweenManager::set_time_mode(uint64_t handle, uint8_t mode) {
  TweenSlot* s = live_slot(handle);
  if (!s) return false;
  s->time_mode = mode;
  return true;
}

bool TweenManager::set_on_complete(uint64_t handle, lua_State* state, int32_t ref) {
  TweenSlot* s = live_slot(handle);
  if (!s) {
    release_tween_ref(state, ref);
    return false;
  }
  release_tween_ref(s->state, s->on_complete_ref);
  s->state = state;
  s->on_complete_ref = ref;
  return true;
}

bool TweenManager::bind_tween(uint64_t handle, uint64_t node_id) {
  TweenSlot* s = live_slot(handle);
  if (!s) return false;
  const uint64_t old = s->bound_node_id;
  const uint32_t slot = index_of(handle);
  if (old != s->target_node_id) unindex_node(old, slot);
  if (node_id != s->target_node_id) index_node(node_id, slot);
  s->bound_node_id = node_id;
  if (!in_live_sequence(*s)) return true;
  SequenceSlot& q = sequences_[static_cast<size_t>(s->sequence_index)];
  const uint32_t index = index_of(handle);
  for (SequenceStep& st : q.steps) {
    if (st.type == 0 && st.tween_index == index && st.tween_generation == s->generation) st.bound_node_id = node_id;
  }
  auto it = std::find(q.bound_nodes.begin(), q.bound_nodes.end(), old);
  if (old != 0 && it != q.bound_nodes.end()) {
    *it = q.bound_nodes.back();
    q.bound_nodes.pop_back();
  }
  if (node_id != 0) q.bound_nodes.push_back(node_id);
  return true;
}

bool TweenManager::tween_is_paused(uint64_t handle) const {
  const TweenSlot* s = live_slot(handle);
  if (!s) return false;
  return s->paused || (in_live_sequence(*s) && sequences_[static_cast<size_t>(s->sequence_index)].paused);
}

bool TweenManager::tween_is_running(uint64_t handle) const {
  const TweenSlot* s = live_slot(handle);
  return s != nullptr && !tween_is_paused(handle);
}

TweenKind TweenManager::tween_kind_of(uint64_t handle) const {
  const TweenSlot* s = live_slot(handle);
  return s ? s->kind : TweenKind::Tween;
}

bool TweenManager::render_offset_of(uint64_t handle, TweenValue& out) const {
  const TweenSlot* s = live_slot(handle);
  if (!s || s->kind == TweenKind::Tween) return false;
  out = s->render_offset;
  return true;
}

void TweenManager::kill_tweens_of_node(uint64_t node_id) {
  if (node_id == 0) return;
  for (size_t k = 0; k < active_sequences_.size(); ++k) {
    const uint32_t q = active_sequences_[k];
    if (!sequences_[q].live) continue;
    const auto& bound = sequences_[q].bound_nodes;
    if (std::find(bound.begin(), bound.end(), node_id) != bound.end()) end_sequence(q, false);
  }
  auto it = node_tweens_.find(node_id);
  if (it != node_tweens_.end()) {
    const std::vector<uint32_t> of_node = it->second;  // kills edit the index
    for (const uint32_t i : of_node) {
      const TweenSlot& s = slots_[i];
      if (!s.live || (s.target_node_id != node_id && s.bound_node_id != node_id)) continue;
      if (in_live_sequence(s)) end_sequence(static_cast<uint32_t>(s.sequence_index), false);
      else kill(i, false);
    }
  }
  // Compaction is amortised here: a scene teardown frees every node in turn.
  if (!stepping_ && dead_listed_ * 2 > active_.size()) compact_active();
}

void TweenManager::kill_by_target_type(TweenTargetType type) {
  for (size_t k = 0; k < active_.size(); ++k) {
    const uint32_t i = active_[k];
    const TweenSlot& s = slots_[i];
    if (!s.live || s.target_type != type) continue;
    if (in_live_sequence(s)) end_sequence(static_cast<uint32_t>(s.sequence_index), false);
    else kill(i, false);
  }
  if (!stepping_) compact_active();
}

void TweenManager::clear() {
  for (size_t k = 0; k < active_sequences_.size(); ++k) end_sequence(active_sequences_[k], false);
  for (size_t k = 0; k < active_.size(); ++k) kill(active_[k], false);
  active_.clear();
  dead_listed_ = 0;
  node_tweens_.clear();
  active_sequences_.clear();
  free_slots_.clear();
  for (uint32_t i = 0; i < slots_.size(); ++i) free_slots_.push_back(i);
  free_sequences_.clear();
  for (uint32_t i = 0; i < sequences_.size(); ++i) free_sequences_.push_back(i);
  overrides_.clear();
  render_applied_ = false;
}

void TweenManager::index_node(uint64_t node_id, uint32_t slot) {
  if (node_id != 0) node_tweens_[node_id].push_back(slot);
}

void TweenManager::unindex_node(uint64_t node_id, uint32_t slot) {
  if (node_id == 0) return;
  auto it = node_tweens_.find(node_id);
  if (it == node_tweens_.end()) return;
  std::vector<uint32_t>& slots = it->second;
  auto at = std::find(slots.begin(), slots.end(), slot);
  if (at != slots.end()) {
    *at = slots.back();
    slots.pop_back();
  }
  if (slots.empty()) node_tweens_.erase(it);
}

void TweenManager::compact_active() {
  if (dead_listed_ == 0) return;
  dead_listed_ = 0;
  size_t w = 0;
  for (const uint32_t i : active_) {
    if (slots_[i].live) active_[w++] = i;
    else free_slots_.push_back(i);
  }
  active_.resize(w);
}

void TweenManager::compact_sequences() {
  size_t w = 0;
  for (const uint32_t q : active_sequences_) {
    if (sequences_[q].live) active_sequences_[w++] = q;
    else free_sequences_.push_back(q);
  }
  active_sequences_.resize(w);
}

void TweenManager::resolve_overwrites() {
  scratch_.clear();
  for (const uint32_t i : active_) {
    TweenSlot& s = slots_[i];
    if (!s.live || s.overwrite_resolved) continue;
    if (s.sequence_index >= 0) {
      s.overwrite_resolved = 1;
      continue;
    }
    scratch_.push_back(i);
  }
  if (scratch_.empty()) return;
  // The newest overwriting tween of each (target, group[, property]) kills
  // every older one of the same key; an older killer would only kill a
  // subset of what the newest kills, so one pass over the tweens suffices.
  std::unordered_map<ConflictKey, uint64_t, ConflictKeyHash> newest;
  for (const uint32_t i : scratch_) {
    TweenSlot& s = slots_[i];
    s.overwrite_resolved = 1;
    if (s.no_overwrite || s.conflict_group == TweenPropertyKind::None) continue;
    if (s.target_node_id == 0 && s.conflict_group != TweenPropertyKind::RenderPost &&
        s.conflict_group != TweenPropertyKind::Environment) {
      continue;
    }
    const ConflictKey key{s.target_node_id, static_cast<uint32_t>(s.conflict_group) << 16 |
                                                (group_matches_property(s.conflict_group) ? s.property_id : 0u)};
    auto [it, inserted] = newest.emplace(key, s.serial);
    if (!inserted) it->second = std::max(it->second, s.serial);
  }
  if (newest.empty()) return;
  for (const uint32_t i : active_) {
    const TweenSlot& s = slots_[i];
    if (!s.live || s.conflict_group == TweenPropertyKind::None) continue;
    const ConflictKey key{s.target_node_id, static_cast<uint32_t>(s.conflict_group) << 16 |
                                                (group_matches_property(s.conflict_group) ? s.property_id : 0u)};
    auto it = newest.find(key);
    if (it != newest.end() && s.serial < it->second) kill(i, false);
  }
}

void TweenManager::step(float scaled_dt, float unscaled_dt) {
  if ((scaled_dt <= 0.0f && unscaled_dt <= 0.0f) || owner_ == nullptr) return;
  compact_active();
  stepping_ = true;
  resolve_overwrites();
  compact_active();

  const size_t count = active_.size();
  for (size_t k = 0; k < count; ++k) {
    const uint32_t i = active_[k];
    const TweenSlot& s = slots_[i];
    if (!s.live || s.sequence_index >= 0) continue;
    Node* const bound = s.bound_node_id != 0 ? owner_->find_node(s.bound_node_id) : nullptr;
    if (s.bound_node_id != 0 && bound == nullptr) {
      kill(i, false);
      continue;
    }
    if (s.paused) continue;
    const bool unscaled = s.time_mode == 2 || (s.time_mode == 0 && s.target_type == TweenTargetType::UINode);
    hint_id_ = s.bound_node_id;
    hint_node_ = bound;
    advance_standalone(i, unscaled ? unscaled_dt : scaled_dt);
    hint_id_ = 0;
    hint_node_ = nullptr;
  }

  const size_t sequence_count = active_sequences_.size();
  for (size_t k = 0; k < sequence_count; ++k) {
    const uint32_t q = active_sequences_[k];
    if (!sequences_[q].live || sequences_[q].paused) continue;
    const uint8_t mode = sequences_[q].time_mode;
    const bool unscaled = mode == 2 || (mode == 0 && sequence_uses_unscaled_time(sequences_[q]));
    const float dt = unscaled ? unscaled_dt : scaled_dt;
    if (!(dt > 0.0f)) continue;
    const bool running = advance_sequence(q, dt);
    if (!running && sequences_[q].live) end_sequence(q, true);
  }

  stepping_ = false;
  compact_active();
  compact_sequences();
}

void TweenManager::advance_standalone(uint32_t i, float dt) {
  float r = dt;
  while (r > 0.0f) {
    const float before = r;
    const bool running = step_tween(i, r);
    if (!(r < before)) {
      if (!running && slots_[i].live) kill(i, true);
      return;
    }
    if (!slots_[i].live) return;
    if (!running) {
      kill(i, true);
      return;
    }
  }
}

bool TweenManager::begin_tween(uint32_t i) {
  TweenSlot& s = slots_[i];
  s.started = 1;
  if (s.target_type == TweenTargetType::Method || s.capture_from == 0) {
    if (s.relative) s.to = add_tween_values(s.from, s.delta);
    return true;
  }
  if (s.kind != TweenKind::Tween) return true;
  if (owner_ == nullptr) return false;
  const bool needs_node = s.target_type != TweenTargetType::RenderPost && s.target_type != TweenTargetType::Environment;
  if (needs_node && owner_->find_node(s.target_node_id) == nullptr) return false;
  if (s.value_kind == TweenValueKind::PointList) return read_shape_points(i);
  TweenValue from;
  if (!read_property(i, from)) return false;
  TweenSlot& t = slots_[i];
  t.from = from;
  if (t.relative) t.to = add_tween_values(t.from, t.delta);
  return true;
}

bool TweenManager::step_tween(uint32_t i, float& r) {
  {
    TweenSlot& s = slots_[i];
    if (s.delay > 0.0f) {
      const float used = std::min(s.delay, r);
      s.delay -= used;
      r -= used;
      if (s.delay > 0.0f) return true;
    }
    if (!s.started && !begin_tween(i)) return false;
  }
  if (!(slots_[i].duration > 0.0f)) {
    if (!apply_value(i, 1.0)) return false;
    TweenSlot& s = slots_[i];
    if (s.live && s.loops > 0) --s.loops;
    return false;
  }
  double progress;
  {
    TweenSlot& s = slots_[i];
    const float used = std::min(s.duration - s.elapsed, r);
    s.elapsed += used;
    r -= used;
    if (s.kind != TweenKind::Tween) s.shake_time += static_cast<double>(used);
    const float t = s.elapsed / s.duration;
    if (s.ease == static_cast<uint8_t>(Ease::cubic_bezier)) {
      if (t <= 0.0f) progress = 0.0;
      else if (t >= 1.0f) progress = 1.0;
      else progress = bezier_coordinate(s.y1, s.y2, solve_bezier_x(s.x1, s.x2, t));
    } else {
      progress = evaluate_ease(s.ease, t);
    }
  }
  if (!apply_value(i, progress) || !slots_[i].live) return false;
  if (slots_[i].elapsed < slots_[i].duration) return true;
  if (!apply_value(i, 1.0) || !slots_[i].live) return false;
  TweenSlot& s = slots_[i];
  if (s.loops == 0) return false;
  if (s.loops > 0 && --s.loops == 0) return false;
  if (s.yoyo) {
    if (s.value_kind == TweenValueKind::PointList) {
      PointBuffer& b = point_buffers_[s.from.points_index];
      b.from.swap(b.to);
    } else {
      std::swap(s.from, s.to);
    }
  }
  s.elapsed = 0.0f;
  return true;
}

}  // namespace game
