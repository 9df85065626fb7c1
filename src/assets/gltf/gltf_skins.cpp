// The skeletal side of a glTF: bones and their rest poses, the inverse bind
// matrices, the one joint palette every skin and rigidly following mesh of
// the file shares (equal bone and matrix share an entry), the vertex
// influences and the animation clips.
#include <algorithm>
#include <cmath>

#include "assets/gltf/gltf_internal.h"
#include "core/script_identifier.h"

namespace game::gltf {

namespace {

// Code of the warning for vertices without a positive weight. It has the same text as the literal
// in read_inverse_binds, so both problems are reported under one code; change the two together.
constexpr const char* kNoPositiveWeight = "gltf.skin.invalid";

// A 16-number matrix wins over the separate translation, rotation and scale. Without one, a part
// that does not have its exact number of values keeps the default of BonePose3D.
BonePose3D rest_pose_of(const tinygltf::Node& node) {
  BonePose3D pose;
  if (node.matrix.size() == 16) {
    const Transform3D t = transform_from_gltf_matrix(node.matrix.data());
    pose.translation = t.origin;
    pose.scale = t.basis.get_scale();
    pose.rotation = Quat::from_basis(t.basis);
    return pose;
  }
  if (node.translation.size() == 3) pose.translation = {node.translation[0], node.translation[1], node.translation[2]};
  if (node.scale.size() == 3) pose.scale = {node.scale[0], node.scale[1], node.scale[2]};
  // glTF orders a quaternion x, y, z, w. A squared length of 1e-12 or less, or a non-finite one,
  // cannot be divided by and gives the identity. {0, 0, 0, 2} has squared length 4, is scaled by
  // 0.5 and becomes {0, 0, 0, 1}.
  if (node.rotation.size() == 4) {
    const Quat q{node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]};
    const double squared = q.dot(q);
    pose.rotation = squared > 1e-12 && std::isfinite(squared) ? q * (1.0 / std::sqrt(squared)) : Quat::identity();
  }
  return pose;
}

// The node becomes a bone after its parent, so every ancestor of a bone is
// one and parents come first.
void add_skin_bone(GltfSkinImport3D& record, int node) {
  std::vector<int> chain;
  // Climbs until it meets an ancestor that is already a bone, or runs out of parents. A node that
  // is a bone already leaves the chain empty, so asking twice adds nothing. The climb ends because
  // validate_model rejects cycles.
  for (int n = node; n >= 0 && record.node_bone[static_cast<size_t>(n)] < 0; n = record.node_parent[static_cast<size_t>(n)])
    chain.push_back(n);
  // Walks the chain from the root side. With nodes 0 > 1 > 2, no bones yet and only node 2 asked
  // for, the chain is 2, 1, 0 and the bones are appended for 0, 1, 2 with parents -1, 0, 1.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const tinygltf::Node& source = record.model->nodes[static_cast<size_t>(*it)];
    const int parent_node = record.node_parent[static_cast<size_t>(*it)];
    SkinBone3D bone;
    bone.name = source.name;
    bone.parent = parent_node < 0 ? -1 : record.node_bone[static_cast<size_t>(parent_node)];
    bone.rest = rest_pose_of(source);
    // Taken before the push_back, so it is the position the bone is about to get. The next node of
    // the chain reads it as its parent.
    record.node_bone[static_cast<size_t>(*it)] = static_cast<int32_t>(record.skin->bones.size());
    record.skin->bones.push_back(std::move(bone));
  }
}

