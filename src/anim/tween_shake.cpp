// Shakes and punches: offsets computed during the step and laid over the
// nodes only around drawing, so they never move a physics body, never show in
// a script's reads and never accumulate.
#include <cmath>

#include "anim/tween_manager.h"
#include "anim/tween_targets.h"

namespace game {
namespace {

// Each step can be undone, so different inputs give different outputs; 0 stays 0.
uint32_t lowbias32(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

// Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and below 1.
float unit(uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

}  // namespace

float shake_noise(uint32_t seed, uint32_t axis, double x) {
  // Floor, not truncation, keeps the fraction from going negative when x is below 0.
  const double fl = std::floor(x);
  const auto i = static_cast<int64_t>(fl);
  const auto g = static_cast<float>(x - fl);
  const uint32_t axis_mix = axis * 0x9E3779B1u;
  const float s = unit(lowbias32(axis_mix ^ seed ^ 0xC562A9C7u)) < 0.5f ? -1.0f : 1.0f;
  // Lattice amplitudes lie from 0.5 up to 1, so no lattice point is near rest.
  auto amplitude = [&](uint32_t k) {
    return 0.5f + 0.5f * unit(lowbias32((k * 0x3C6EF362u + axis_mix) ^ seed ^ 0xC424D41Du));
  };
  const auto k = static_cast<uint32_t>(i);
  // The sign flips with the parity of k, so each cell swings through zero: with s at 1, point 4 is
  // positive and point 5 negative. The smooth blend has zero slope at both ends, so cells join
  // without a kink.
  const float left = ((k & 1u) != 0 ? -s : s) * amplitude(k);
  const float right = (((k + 1u) & 1u) != 0 ? -s : s) * amplitude(k + 1u);
  return left + (right - left) * g * g * (3.0f - 2.0f * g);
}

void TweenManager::compute_shake_offset(TweenSlot& s) {
  const float c = s.duration > 0.0f ? std::min(1.0f, s.elapsed / s.duration) : 1.0f;
  // The fade is quadratic: halfway through, the offset is a quarter of its full size.
  const float e = s.fade_out ? (1.0f - c) * (1.0f - c) : 1.0f;
  const double t = s.shake_time;
  const double f = s.frequency;
  double nx, ny, nz;
  if (s.kind == TweenKind::Punch) {
    // One sine wave drives all axes, so a punch moves along the line of s.to. At frequency 2 the
    // first peak comes after 0.125 seconds.
    nx = ny = nz = std::sin(6.2831854820251465 * f * t);
  } else {
    // Two lattice cells per cycle, as the sign alternates. The other axes are shifted by 0.25 to
    // 0.75 of a cell so that they don't cross zero together.
    const double x = 2.0 * f * t;
    nx = shake_noise(s.seed, 0, x);
    const float u1 = unit(lowbias32(s.seed ^ 0x8468B400u));
    const float u2 = unit(lowbias32(s.seed ^ 0x26313ED3u));
    ny = shake_noise(s.seed, 1, x + 0.25 + 0.5 * u1);
    nz = shake_noise(s.seed, 2, x + 0.25 + 0.5 * u2);
  }
  TweenValue& o = s.render_offset;
  o = TweenValue{};
  o.kind = s.value_kind;
  switch (s.value_kind) {
    case TweenValueKind::Float: o.scalar = nx * s.to.scalar * e; break;
    case TweenValueKind::Vec2:
      o.v[0] = static_cast<float>(nx) * s.to.v[0] * e;
      o.v[1] = static_cast<float>(ny) * s.to.v[1] * e;
      break;
    case TweenValueKind::Vec3:
      o.d[0] = nx * s.to.d[0] * e;
      o.d[1] = ny * s.to.d[1] * e;
      o.d[2] = nz * s.to.d[2] * e;
      break;
    default: break;
  }
}

void TweenManager::apply_for_render() {
  if (render_applied_) return;
  // Set even when there is nothing to draw over, so each apply is paired with one restore.
  render_applied_ = true;
  overrides_.clear();
  if (active_shake_count_ == 0 || owner_ == nullptr) return;
  for (const uint32_t i : active_) {
    const TweenSlot& s = slots_[i];
    if (!s.live || s.kind == TweenKind::Tween || !s.started) continue;
    if (tween_value_is_zero(s.render_offset)) continue;
    Node* node = owner_->find_node(s.target_node_id);
    if (node == nullptr) continue;
    TweenValue before;
    if (!read_render_property(*node, s.property_id, before)) continue;
    TweenValue written;
    if (!write_render_property(*node, s.property_id, add_tween_values(before, s.render_offset)) ||
        !read_render_property(*node, s.property_id, written)) {
      continue;
    }
    // Stores the value as read back, because the node may not report exactly what was written.
    overrides_.push_back({s.target_node_id, s.property_id, before, written});
  }
}

void TweenManager::restore_after_render() {
  if (!render_applied_) return;
  render_applied_ = false;
  // Undone in reverse because shakes can stack on one property. From base 0, offsets 1 and 2
  // record 0 to 1 and 1 to 3; going backwards restores 1, then 0.
  for (size_t k = overrides_.size(); k-- > 0;) {
    const RenderOverride& o = overrides_[k];
    Node* node = owner_ != nullptr ? owner_->find_node(o.node_id) : nullptr;
    if (node == nullptr) continue;
    TweenValue now;
    if (!read_render_property(*node, o.property_id, now)) continue;
    if (tween_values_equal(now, o.written)) write_render_property(*node, o.property_id, o.before);
  }
  overrides_.clear();
}

}  // namespace game
