/*
 * Makes a node take the pose of one bone of the skeleton drawn by its parent mesh. Entering the
 * tree puts the node on the tree's list of attachments, and leaving it or being destroyed takes it
 * off again. ready() turns the bone's name into an index and reports problems; follow_bone()
 * copies the pose at that index and then updates physics below the node. The index is valid for
 * the skin in bone_skin alone, so the two change together when the skin does.
 */
#include "anim3d/bone_attachment_3d.h"

#include <algorithm>

#include "anim3d/animation_pass.h"
#include "anim3d/animation_player_3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"

namespace game {

namespace {

// Null when the parent is missing, is not a mesh, or is a mesh without a skeleton. mesh_out may be
// null when the mesh itself is not needed.
SkeletonInstance3D* parent_skeleton(Node* parent, MeshInstance3D** mesh_out) {
  auto* mesh = dynamic_cast<MeshInstance3D*>(parent);
  if (mesh_out) *mesh_out = mesh;
  return mesh ? mesh->skeleton() : nullptr;
}

void log_bone_diag(const BoneAttachment3D& node, const char* code, const std::string& detail, const char* fix) {
  log_anim_diag(node, code, "bone_name", detail, fix);
}

}  // namespace

BoneAttachment3D::BoneAttachment3D(std::string name) : Node3D(std::move(name)) {}

BoneAttachment3D::~BoneAttachment3D() {
  // Covers a node destroyed while still registered, which would otherwise leave a dangling pointer
  // in the tree's list. After exit_tree_3d registered_ is null and nothing is erased twice.
  if (registered_) std::erase(registered_->bone_attachments(), static_cast<Node3D*>(this));
}

void BoneAttachment3D::enter_tree_3d() {
  SceneTree* t = tree();
  if (!t) return;
  t->bone_attachments().push_back(this);
  // Remembered so that the node is later removed from the very tree it joined, without asking
  // tree() again.
  registered_ = t;
  install_animation_services(*t);
}

void BoneAttachment3D::exit_tree_3d() {
  if (registered_) std::erase(registered_->bone_attachments(), static_cast<Node3D*>(this));
  registered_ = nullptr;
}

void BoneAttachment3D::ready() {
  // Reset first, so each early return below leaves the node following no bone.
  bone_index = -1;
  MeshInstance3D* mesh = nullptr;
  SkeletonInstance3D* skeleton = parent_skeleton(parent(), &mesh);
  if (!skeleton || !skeleton->skin) {
    log_bone_diag(*this, "bone.parent.not_skinned",
                  "the parent of a BoneAttachment3D must be a MeshInstance3D drawing a glTF with a skeleton",
                  "put the BoneAttachment3D directly under the character's MeshInstance3D");
    return;
  }
  const int32_t r = skeleton->skin->find_bone(bone_name);
  // Stored even if the name turns out to be wrong, so follow_bone does not repeat the lookup until
  // the skin changes.
  bone_skin = skeleton->skin.get();
  const std::string path = mesh->mesh() ? mesh->mesh()->name : mesh->mesh_path;
  // find_bone answers -2 for a name that several nodes share; other negative results mean the name
  // was not found.
  if (r == -2) {
    log_bone_diag(*this, "bone.name.ambiguous", "'" + bone_name + "' names more than one node of " + path,
                  "rename the nodes in the file so the bone's name is unique");
    return;
  }
  if (r < 0) {
    std::string names;
    int listed = 0;
    for (const SkinBone3D& b : skeleton->skin->bones) {
      if (b.name.empty()) continue;
      // Keeps the message short: after 24 named bones the list ends with dots.
      if (listed == 24) {
        names += ", ...";
        break;
      }
      names += (listed++ ? ", " : "") + b.name;
    }
    log_bone_diag(*this, "bone.name.unknown",
                  "'" + bone_name + "' is not a bone of " + path + " (bones: " + names + ")",
                  "use a node name of the glTF file (a joint, or an animated node / an ancestor of one); "
                  "inspect-scene lists them under the mesh's `skin`");
    return;
  }
  bone_index = r;
  follow_bone();
}

void BoneAttachment3D::follow_bone() {
  SkeletonInstance3D* skeleton = parent_skeleton(parent(), nullptr);
  if (!skeleton) return;
  if (skeleton->skin.get() != bone_skin) {
    // A changed skin needs a new lookup, as the old index may point to another bone. An ambiguous
    // -2 is folded into -1, and unlike ready() this logs nothing.
    bone_index = skeleton->skin ? std::max(skeleton->skin->find_bone(bone_name), -1) : -1;
    bone_skin = skeleton->skin.get();
  }
  // Without a bone, or with no pose at its index, the node keeps its last transform.
  if (bone_index < 0 || static_cast<size_t>(bone_index) >= skeleton->global_poses.size()) return;
  set_transform(skeleton->global_poses[static_cast<size_t>(bone_index)]);
  // Has to follow set_transform, so that the bodies below are synced to the new pose.
  sync_subtree_physics(*this);
}

// Syncs the descendants but not the node itself, parents before children. A child that is not a
// Node3D is passed over, yet its own children are still visited.
void sync_subtree_physics(Node& node) {
  for (const auto& child : node.children()) {
    if (auto* n3 = dynamic_cast<Node3D*>(child.get())) sync_node_physics(*n3);
    sync_subtree_physics(*child);
  }
}

}  // namespace game