// Builds one list per skin, parallel to that skin's joints, so read_skin_influences can index it
// directly with a JOINTS_0 value. A list keeps its full length when its matrices are unusable; the
// entries then stay at the identity.
void read_inverse_binds(GltfSkinImport3D& record) {
  const tinygltf::Model& model = *record.model;
  record.inverse_binds.assign(model.skins.size(), {});
  for (size_t i = 0; i < model.skins.size(); ++i) {
    const tinygltf::Skin& skin = model.skins[i];
    std::vector<Transform3D>& binds = record.inverse_binds[i];
    binds.assign(skin.joints.size(), Transform3D{});
    // glTF allows a skin without matrices and defines them as identity, hence no warning.
    if (skin.inverseBindMatrices < 0) continue;
    std::vector<float> values;
    const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(skin.inverseBindMatrices)];
    // More matrices than joints are accepted and the surplus is ignored. Fewer are refused,
    // because the copy below reads 16 floats for each joint.
    if (a.type != TINYGLTF_TYPE_MAT4 || !read_accessor_floats(model, a, 16, values) ||
        values.size() / 16 < skin.joints.size()) {
      add_gltf_warning(*record.warnings, "gltf.skin.invalid",
                       "skins[" + std::to_string(i) +
                           "]: inverseBindMatrices is not MAT4 / has fewer matrices than joints (identity used)");
      continue;
    }
    for (size_t j = 0; j < binds.size(); ++j) binds[j] = transform_from_gltf_matrix(values.data() + j * 16);
  }
}

// One hit is enough, since the caller warns once for the whole file.
bool has_joints_1(const tinygltf::Model& model) {
  for (const tinygltf::Mesh& mesh : model.meshes)
    for (const tinygltf::Primitive& p : mesh.primitives)
      if (p.attributes.count("JOINTS_1")) return true;
  return false;
}

// Requires at least one key and finite, non-negative, strictly increasing times: {0, 0.5, 0.5}
// fails at the last key. import_clip relies on this when it takes times.back() as the end of a
// track.
bool valid_key_times(const std::vector<float>& times) {
  for (size_t i = 0; i < times.size(); ++i) {
    if (!std::isfinite(times[i]) || times[i] < 0.0f) return false;
    if (i > 0 && !(times[i] > times[i - 1])) return false;
  }
  return !times.empty();
}

// Scales each group of four floats to unit length in place. The squares are summed in double,
// where even the largest float squared stays finite.
void normalize_rotation_keys(std::vector<float>& values) {
  for (size_t k = 0; k + 3 < values.size(); k += 4) {
    float* q = values.data() + k;
    const double length = std::sqrt(double{q[0]} * q[0] + double{q[1]} * q[1] + double{q[2]} * q[2] + double{q[3]} * q[3]);
    // The negated comparison also catches NaN, which would pass a plain "length <= 1e-6" test.
    if (!(length > 1e-6) || !std::isfinite(length)) {
      q[0] = q[1] = q[2] = 0.0f;
      q[3] = 1.0f;
      continue;
    }
    for (int c = 0; c < 4; ++c) q[c] = static_cast<float>(q[c] / length);
  }
}

