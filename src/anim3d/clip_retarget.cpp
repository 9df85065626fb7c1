/*
 * Converts clips made for one skeleton so that they play on another, along two separate routes.
 * compare_library_skeleton tells whether names, parents and rests agree, in which case
 * remap_clips_to_target can simply renumber the tracks. For differing skeletons, retarget_clips
 * has pair_bones work out constant factors for each shared profile bone once, and retarget_clip
 * applies them to each clip. A track is converted key by key while those factors hold, and
 * resampled when unpaired bones above it turn as well. What is preserved is a bone's turn away
 * from its rest in global space, re-applied to the target's rest.
 */
#include "anim3d/clip_retarget.h"

#include <algorithm>
#include <cmath>

#include "scene3d/skeleton/humanoid_profile_3d.h"

namespace game {

namespace {

constexpr uint8_t kTranslation = 0;
constexpr uint8_t kRotation = 1;
constexpr uint8_t kScale = 2;
constexpr uint8_t kCubicSpline = 2;

// An empty string stands for "no parent", so two root bones compare as equal.
std::string parent_name(const SkinData3D& skin, const SkinBone3D& bone) {
  if (bone.parent < 0 || static_cast<size_t>(bone.parent) >= skin.bones.size()) return {};
  return skin.bones[static_cast<size_t>(bone.parent)].name;
}

Quat rot(const Transform3D& t) { return Quat::from_basis(t.basis); }

Quat read_quat(const std::vector<float>& v, size_t i) { return {v[i], v[i + 1], v[i + 2], v[i + 3]}; }

void write_quat(std::vector<float>& v, size_t i, const Quat& q) {
  v[i] = static_cast<float>(q.x);
  v[i + 1] = static_cast<float>(q.y);
  v[i + 2] = static_cast<float>(q.z);
  v[i + 3] = static_cast<float>(q.w);
}

bool in_range(int32_t bone, size_t count) { return bone >= 0 && static_cast<size_t>(bone) < count; }

// A cubic-spline track keeps three entries a key: only the middle one is a value.
bool is_tangent(const SkinTrack3D& track, size_t entry) {
  return track.interpolation == kCubicSpline && entry % 3 != 1;
}

// Rotations become q_b * q * q_c: q_b leads from the library parent's space into the target
// parent's, and q_c exchanges the bone's own rest orientation. Both are constant, so times and
// interpolation mode carry over unchanged. Only rotations and Root or Hips translations are passed
// in.
SkinTrack3D convert_track(const SkinTrack3D& in, const RetargetBonePair& pair) {
  SkinTrack3D out = in;
  out.bone = pair.target_bone;
  const size_t width = in.components();
  const size_t entries = in.values.size() / width;
  for (size_t e = 0; e < entries; ++e) {
    const size_t i = e * width;
    if (in.path == kRotation) {
      Quat q = pair.q_b * read_quat(in.values, i) * pair.q_c;
      // Spline entries include tangents, whose length is a rate of change that normalizing would
      // destroy. The product is linear in q, so the same two factors suit values and tangents
      // alike.
      if (in.interpolation != kCubicSpline) q = q.normalized();
      write_quat(out.values, i, q);
      continue;
    }
    const Vec3d v{in.values[i], in.values[i + 1], in.values[i + 2]};
    // A tangent is a rate, so only the linear part m applies to it. A value is first made an
    // offset from the library rest: with m halving, a library rest height of 1.0, a key at 1.2 and
    // a target rest of 0.5, the result is 0.5 * 0.2 + 0.5 = 0.6.
    const Vec3d r = is_tangent(in, e) ? pair.m * v
                                      : pair.m * (v - pair.library_rest_translation) + pair.target_rest_translation;
    out.values[i] = static_cast<float>(r.x);
    out.values[i + 1] = static_cast<float>(r.y);
    out.values[i + 2] = static_cast<float>(r.z);
  }
  return out;
}

// The union of the source key times plus 30 samples a second between the
// first and the last, without near-duplicates.
std::vector<float> bake_times(std::vector<float> times) {
  std::sort(times.begin(), times.end());
  if (times.empty()) return times;
  const float t0 = times.front();
  const float t1 = times.back();
  // Keys at 0 and 0.1 gain samples near 0.033 and 0.067; the third, near 0.1, falls within 1e-4 of
  // the last key and ends the loop. A single key time gains nothing.
  for (int k = 1;; ++k) {
    const float t = t0 + static_cast<float>(k) * 0.033333335f;
    if (!(t < t1 - 1e-4f)) break;
    times.push_back(t);
  }
  std::sort(times.begin(), times.end());
  std::vector<float> kept;
  kept.reserve(times.size());
  for (float t : times) {
    // The gap is measured from the last time kept, so a run of nearly equal keys collapses to its
    // first and the result strictly rises.
    if (kept.empty() || t >= kept.back() + 1e-5f) kept.push_back(t);
  }
  return kept;
}

struct Pairing {
  std::vector<RetargetBonePair> pairs;
  std::vector<int32_t> pair_of;     // per library bone: its pair's index, -1
  std::vector<uint8_t> in_chain;    // per library bone: lies in some pair's chain
};

// Works in two passes, because the reference globals and the chain walk both need the finished
// paired flags. Both rigs must have a skin, a bone map and a corrected rest for each bone, since
// these are read directly.
Pairing pair_bones(const RetargetRig& L, const RetargetRig& T) {
  const SkinData3D& ls = *L.skin;
  const SkinData3D& ts = *T.skin;
  Pairing out;
  out.pair_of.assign(ls.bones.size(), -1);
  out.in_chain.assign(ls.bones.size(), 0);
  std::vector<uint8_t> lib_paired(ls.bones.size(), 0);
  std::vector<uint8_t> tgt_paired(ts.bones.size(), 0);
  for (size_t p = 0; p < kHumanoidBoneCount; ++p) {
    const int32_t b = L.bone_map->bone_indices[p];
    const int32_t c = T.bone_map->bone_indices[p];
    if (!in_range(b, ls.bones.size()) || !in_range(c, ts.bones.size())) continue;
    RetargetBonePair pair;
    pair.profile_bone = static_cast<int32_t>(p);
    pair.library_bone = b;
    pair.target_bone = c;
    out.pairs.push_back(pair);
    lib_paired[static_cast<size_t>(b)] = 1;
    tgt_paired[static_cast<size_t>(c)] = 1;
  }
  const std::vector<Transform3D> E = rig_reference_globals(L, lib_paired);
  const std::vector<Transform3D> D = rig_reference_globals(T, tgt_paired);
  // Size ratio of the two bodies: target hips at 0.5 over library hips at 1.0 give 0.5, so
  // movement shrinks along with the legs.
  const double v = static_cast<double>(T.hips_height) / static_cast<double>(L.hips_height);
  const int32_t root = humanoid_bone_index("Root");
  const int32_t hips = humanoid_bone_index("Hips");
  const std::vector<Transform3D>& GL = L.corrected_global_rest;
  const std::vector<Transform3D>& GT = T.corrected_global_rest;

  for (size_t i = 0; i < out.pairs.size(); ++i) {
    RetargetBonePair& pair = out.pairs[i];
    const size_t b = static_cast<size_t>(pair.library_bone);
    const size_t c = static_cast<size_t>(pair.target_bone);
    const int32_t parent_c = ts.bones[c].parent;
    const int32_t parent_b = ls.bones[b].parent;
    // The target's parent may be unpaired. It then gets no track, so D places it at its own rest
    // under the nearest corrected ancestor.
    const Quat r_tp = parent_c >= 0 ? rot(D[static_cast<size_t>(parent_c)]) : Quat::identity();
    int32_t a = parent_b;
    // Climbs to the nearest paired ancestor, or to -1 past the root. Inserting at the front leaves
    // the topmost bone first, which is the order in which local rotations multiply down towards
    // the bone.
    while (a >= 0 && !lib_paired[static_cast<size_t>(a)]) {
      pair.chain.insert(pair.chain.begin(), a);
      out.in_chain[static_cast<size_t>(a)] = 1;
      a = ls.bones[static_cast<size_t>(a)].parent;
    }
    const Quat r_a = a >= 0 ? rot(GL[static_cast<size_t>(a)]) : Quat::identity();
    pair.q_a = (r_tp.conjugate() * r_a).normalized();
    Quat q_b = pair.q_a;
    for (int32_t k : pair.chain) q_b = q_b * ls.bones[static_cast<size_t>(k)].rest.rotation;
    pair.q_b = q_b.normalized();
    // Takes out the library bone's rest orientation and puts the target's in its place; with equal
    // corrected rests this is the identity.
    pair.q_c = (rot(GL[b]).conjugate() * rot(GT[c])).normalized();
    pair.q_d = (pair.q_b * ls.bones[b].rest.rotation * pair.q_c).normalized();
    pair.root_or_hips = pair.profile_bone == root || pair.profile_bone == hips;
    if (pair.root_or_hips) {
      const Basis to_target = parent_c >= 0 ? D[static_cast<size_t>(parent_c)].basis.inverse() : Basis();
      const Basis from_library = parent_b >= 0 ? E[static_cast<size_t>(parent_b)].basis : Basis();
      const Basis scale({v, 0.0, 0.0}, {0.0, v, 0.0}, {0.0, 0.0, v});
      // Read from right to left: scale the offset, turn it from the library parent's space to
      // global space, then into the target parent's. Other pairs leave m at its default, as their
      // translation tracks are dropped.
      pair.m = to_target * from_library * scale;
      pair.library_rest_translation = ls.bones[b].rest.translation;
      pair.target_rest_translation = ts.bones[c].rest.translation;
    }
    out.pair_of[b] = static_cast<int32_t>(i);
  }
  return out;
}

// Three passes share has_rotation: plain conversion, baking, then a rest key for pairs that got
// neither. Dropping the flag in one pass would give a bone two competing rotation tracks.
SkinClip3D retarget_clip(const Pairing& pairing, const SkinData3D& ls, const SkinClip3D& clip,
                         RetargetStats& stats) {
  SkinClip3D out;
  out.name = clip.name;
  out.identifier = clip.identifier;
  out.duration = clip.duration;

  std::vector<int32_t> rotation_track(ls.bones.size(), -1);
  for (size_t i = 0; i < clip.tracks.size(); ++i) {
    const SkinTrack3D& t = clip.tracks[i];
    if (t.path == kRotation && in_range(t.bone, ls.bones.size())) {
      rotation_track[static_cast<size_t>(t.bone)] = static_cast<int32_t>(i);
    }
  }
  const size_t n = pairing.pairs.size();
  std::vector<uint8_t> needs_bake(n, 0);
  std::vector<uint8_t> has_rotation(n, 0);
  for (size_t i = 0; i < n; ++i) {
    for (int32_t k : pairing.pairs[i].chain) {
      // One turning chain bone is enough. q_b holds the chain at rest, so converting the pair's
      // own track with it would lose that turn.
      if (rotation_track[static_cast<size_t>(k)] >= 0) needs_bake[i] = 1;
    }
  }

  for (const SkinTrack3D& t : clip.tracks) {
    if (!in_range(t.bone, ls.bones.size())) {
      ++stats.dropped_tracks;
      continue;
    }
    const int32_t p = pairing.pair_of[static_cast<size_t>(t.bone)];
    if (p < 0) {
      // Counted once per track, even when the bone sits in the chains of several pairs, such as an
      // unpaired bone with two paired children.
      if (t.path == kRotation && pairing.in_chain[static_cast<size_t>(t.bone)]) {
        ++stats.folded_tracks;
      } else {
        ++stats.dropped_tracks;
      }
      continue;
    }
    const RetargetBonePair& pair = pairing.pairs[static_cast<size_t>(p)];
    if (t.path == kScale) {
      ++stats.dropped_tracks;
    } else if (t.path == kRotation) {
      // Neither converted nor counted: the baking pass samples this track as `own` and writes the
      // bone's rotation track itself.
      if (needs_bake[static_cast<size_t>(p)]) continue;
      out.tracks.push_back(convert_track(t, pair));
      has_rotation[static_cast<size_t>(p)] = 1;
    } else if (t.path == kTranslation && pair.root_or_hips) {
      out.tracks.push_back(convert_track(t, pair));
    } else {
      ++stats.dropped_tracks;
    }
  }

  for (size_t i = 0; i < n; ++i) {
    if (!needs_bake[i]) continue;
    const RetargetBonePair& pair = pairing.pairs[i];
    auto track_of = [&](int32_t bone) -> const SkinTrack3D* {
      const int32_t r = rotation_track[static_cast<size_t>(bone)];
      return r >= 0 ? &clip.tracks[static_cast<size_t>(r)] : nullptr;
    };
    std::vector<float> times;
    for (int32_t k : pair.chain) {
      if (const SkinTrack3D* t = track_of(k)) times.insert(times.end(), t->times.begin(), t->times.end());
    }
    const SkinTrack3D* own = track_of(pair.library_bone);
    if (own) times.insert(times.end(), own->times.begin(), own->times.end());
    SkinTrack3D baked;
    baked.bone = pair.target_bone;
    baked.path = kRotation;
    baked.interpolation = 0;
    baked.times = bake_times(std::move(times));
    baked.values.resize(baked.times.size() * 4);
    Quat previous;
    for (size_t k = 0; k < baked.times.size(); ++k) {
      const float time = baked.times[k];
      // Rebuilds the product behind q_b with each chain bone sampled at this time, or at rest if
      // it has no track. The order must stay q_a, chain from the top, own rotation, q_c, because
      // quaternion products do not commute.
      Quat f = pair.q_a;
      for (int32_t c : pair.chain) {
        const SkinTrack3D* t = track_of(c);
        f = f * (t ? sample_rotation_track(*t, time) : ls.bones[static_cast<size_t>(c)].rest.rotation);
      }
      f = f * (own ? sample_rotation_track(*own, time) : ls.bones[static_cast<size_t>(pair.library_bone)].rest.rotation);
      f = (f * pair.q_c).normalized();
      // q and -q are the same rotation, but blending between keys of opposite sign would take the
      // long way round, so each key is kept in the hemisphere of the one before.
      if (k > 0 && f.dot(previous) < 0.0) f = -f;
      write_quat(baked.values, k * 4, f);
      previous = f;
    }
    out.tracks.push_back(std::move(baked));
    has_rotation[i] = 1;
  }

  // A paired bone the clip does not turn holds the library's rest, carried
  // over, rather than keeping the target's own rest.
  for (size_t i = 0; i < n; ++i) {
    if (has_rotation[i]) continue;
    SkinTrack3D rest;
    rest.bone = pairing.pairs[i].target_bone;
    rest.path = kRotation;
    rest.interpolation = 0;
    rest.times = {0.0f};
    rest.values.resize(4);
    write_quat(rest.values, 0, pairing.pairs[i].q_d);
    out.tracks.push_back(std::move(rest));
  }
  return out;
}

}  // namespace

// Walks the library's bones only, so the target may have more. An extra target bone between two
// library bones still fails, because it changes the child's parent name.
bool compare_library_skeleton(const SkinData3D& library, const SkinData3D& target, std::string& reason) {
  for (const SkinBone3D& bone : library.bones) {
    if (bone.name.empty()) {
      reason = "the library has an unnamed bone";
      return false;
    }
    const int32_t t = target.find_bone(bone.name);
    if (t < 0) {
      reason = "bone '" + bone.name + "' is not in the target";
      return false;
    }
    const SkinBone3D& other = target.bones[static_cast<size_t>(t)];
    const std::string lp = parent_name(library, bone);
    const std::string tp = parent_name(target, other);
    if (lp != tp) {
      reason = "bone '" + bone.name + "' hangs under '" + lp + "' in the library and '" + tp + "' in the target";
      return false;
    }
    const char* what = nullptr;
    // The tolerance grows with the offset: 1e-4 up to length 1, but 0.005 at length 50. The
    // rotation test uses the absolute dot product because q and -q are equal turns, and 0.99999
    // allows about half a degree.
    const float bound = 1e-4f * std::max(1.0f, static_cast<float>(other.rest.translation.length()));
    if (bone.rest.translation.distance_to(other.rest.translation) > bound) {
      what = "translation";
    } else if (std::fabs(bone.rest.rotation.dot(other.rest.rotation)) < 0.99999) {
      what = "rotation";
    } else if (bone.rest.scale.distance_to(other.rest.scale) > 1e-4) {
      what = "scale";
    }
    if (what) {
      reason = "bone '" + bone.name + "' has another rest (" + what + ") in the library";
      return false;
    }
  }
  reason.clear();
  return true;
}

std::vector<SkinClip3D> remap_clips_to_target(const SkinData3D& library, const SkinData3D& target,
                                              const std::vector<SkinClip3D>& clips) {
  std::vector<int32_t> index(library.bones.size());
  for (size_t i = 0; i < library.bones.size(); ++i) index[i] = target.find_bone(library.bones[i].name);
  std::vector<SkinClip3D> out = clips;
  for (SkinClip3D& clip : out) {
    // Tracks with an invalid bone or one the target lacks are marked -1 first and erased
    // afterwards, so nothing is removed while the loop is iterating.
    for (SkinTrack3D& t : clip.tracks) t.bone = in_range(t.bone, index.size()) ? index[static_cast<size_t>(t.bone)] : -1;
    std::erase_if(clip.tracks, [](const SkinTrack3D& t) { return t.bone < 0; });
  }
  return out;
}

std::vector<Transform3D> rig_reference_globals(const RetargetRig& rig, const std::vector<uint8_t>& paired) {
  const SkinData3D& skin = *rig.skin;
  std::vector<Transform3D> out(skin.bones.size());
  for (size_t i = 0; i < skin.bones.size(); ++i) {
    if (i < paired.size() && paired[i] && i < rig.corrected_global_rest.size()) {
      // Restarting from the corrected rest carries the correction on to unpaired bones further
      // down.
      out[i] = rig.corrected_global_rest[i];
      continue;
    }
    const Transform3D own = bone_pose_to_transform(skin.bones[i].rest);
    const int32_t parent = skin.bones[i].parent;
    // Relies on parents being listed before their children, as the parent's result must already be
    // filled in. A bone whose parent index is not lower than its own is placed like a root.
    out[i] = parent >= 0 && static_cast<size_t>(parent) < i ? out[static_cast<size_t>(parent)] * own : own;
  }
  return out;
}

std::vector<SkinClip3D> retarget_clips(const RetargetRig& library, const RetargetRig& target,
                                       const std::vector<SkinClip3D>& clips, RetargetStats& stats) {
  // The pairing depends on the rigs alone, so one serves all clips. mapped_bones is overwritten,
  // while the track counters add up over the clips on top of what the caller passed in.
  const Pairing pairing = pair_bones(library, target);
  stats.mapped_bones = static_cast<int32_t>(pairing.pairs.size());
  std::vector<SkinClip3D> out;
  out.reserve(clips.size());
  for (const SkinClip3D& clip : clips) out.push_back(retarget_clip(pairing, *library.skin, clip, stats));
  return out;
}

}  // namespace game
