/*
 * Keeps the main thread's tables of groups and voices and hands the mixing thread a view of them.
 * Ids pair a slot index with a generation, so an id that outlived its object resolves to null.
 * Structural changes alter the tables and then call publish(), which swaps in a whole new plan;
 * parameter changes are short stores inside edit(). A removed object has to outlive the publish()
 * that drops it, since the old plan still points at it.
 */
#include "audio/mix_graph.h"

#include <algorithm>
#include <cmath>

#include "audio/mix_graph_state.h"

namespace game {

MixGraph::MixGraph(MixFormat format) : format_(format), plan_(std::make_unique<MixPlan>()) {
  format_.channels = std::clamp<uint32_t>(format_.channels, 1, kMixMaxChannels);
  if (format_.sample_rate == 0) format_.sample_rate = 48000;
  // Slot 0 stays empty in both tables, so the first group or voice gets index 1 and no live object
  // has index 0.
  groups_.resize(1);
  voices_.resize(1);
}

MixGraph::~MixGraph() = default;

void MixGraph::set_output_gain(float gain) {
  output_gain_ = gain;
  edit([&] { render_output_gain_ = finite_or_zero(gain); });
}

MixGroupState* MixGraph::group(MixGroupId id) const {
  if (!id || id.index >= groups_.size()) return nullptr;
  const Slot<MixGroupState>& slot = groups_[id.index];
  return slot.generation == id.generation ? slot.object.get() : nullptr;
}

MixVoiceState* MixGraph::voice(MixVoiceId id) const {
  if (!id || id.index >= voices_.size()) return nullptr;
  const Slot<MixVoiceState>& slot = voices_[id.index];
  // Destroying a voice raises its slot's generation: once slot 3 goes from 1 to 2, the id with
  // index 3 and generation 1 finds null, even if a new voice sits there.
  return slot.generation == id.generation ? slot.object.get() : nullptr;
}

void MixGraph::publish() {
  auto plan = std::make_unique<MixPlan>();
  plan->groups.reserve(group_order_.size());
  // Parents come before children without sorting: a parent must exist when its child is created,
  // and afterwards a parent link can only become null.
  for (uint32_t index : group_order_) {
    MixGroupState* g = groups_[index].object.get();
    plan->groups.push_back({g, g->parent, g->chain});
  }
  for (const Slot<MixVoiceState>& slot : voices_) {
    if (slot.object) plan->voices.push_back({slot.object.get(), slot.object->target});
  }
  edit([&] { plan_.swap(plan); });
  // `plan` now holds the old one, freed here, off the lock.
}

MixGroupId MixGraph::create_group(MixGroupId parent) {
  auto g = std::make_unique<MixGroupState>();
  // A parent id that no longer resolves gives null, so the group feeds the endpoint.
  g->parent = group(parent);
  g->buffer.assign(static_cast<size_t>(kMixBlockFrames) * format_.channels, 0.0f);
  MixGroupId id;
  id.index = static_cast<uint32_t>(groups_.size());
  id.generation = 1;
  groups_.push_back({std::move(g), 1});
  group_order_.push_back(id.index);
  publish();
  return id;
}

void MixGraph::destroy_group(MixGroupId id) {
  MixGroupState* g = group(id);
  if (g == nullptr) return;
  // What fed this group now feeds the endpoint.
  for (Slot<MixGroupState>& slot : groups_) {
    if (slot.object && slot.object->parent == g) slot.object->parent = nullptr;
  }
  for (Slot<MixVoiceState>& slot : voices_) {
    if (slot.object && slot.object->target == g) slot.object->target = nullptr;
  }
  // Held until the function returns: the current plan names this group up to the swap in
  // publish(), and the mixing thread may be using it. The slot is not reused, as create_group
  // always appends.
  std::unique_ptr<MixGroupState> dead = std::move(groups_[id.index].object);
  ++groups_[id.index].generation;
  group_order_.erase(std::remove(group_order_.begin(), group_order_.end(), id.index), group_order_.end());
  publish();
}

bool MixGraph::has_group(MixGroupId id) const { return group(id) != nullptr; }

void MixGraph::set_group_fade(MixGroupId id, float from, float to, uint64_t frames) {
  MixGroupState* g = group(id);
  if (g == nullptr) return;
  const float f = finite_or_zero(from), t = finite_or_zero(to);
  edit([&] {
    // A ramp still running goes on from where it stands: jumping to `from`
    // would click.
    if (g->fade_pos < g->fade_length) {
      // A fade from 0 to 1 over 100 frames, replaced at frame 25, continues from 0.25, and the
      // caller's `from` is ignored.
      g->fade_from = g->fade_from + (g->fade_to - g->fade_from) *
                                        static_cast<float>(static_cast<double>(g->fade_pos) / g->fade_length);
    } else {
      g->fade_from = f;
    }
    g->fade_to = t;
    g->fade_length = frames;
    g->fade_pos = 0;
  });
}

void MixGraph::set_group_gain(MixGroupId id, float gain) {
  MixGroupState* g = group(id);
  if (g == nullptr) return;
  const float v = finite_or_zero(gain);
  edit([&] { g->target_gain = v; });
}

void MixGraph::set_group_effects(MixGroupId id, std::vector<MixEffect*> chain) {
  MixGroupState* g = group(id);
  if (g == nullptr) return;
  g->chain = std::move(chain);
  publish();
}

MixVoiceId MixGraph::create_voice(std::unique_ptr<MixSource> source, MixGroupId target) {
  if (!source) return {};
  auto v = std::make_unique<MixVoiceState>();
  v->source_format = source->format();
  v->source_format.channels = std::clamp<uint32_t>(v->source_format.channels, 1, kMixMaxChannels);
  if (v->source_format.sample_rate == 0) v->source_format.sample_rate = format_.sample_rate;
  // A 44100 Hz source in a 48000 Hz graph gives 0.91875 source frames per graph frame, before
  // pitch.
  v->rate_ratio = static_cast<double>(v->source_format.sample_rate) / format_.sample_rate;
  v->source = std::move(source);
  v->target = group(target);
  v->window.assign(static_cast<size_t>(kMixVoiceWindowFrames) * v->source_format.channels, 0.0f);
  MixVoiceId id;
  // The slot freed last is reused first. destroy_voice has already raised its generation, so the
  // new id differs from the one just retired.
  if (!free_voice_slots_.empty()) {
    id.index = free_voice_slots_.back();
    free_voice_slots_.pop_back();
  } else {
    id.index = static_cast<uint32_t>(voices_.size());
    voices_.emplace_back();
  }
  id.generation = voices_[id.index].generation;
  voices_[id.index].object = std::move(v);
  publish();
  return id;
}

void MixGraph::destroy_voice(MixVoiceId id) {
  if (voice(id) == nullptr) return;
  // Keeps the voice and its source alive across publish(), as the old plan still points to them;
  // both are freed on return, with the lock released.
  std::unique_ptr<MixVoiceState> dead = std::move(voices_[id.index].object);
  ++voices_[id.index].generation;
  free_voice_slots_.push_back(id.index);
  publish();
}

bool MixGraph::has_voice(MixVoiceId id) const { return voice(id) != nullptr; }

namespace {

// Back to the source's first frame as the mixing thread will next read it.
void rewind_resampler(MixVoiceState& v) {
  // Must run inside edit(), since the mixing thread uses these fields. The source itself is not
  // moved, so callers seek it first.
  v.primed = false;
  v.draining = false;
  v.source_done = false;
  v.frac = 0;
  v.window_pos = v.window_len = 0;
  v.at_end.store(false, std::memory_order_relaxed);
}

}  // namespace

void MixGraph::start_voice(MixVoiceId id) {
  MixVoiceState* v = voice(id);
  if (v == nullptr) return;
  // A voice stopped midway resumes where it was, because stop_voice clears only the playing flag.
  edit([&] {
    // A voice that played to its end starts again from the beginning.
    if (v->at_end.load(std::memory_order_relaxed)) {
      v->source->seek(0);
      rewind_resampler(*v);
    }
    v->playing.store(true, std::memory_order_relaxed);
  });
}

void MixGraph::stop_voice(MixVoiceId id) {
  MixVoiceState* v = voice(id);
  if (v == nullptr) return;
  edit([&] { v->playing.store(false, std::memory_order_relaxed); });
}

void MixGraph::set_voice_volume(MixVoiceId id, float volume) {
  MixVoiceState* v = voice(id);
  if (v == nullptr) return;
  const float value = finite_or_zero(volume);
  edit([&] { v->volume = value; });
}

void MixGraph::set_voice_pan(MixVoiceId id, float pan) {
  MixVoiceState* v = voice(id);
  if (v == nullptr) return;
  const float value = std::clamp(finite_or_zero(pan), -1.0f, 1.0f);
  edit([&] { v->pan = value; });
}

void MixGraph::set_voice_pitch(MixVoiceId id, float pitch) {
  MixVoiceState* v = voice(id);
  // Written as !(pitch > 0) so that NaN, which fails the comparison, is refused along with zero
  // and negative values.
  if (v == nullptr || !(pitch > 0.0f) || !std::isfinite(pitch)) return;
  edit([&] { v->pitch = pitch; });
}

float MixGraph::voice_pitch(MixVoiceId id) const {
  const MixVoiceState* v = voice(id);
  return v == nullptr ? 1.0f : v->pitch;
}

void MixGraph::set_voice_looping(MixVoiceId id, bool looping) {
  MixVoiceState* v = voice(id);
  if (v == nullptr) return;
  edit([&] {
    v->looping = looping;
    v->source->set_looping(looping);
  });
}

bool MixGraph::seek_voice(MixVoiceId id, uint64_t frame) {
  MixVoiceState* v = voice(id);
  if (v == nullptr) return false;
  bool ok = false;
  edit([&] {
    ok = v->source->seek(frame);
    // A refused seek leaves the buffered window and the end flag as they were. The playing flag is
    // untouched either way, so seeking does not start a stopped voice.
    if (ok) rewind_resampler(*v);
  });
  return ok;
}

void MixGraph::set_voice_start_time(MixVoiceId id, uint64_t frame) {
  MixVoiceState* v = voice(id);
  if (v == nullptr) return;
  edit([&] { v->start_frame = frame; });
}

bool MixGraph::voice_playing(MixVoiceId id) const {
  const MixVoiceState* v = voice(id);
  return v != nullptr && v->playing.load(std::memory_order_relaxed);
}

bool MixGraph::voice_at_end(MixVoiceId id) const {
  const MixVoiceState* v = voice(id);
  return v != nullptr && v->at_end.load(std::memory_order_relaxed);
}

std::optional<MixFormat> MixGraph::voice_format(MixVoiceId id) const {
  const MixVoiceState* v = voice(id);
  if (v == nullptr) return std::nullopt;
  return v->source_format;
}

std::optional<uint64_t> MixGraph::voice_length(MixVoiceId id) const {
  const MixVoiceState* v = voice(id);
  if (v == nullptr) return std::nullopt;
  return v->source->length();
}

MixSource* MixGraph::voice_source(MixVoiceId id) const {
  MixVoiceState* v = voice(id);
  // The voice keeps ownership, so the pointer must not be used after destroy_voice.
  return v == nullptr ? nullptr : v->source.get();
}

}  // namespace game