// Converts one animation. A bad channel is dropped with a warning and the others are kept. The
// clip is appended even if no track survives, so clip i is always animation i of the file.
void import_clip(GltfSkinImport3D& record, size_t index) {
  const tinygltf::Model& model = *record.model;
  const tinygltf::Animation& animation = model.animations[index];
  SkinClip3D clip;
  clip.name = animation.name.empty() ? "animation_" + std::to_string(index) : animation.name;
  clip.identifier = to_script_identifier(clip.name);
  // The (bone, path) pairs already claimed. A pair is claimed before its sampler is read, so a
  // channel that turns out unreadable still blocks a later one for the same pair.
  std::vector<std::pair<int32_t, uint8_t>> seen;
  for (size_t j = 0; j < animation.channels.size(); ++j) {
    const tinygltf::AnimationChannel& channel = animation.channels[j];
    const std::string& path = channel.target_path;
    // glTF lets a channel omit its target node; it is passed over without a warning.
    if (channel.target_node < 0 || channel.sampler < 0) continue;
    uint8_t kind = 0;
    if (path == "translation")
      kind = 0;
    else if (path == "rotation")
      kind = 1;
    else if (path == "scale")
      kind = 2;
    else
      continue;  // weights (warned once for the file) or a path glTF does not define
    const std::string label = "animation '" + clip.name + "' channel " + std::to_string(j) + " (" +
                              gltf_node_label(model, channel.target_node) + ")";
    // Not -1 here: import_gltf_skins_and_animations makes a bone of each node that a translation,
    // rotation or scale channel targets before it imports the clips.
    const int32_t bone = record.node_bone[static_cast<size_t>(channel.target_node)];
    if (std::find(seen.begin(), seen.end(), std::make_pair(bone, kind)) != seen.end()) {
      add_gltf_warning(*record.warnings, "gltf.animation.invalid",
                       label + " animates a node / path an earlier channel already does (glTF allows one per "
                               "animation): skipped");
      continue;
    }
    seen.emplace_back(bone, kind);
    const tinygltf::AnimationSampler& sampler = animation.samplers[static_cast<size_t>(channel.sampler)];
    ClipTrack3D track;
    track.bone = bone;
    track.path = kind;
    // 0 covers LINEAR, glTF's default, and also any text that is neither STEP nor CUBICSPLINE.
    track.interpolation = sampler.interpolation == "STEP" ? 1 : sampler.interpolation == "CUBICSPLINE" ? 2 : 0;
    const uint32_t k = track.components();
    // The order matters: both indices are tested before they are used to look up an accessor.
    const bool readable =
        sampler.input >= 0 && sampler.output >= 0 &&
        read_accessor_floats(model, model.accessors[static_cast<size_t>(sampler.input)], 1, track.times) &&
        read_accessor_floats(model, model.accessors[static_cast<size_t>(sampler.output)], k, track.values);
    if (!readable) {
      add_gltf_warning(*record.warnings, "gltf.animation.invalid",
                       label + ": the sampler's input is not SCALAR / its output is not " +
                           (kind == 1 ? "VEC4" : "VEC3") + " (or unreadable): skipped");
      continue;
    }
    const size_t m = track.interpolation == 2 ? 3 : 1;
    // A cubic key stores an in-tangent, a value and an out-tangent. Five cubic rotation keys
    // therefore need 3 * 4 * 5 = 60 floats, while five linear ones need 20.
    if (!valid_key_times(track.times) || track.values.size() != m * k * track.times.size()) {
      add_gltf_warning(*record.warnings, "gltf.animation.invalid",
                       label + ": the key times are empty / not strictly increasing / negative, or the output count "
                               "does not match (" +
                           (track.interpolation == 2 ? "3 x " : "") + "the key count): skipped");
      continue;
    }
    // Cubic tracks are left as they are, because two of each three quaternions are tangents and
    // scaling those to unit length would change the curve.
    if (kind == 1 && track.interpolation != 2) normalize_rotation_keys(track.values);
    // The clip lasts as long as its longest kept track: tracks ending at 1.5 and 2.0 give 2.0.
    // Skipped channels do not count.
    clip.duration = std::max(clip.duration, track.times.back());
    clip.tracks.push_back(std::move(track));
  }
  // Compares identifiers rather than names, since two different names can turn into the same
  // identifier. The first match is enough for the warning, and the clip is appended regardless.
  for (const SkinClip3D& earlier : record.skin->clips) {
    if (earlier.identifier != clip.identifier) continue;
    add_gltf_warning(*record.warnings, "gltf.animation.name_collision",
                     "animations '" + earlier.name + "' and '" + clip.name + "' both become Anim.<asset>." +
                         clip.identifier +
                         ": the later one cannot be loaded (rename one action / NLA track in Blender before "
                         "exporting)");
    break;
  }
  record.skin->clips.push_back(std::move(clip));
}

}  // namespace

// Meant for messages, so it accepts any index: a node that is unnamed or out of range is shown by
// number, such as nodes[7].
std::string gltf_node_label(const tinygltf::Model& model, int node) {
  if (node >= 0 && static_cast<size_t>(node) < model.nodes.size() && !model.nodes[static_cast<size_t>(node)].name.empty())
    return "'" + model.nodes[static_cast<size_t>(node)].name + "'";
  return "nodes[" + std::to_string(node) + "]";
}

