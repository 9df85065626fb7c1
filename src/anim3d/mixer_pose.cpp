/*
 * Turns the weighted tracks and blend spaces into one skeleton pose and a separate root movement.
 * collect_samples flattens both sources into samples_, which sample_pose and root_motion_delta
 * each rebuild before use. sample_pose blends within each layer and then lays the layers over one
 * another from low to high; root_motion_weights repeats that weighting for a single bone channel.
 * The pose has the root's movement taken out where a clip supplies root motion, and
 * root_motion_delta reports it instead, so the two must treat clips alike. Both expect the mixer
 * to have been advanced first.
 */
#include <algorithm>
#include <cmath>

#include "anim3d/anim_layers.h"
#include "anim3d/animation_mixer_3d.h"
#include "anim3d/root_motion.h"
#include "assets/clip_track_3d.h"

namespace game {
namespace {

// The f32 1e-12 widened: rotations shorter than this stay as they are.
constexpr double kMinRotationLengthSquared = 9.999999960041972e-13;

uint8_t sample_layer(uint8_t layer) { return std::min<uint8_t>(layer, kAnimLayerCount - 1); }

// path is also used as an offset into a bone's three slots, so a value above 2 would land in the
// next bone.
bool valid_channel(const SkinTrack3D& c, size_t bones) {
  return c.bone >= 0 && static_cast<size_t>(c.bone) < bones && c.path <= 2;
}

Vec3d& vector_component(BonePose3D& p, uint8_t kind) { return kind == 0 ? p.translation : p.scale; }

}  // namespace

// An index that names no mask lets every bone through. Within a mask, bones beyond its list are
// excluded, just like those flagged 0.
bool AnimationMixer3D::masked_out(const AnimationSample3D& s, int32_t bone) const {
  if (s.mask < 0 || static_cast<size_t>(s.mask) >= bone_masks_.size()) return false;
  const std::vector<uint8_t>& flags = bone_masks_[static_cast<size_t>(s.mask)].bones;
  return static_cast<size_t>(bone) >= flags.size() || flags[static_cast<size_t>(bone)] == 0;
}

void AnimationMixer3D::collect_samples() {
  samples_.clear();
  for (const ClipTrack3D& t : tracks_) {
    if (!(t.weight > 0.0f)) continue;
    AnimationSample3D s;
    s.clip = t.clip;
    s.time = static_cast<float>(t.time);
    s.weight = t.weight;
    s.layer = sample_layer(t.layer);
    s.mask = t.mask;
    s.track = t.clip;
    s.previous_time = t.previous_time;
    s.sample_time = t.sample_time;
    s.loops = t.loops;
    s.advanced = t.advanced;
    samples_.push_back(s);
  }
  // Every point of a blend space plays at the same fraction of its own clip.
  const auto clips = static_cast<int32_t>(settings_.size());
  for (const BlendSpaceTrack& b : blend_spaces_) {
    const ClipTrack3D& t = b.state;
    if (!(t.weight > 0.0f)) continue;
    for (size_t i = 0; i < b.decl.points.size(); ++i) {
      const int32_t clip = b.decl.points[i].clip_index;
      const float weight = b.weights[i] * t.weight;
      if (!(weight > 0.0f) || clip < 0 || clip >= clips) continue;
      const double length = b.lengths[i];
      AnimationSample3D s;
      s.clip = clip;
      // The state's time is a fraction: 0.25 in a clip of length 2.0 samples 0.5. The minimum
      // keeps rounding from passing the clip's end.
      s.time = static_cast<float>(std::min(length, length * t.time));
      s.weight = weight;
      s.layer = sample_layer(t.layer);
      s.mask = t.mask;
      // -1 marks a sample that belongs to no clip track.
      s.track = -1;
      s.previous_time = length * t.previous_time;
      s.sample_time = length * t.sample_time;
      s.loops = t.loops;
      s.advanced = t.advanced;
      samples_.push_back(s);
    }
  }
}

void AnimationMixer3D::sample_pose(std::vector<BonePose3D>& pose) {
  if (skin_ == nullptr) {
    pose.clear();
    return;
  }
  collect_samples();
  const size_t bones = skin_->bones.size();
  // Each bone has a translation, a rotation and a scale slot, so the rotation of bone 4 is slot 4
  // * 3 + 1 = 13. Weights are kept by slot because a clip may animate only some of them.
  const size_t slots = bones * 3;
  skin_->rest_pose_into(pose);
  pose.resize(bones);

  layer_weights_.assign(kAnimLayerCount * slots, 0.0f);
  bool used[kAnimLayerCount] = {};
  for (const AnimationSample3D& s : samples_) {
    used[s.layer] = true;
    for (const SkinTrack3D& c : skin_->clips[static_cast<size_t>(s.clip)].tracks) {
      if (!valid_channel(c, bones) || masked_out(s, c.bone)) continue;
      layer_weights_[s.layer * slots + static_cast<size_t>(c.bone) * 3 + c.path] += s.weight;
    }
  }
  base_layer_.assign(slots, -1);
  for (uint8_t l = 0; l < kAnimLayerCount; ++l) {
    if (!used[l]) continue;
    for (size_t slot = 0; slot < slots; ++slot) {
      // The base is chosen for each slot, not for the whole pose: a bone that only layer 1
      // animates has layer 1 as its base and blends from rest there.
      if (base_layer_[slot] < 0 && layer_weights_[l * slots + slot] > 0.0f) base_layer_[slot] = l;
    }
  }
  layer_pose_.resize(bones);
  layer_touched_.assign(slots, 0);

  for (uint8_t n = 0; n < kAnimLayerCount; ++n) {
    if (!used[n]) continue;
    const float* w = layer_weights_.data() + n * slots;
    layer_touched_list_.clear();
    for (const AnimationSample3D& s : samples_) {
      if (s.layer != n) continue;
      const bool clip_root_motion = settings_[static_cast<size_t>(s.clip)].root_motion;
      for (const SkinTrack3D& c : skin_->clips[static_cast<size_t>(s.clip)].tracks) {
        if (!valid_channel(c, bones) || masked_out(s, c.bone)) continue;
        const size_t bone = static_cast<size_t>(c.bone);
        const size_t slot = bone * 3 + c.path;
        const BonePose3D& rest = skin_->bones[bone].rest;
        const float total = w[slot];
        BonePose3D* target;
        float share;
        if (base_layer_[slot] == n) {
          // The lowest layer blends from the rest pose; more than a full
          // weight is normalised.
          target = &pose[bone];
          // Weights of 0.6 and 0.6 become 0.5 each, while a lone 0.3 stays 0.3 and leaves the
          // remainder at rest.
          share = s.weight / std::max(1.0f, total);
        } else {
          target = &layer_pose_[bone];
          // layer_pose_ still holds values from earlier layers or ticks, so the first sample to
          // reach a slot resets it to rest before adding to it.
          if (layer_touched_[slot] == 0) {
            layer_touched_[slot] = 1;
            layer_touched_list_.push_back(static_cast<int32_t>(slot));
            if (c.path == 1) {
              target->rotation = rest.rotation;
            } else {
              vector_component(*target, c.path) = c.path == 0 ? rest.translation : rest.scale;
            }
          }
          // Shares add up to 1 within the layer, and its strength is applied when it is laid over
          // the pose. Weights 0.3 and 0.1 give 0.75 and 0.25 here, then a cover of 0.4.
          share = s.weight / total;
        }
        const bool root = root_motion_bone_ >= 0 && c.bone == root_motion_bone_ && clip_root_motion;
        if (c.path == 1) {
          Quat q = sample_rotation_track(c, s.time);
          // The turn removed here is the part reported through root_motion_delta; leaving it in
          // the pose would apply it twice.
          if (root) q = remove_root_yaw(q, rest.rotation, root_motion_up_, root_motion_axes_);
          // Adds a share of the clip's difference from rest, which lets several samples
          // accumulate. A full share takes the sampled rotation directly and discards what was
          // there.
          target->rotation = share >= 1.0f ? q
                                           : target->rotation * Quat::slerp(Quat::identity(), rest.rotation.conjugate() * q, share);
        } else {
          Vec3d v = sample_vector_track(c, s.time);
          if (root && c.path == 0) v = remove_root_translation(v, rest.translation, root_motion_up_, root_motion_axes_);
          const Vec3d& rest_v = c.path == 0 ? rest.translation : rest.scale;
          Vec3d& out = vector_component(*target, c.path);
          out = share >= 1.0f ? v : out + (v - rest_v) * share;
        }
      }
    }
    // A higher layer replaces what lies below by its total weight, capped at 1.
    for (const int32_t slot : layer_touched_list_) {
      const size_t bone = static_cast<size_t>(slot) / 3;
      const uint8_t kind = static_cast<uint8_t>(slot % 3);
      const float b = std::min(w[slot], 1.0f);
      BonePose3D& p = pose[bone];
      const BonePose3D& l = layer_pose_[bone];
      if (kind == 1) {
        p.rotation = b >= 1.0f ? l.rotation : Quat::slerp(p.rotation.normalized(), l.rotation.normalized(), b);
      } else {
        Vec3d& out = vector_component(p, kind);
        const Vec3d& in = kind == 0 ? l.translation : l.scale;
        out = b >= 1.0f ? in : out + (in - out) * b;
      }
      // Clearing the mark makes the next layer start this slot from rest again rather than from
      // this layer's blend.
      layer_touched_[static_cast<size_t>(slot)] = 0;
    }
  }
  for (BonePose3D& p : pose) {
    // Repeated partial products drift away from unit length. Near-zero ones are skipped because
    // normalizing would divide by almost nothing.
    if (p.rotation.dot(p.rotation) > kMinRotationLengthSquared) p.rotation = p.rotation.normalized();
  }
}

// Fills one share per entry of samples_, in the same order, so it must follow collect_samples.
// Samples that do not animate the channel keep 0.
void AnimationMixer3D::root_motion_weights(int32_t bone, uint8_t kind, std::vector<float>& shares) const {
  shares.assign(samples_.size(), 0.0f);
  if (skin_ == nullptr) return;
  auto counts = [&](const AnimationSample3D& s) {
    if (masked_out(s, bone)) return false;
    for (const SkinTrack3D& c : skin_->clips[static_cast<size_t>(s.clip)].tracks) {
      if (c.bone == bone && c.path == kind) return true;
    }
    return false;
  };
  float totals[kAnimLayerCount] = {};
  for (const AnimationSample3D& s : samples_) {
    if (counts(s)) totals[s.layer] += s.weight;
  }
  // From the top layer down each takes its capped weight of what is left.
  float effective[kAnimLayerCount] = {};
  float rest = 1.0f;
  for (int l = kAnimLayerCount - 1; l >= 0; --l) {
    if (totals[l] > 0.0f) {
      // With a top layer at 0.25 over a base at 1.0, the top takes 0.25 and the base 0.75. If the
      // layers do not reach full weight, the rest pose holds the remainder and adds no movement.
      const float e = std::min(totals[l], 1.0f);
      effective[l] = e * rest;
      rest *= 1.0f - e;
    }
  }
  for (size_t i = 0; i < samples_.size(); ++i) {
    const AnimationSample3D& s = samples_[i];
    // The total cannot be zero here, since the same test added this sample's positive weight to
    // it.
    if (counts(s)) shares[i] = effective[s.layer] * s.weight / totals[s.layer];
  }
}

RootMotionDelta3D AnimationMixer3D::root_motion_delta() {
  RootMotionDelta3D out;
  if (skin_ == nullptr || root_motion_bone_ < 0 || static_cast<size_t>(root_motion_bone_) >= skin_->bones.size()) return out;
  collect_samples();
  // Translation and rotation need separate shares, because a clip may animate the root in only one
  // of them.
  root_motion_weights(root_motion_bone_, 0, root_translation_shares_);
  root_motion_weights(root_motion_bone_, 1, root_rotation_shares_);
  const BonePose3D& rest = skin_->bones[static_cast<size_t>(root_motion_bone_)].rest;
  Vec3d sum;
  float yaw = 0.0f;
  for (size_t i = 0; i < samples_.size(); ++i) {
    const AnimationSample3D& s = samples_[i];
    const float ts = root_translation_shares_[i];
    const float rs = root_rotation_shares_[i];
    // Samples that did not advance still carry their last interval and would repeat it. A clip
    // without root motion adds nothing yet keeps its share, so at half weight it halves the
    // movement of the others.
    if (!s.advanced || !settings_[static_cast<size_t>(s.clip)].root_motion || !(ts > 0.0f || rs > 0.0f)) continue;
    const RootMotionDelta3D r = clip_root_motion(skin_->clips[static_cast<size_t>(s.clip)], root_motion_bone_, rest,
                                                 s.previous_time, s.sample_time, s.loops, root_motion_up_, root_motion_axes_);
    sum += Vec3d{r.x, r.y, r.z} * static_cast<double>(ts);
    yaw += r.yaw * rs;
  }
  // Only the translation goes through the basis; yaw is a plain weighted sum of angles. Nothing is
  // consumed, so a second call before the next advance returns the same movement.
  const Vec3d mapped = root_motion_basis_ * sum;
  out.x = mapped.x;
  out.y = mapped.y;
  out.z = mapped.z;
  out.yaw = yaw;
  return out;
}

void update_root_motion_frame(AnimationMixer3D& mixer, const Basis& mesh_basis, const Basis& root_parent_basis) {
  const Basis m = mesh_basis * root_parent_basis;
  // Finds which direction in the root parent's space points up outside. If m turns local Z
  // upright, the result is (0, 0, 1). Scale changes its length, a mesh scaled by 2 giving 0.5,
  // hence the normalizing below and the fallback to Y for a vanishing vector.
  Vec3d up = m.inverse() * Vec3d{0.0, 1.0, 0.0};
  const float length = static_cast<float>(up.length());
  if (length > 1e-8f) {
    up = up * static_cast<double>(1.0f / length);
  } else {
    up = Vec3d{0.0, 1.0, 0.0};
  }
  mixer.set_root_motion_frame(up, m);
}

}  // namespace game