// Rebuilds the record from nothing, each step reading what the earlier ones stored: parents,
// bones, rest globals, inverse binds, clips. Node indices are used unchecked, so the model must
// have passed validate_model. The record keeps plain pointers to the model and the warnings, and
// both must outlive its use.
void import_gltf_skins_and_animations(GltfSkinImport3D& record, const tinygltf::Model& model,
                                      std::vector<GltfWarning3D>& warnings) {
  record = GltfSkinImport3D{};
  record.model = &model;
  record.warnings = &warnings;
  record.skin = std::make_shared<SkinData3D>();
  const size_t n = model.nodes.size();
  record.node_bone.assign(n, -1);
  record.node_parent.assign(n, -1);
  for (size_t i = 0; i < n; ++i)
    for (int c : model.nodes[i].children) record.node_parent[static_cast<size_t>(c)] = static_cast<int32_t>(i);

  // Nodes are marked first and turned into bones afterwards in node order. A joint shared by
  // several skins or channels thus yields one bone, and the bone order does not depend on the
  // order of skins or animations.
  std::vector<bool> marked(n, false);
  for (const tinygltf::Skin& skin : model.skins)
    for (int j : skin.joints) marked[static_cast<size_t>(j)] = true;
  bool weights = false;
  for (const tinygltf::Animation& animation : model.animations) {
    for (const tinygltf::AnimationChannel& channel : animation.channels) {
      if (channel.target_path == "weights") weights = true;
      const bool moves = channel.target_path == "translation" || channel.target_path == "rotation" ||
                         channel.target_path == "scale";
      if (moves && channel.target_node >= 0) marked[static_cast<size_t>(channel.target_node)] = true;
    }
  }
  if (weights)
    add_gltf_warning(warnings, "gltf.unsupported.morph_target",
                     "morph target weight channels ignored: the base shape is drawn");
  for (size_t i = 0; i < n; ++i)
    if (marked[i]) add_skin_bone(record, static_cast<int>(i));
  // With no bones the inverse binds, rest globals and clips stay empty. node_skin_mode and
  // check_joint_palette test for the same condition before they read further.
  if (record.skin->bones.empty()) return;

  // Needs the complete bone list. read_skin_influences later inverts these global poses for meshes
  // that follow a bone rigidly.
  record.skin->compute_global_poses(record.skin->rest_pose(), record.rest_globals);
  read_inverse_binds(record);
  if (!model.skins.empty() && has_joints_1(model))
    add_gltf_warning(warnings, "gltf.unsupported.skin_influences",
                     "JOINTS_1 / WEIGHTS_1 ignored: 4 influences per vertex are read (re-export with 4 bones per "
                     "vertex: Blender 'Limit Total' 4)");
  for (size_t i = 0; i < model.animations.size(); ++i) import_clip(record, i);
}

// 0 means the node's mesh is not animated, 1 that it has its own skin, 2 that it rigidly follows a
// bone, either the node itself or its nearest ancestor that is one.
uint8_t node_skin_mode(const GltfSkinImport3D& record, int node) {
  if (!record.skin || record.skin->bones.empty() || node < 0 || static_cast<size_t>(node) >= record.node_bone.size())
    return 0;
  // Tested before the ancestors, because in glTF a skinned mesh follows its joints and not the
  // node that carries it.
  if (record.model->nodes[static_cast<size_t>(node)].skin >= 0) return 1;
  for (int n = node; n >= 0; n = record.node_parent[static_cast<size_t>(n)])
    if (record.node_bone[static_cast<size_t>(n)] >= 0) return 2;
  return 0;
}

// Two skins using a bone with equal matrices share an entry; the same bone with different matrices
// gets two. Entries are only appended, so the indices kept in joint_map and in the influences stay
// valid.
int find_or_add_skin_joint(GltfSkinImport3D& record, int32_t bone, const Transform3D& inverse_bind) {
  std::vector<SkinJoint3D>& joints = record.skin->joints;
  const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
  for (size_t i = 0; i < joints.size(); ++i) {
    const SkinJoint3D& j = joints[i];
    if (j.bone != bone) continue;
    bool same = true;
    for (int c = 0; c < 3 && same; ++c)
      same = near(j.inverse_bind.basis.column(c).x, inverse_bind.basis.column(c).x) &&
             near(j.inverse_bind.basis.column(c).y, inverse_bind.basis.column(c).y) &&
             near(j.inverse_bind.basis.column(c).z, inverse_bind.basis.column(c).z);
    for (int c = 0; c < 3 && same; ++c) same = near(j.inverse_bind.origin[c], inverse_bind.origin[c]);
    if (same) return static_cast<int>(i);
  }
  SkinJoint3D joint;
  joint.bone = bone;
  joint.inverse_bind = inverse_bind;
  joints.push_back(joint);
  return static_cast<int>(joints.size() - 1);
}

// Writes one influence for each of the n vertices. It returns false with a reason when the skin
// data is unusable, and out is then only partly filled. A full palette is no failure here: it is
// counted in record.overflow, which check_joint_palette turns into the error.
bool read_skin_influences(GltfSkinImport3D& record, int node, const tinygltf::Primitive& primitive, size_t n,
                          std::vector<SkinInfluence3D>& out, std::string& reason) {
  SkinInfluence3D rigid;
  rigid.weights[0] = 1.0f;
  out.assign(n, rigid);
  const tinygltf::Model& model = *record.model;
  const tinygltf::Node& source = model.nodes[static_cast<size_t>(node)];
  // Palette indices past the limit count towards the failure of the file
  // and are stored as 0 meanwhile.
  const auto palette_byte = [&record](int index) -> uint8_t {
    if (index >= static_cast<int>(kMaxSkinJoints)) {
      ++record.overflow;
      return 0;
    }
    return static_cast<uint8_t>(index);
  };

  if (source.skin < 0) {
    int c = node;
    while (c >= 0 && record.node_bone[static_cast<size_t>(c)] < 0) c = record.node_parent[static_cast<size_t>(c)];
    if (c < 0) return true;  // not under a bone: node_skin_mode said 0 and nobody asks
    const int32_t bone = record.node_bone[static_cast<size_t>(c)];
    // The matrix is the inverse of the bone's rest global pose, so the two cancel at rest and the
    // mesh moves only once the bone leaves its rest pose.
    const uint8_t b = palette_byte(
        find_or_add_skin_joint(record, bone, record.rest_globals[static_cast<size_t>(bone)].affine_inverse()));
    for (SkinInfluence3D& v : out) std::fill_n(v.joints, 4, b);
    return true;
  }

  const tinygltf::Skin& skin = model.skins[static_cast<size_t>(source.skin)];
  // The count must be exactly n, because the vertex loop below reads four values for each of the n
  // vertices.
  const auto set0 = [&](const char* name) -> const tinygltf::Accessor* {
    auto it = primitive.attributes.find(name);
    if (it == primitive.attributes.end()) return nullptr;
    const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(it->second)];
    return a.count == n ? &a : nullptr;
  };
  const tinygltf::Accessor* joints_accessor = set0("JOINTS_0");
  const tinygltf::Accessor* weights_accessor = set0("WEIGHTS_0");
  if (!joints_accessor || !weights_accessor) {
    reason = "has a skin but no JOINTS_0 / WEIGHTS_0 of its vertex count";
    return false;
  }
  std::vector<float> joint_values, weight_values;
  if (!read_accessor_floats(model, *joints_accessor, 4, joint_values) ||
      !read_accessor_floats(model, *weights_accessor, 4, weight_values)) {
    reason = "has a JOINTS_0 / WEIGHTS_0 accessor that is not VEC4 or cannot be read";
    return false;
  }
  const size_t joint_count = skin.joints.size();
  bool unweighted = false;
  for (size_t v = 0; v < n; ++v) {
    float w[4];
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
      const float x = weight_values[v * 4 + static_cast<size_t>(i)];
      w[i] = std::isfinite(x) && x > 0.0f ? x : 0.0f;
      sum += w[i];
    }
    // Nothing usable to divide by. The vertex is given entirely to the joint in its first slot,
    // and the warning is raised once after the loop, not per vertex.
    if (!(sum > 0.0f) || !std::isfinite(sum)) {
      unweighted = true;
      w[0] = 1.0f;
      w[1] = w[2] = w[3] = 0.0f;
      sum = 1.0f;
    }
    SkinInfluence3D& out_v = out[v];
    int first = -1;
    for (int i = 0; i < 4; ++i) {
      // Makes the four weights add up to 1: 2, 1, 1, 0 has the sum 4 and becomes 0.5, 0.25, 0.25,
      // 0.
      out_v.weights[i] = w[i] / sum;
      // The joint value of a slot without weight is never looked at, so a meaningless index there
      // does not reject the mesh.
      if (!(out_v.weights[i] > 0.0f)) continue;
      const float value = joint_values[v * 4 + static_cast<size_t>(i)];
      // Beyond any joint count: spared lround a value it cannot hold.
      const long q = std::isfinite(value) && std::fabs(value) < 1e9f ? std::lround(value) : -1;
      const int skin_joint = q >= 0 && static_cast<size_t>(q) < joint_count ? skin.joints[static_cast<size_t>(q)] : -1;
      if (skin_joint < 0) {
        reason = "has a JOINTS_0 index (" + std::to_string(q) + ") outside its skin's " + std::to_string(joint_count) +
                 " joints";
        return false;
      }
      // Keyed by skin and position in its joint list. The matrix search in find_or_add_skin_joint
      // thus runs once per joint used, not once per vertex.
      const auto key = std::make_pair(source.skin, static_cast<int>(q));
      auto it = record.joint_map.find(key);
      if (it == record.joint_map.end()) {
        const int32_t bone = record.node_bone[static_cast<size_t>(skin_joint)];
        const int index =
            find_or_add_skin_joint(record, bone, record.inverse_binds[static_cast<size_t>(source.skin)][static_cast<size_t>(q)]);
        it = record.joint_map.emplace(key, index).first;
      }
      out_v.joints[i] = palette_byte(it->second);
      if (first < 0) first = i;
    }
    // Slots without weight repeat the first weighted joint, so all four name a real entry. Weights
    // 0.5, 0, 0.5, 0 with palette entries 3 and 7 store the joints 3, 3, 7, 3.
    for (int i = 0; i < 4; ++i)
      if (!(out_v.weights[i] > 0.0f)) out_v.joints[i] = out_v.joints[first < 0 ? 0 : first];
  }
  if (unweighted)
    add_gltf_warning(*record.warnings, kNoPositiveWeight,
                     "a vertex of node " + gltf_node_label(model, node) + " has no positive weight: it follows its first joint");
  return true;
}

// Call it after the influences of all surfaces have been read, since it judges the finished
// palette. Null with error untouched means the file has no bones; null with error set means the
// palette is too large.
std::shared_ptr<SkinData3D> check_joint_palette(GltfSkinImport3D& record, const std::vector<GltfSurface3D>& surfaces,
                                                AssetError& error) {
  if (!record.skin || record.skin->bones.empty()) return nullptr;
  std::vector<SkinJoint3D>& joints = record.skin->joints;
  if (joints.size() > kMaxSkinJoints || record.overflow > 0) {
    error = {"gltf.skin.too_many_joints",
             "the file's skins need " + std::to_string(joints.size()) + " joint palette entries (the limit is " +
                 std::to_string(kMaxSkinJoints) + ": joints of every skin + every bone a rigid mesh follows)"};
    return nullptr;
  }
  for (const GltfSurface3D& s : surfaces) {
    for (size_t v = 0; v < s.influences.size() && v < s.vertices.size(); ++v) {
      const Vec3d p{s.vertices[v].position[0], s.vertices[v].position[1], s.vertices[v].position[2]};
      for (int i = 0; i < 4; ++i) {
        // A slot with zero weight does not move the vertex, so counting it would only enlarge the
        // box of a joint that has no part in it.
        if (!(s.influences[v].weights[i] > 0.0f) || s.influences[v].joints[i] >= joints.size()) continue;
        SkinJoint3D& joint = joints[s.influences[v].joints[i]];
        // The box starts at the first vertex with no extent. Growing a default box instead could
        // drag in the origin, where no vertex need lie.
        if (!joint.has_bounds) {
          joint.bounds = AABB{p, Vec3d{}};
          joint.has_bounds = true;
        } else {
          joint.bounds.expand_to(p);
        }
      }
    }
  }
  return record.skin;
}

}  // namespace game::gltf
