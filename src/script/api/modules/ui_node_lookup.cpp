/*
 * Finds UI nodes by their id or data-ref attribute and tells which engine class a node belongs to.
 * The searches run depth first, parent before children, so the first match in tree order wins.
 * Lookups over a whole tree keep hits and misses in a cache held by the SceneTree; a cached answer
 * is checked before use, and forget_find_ui_ids drops the entries that a changed id makes stale.
 * Class names and class tests share one ordered table. install_ui_node_lookups registers these
 * functions with the engine module.
 */
#include "script/api/modules/ui_node_lookup.h"

#include <string>
#include <vector>

#include "anim3d/animation_player_3d.h"
#include "anim3d/bone_attachment_3d.h"
#include "audio_nodes/audio_player.h"
#include "audio_nodes/interactive_music.h"
#include "particles/particles_2d.h"
#include "particles/particles_3d.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes2d/fade_region_2d.h"
#include "scene/bodies/joint_3d.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/nodes3d/ray_cast_3d.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"
#include "scene/nodes2d/tile_map.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "scene3d/boards/animated_sprite_3d.h"
#include "scene3d/boards/raycast_hitbox_3d.h"
#include "scene3d/boards/sprite_3d.h"
#include "scene3d/boards/trail_3d.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/lighting/decal.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/navigation/navigation_agent_3d.h"
#include "scene3d/navigation/navigation_region_3d.h"
#include "scene3d/skeleton/align_up_modifier_3d.h"
#include "scene3d/skeleton/look_at_modifier_3d.h"
#include "scene3d/skeleton/skeleton_modifier_3d.h"
#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"
#include "scene3d/skeleton/two_bone_ik_3d.h"
#include "script/api/modules/engine_module.h"
#include "script/host/script_refs.h"
#include "ui/ui_widgets.h"
#include "ui/world_ui.h"
#include "video/video_player_2d.h"
#include "world/terrain_3d.h"

namespace game {

namespace {

// Gathers the refs in tree order, the first holder of a name winning. The root of a nested
// component still gives its own data-ref, but nothing below it is visited. With a child A of ref
// "title" and a nested component C of ref "card" that holds another "title", the result is title
// for A and card for C.
void collect_refs(Node* node, Node* start, std::vector<std::pair<std::string, Node*>>& out) {
  if (auto* ui = dynamic_cast<UINode*>(node)) {
    const std::string* ref = ui->find_attribute("data-ref");
    if (ref && !ref->empty()) {
      bool known = false;
      for (const auto& entry : out) known = known || entry.first == *ref;
      if (!known) out.emplace_back(*ref, node);
    }
    // The start may itself be a component root; without this test a component collecting its own
    // refs would stop before reaching its children.
    if (node != start) {
      const std::string* component = ui->find_attribute("__component_root");
      if (component && *component == "1") return;
    }
  }
  for (const auto& child : node->children()) collect_refs(child.get(), start, out);
}

// Walks through nodes that are not UI nodes, so an element below a plain scene node is found too.
Node* find_in_subtree(Node* node, const std::string& id) {
  if (auto* ui = dynamic_cast<UINode*>(node)) {
    const std::string* own = ui->find_attribute("id");
    if (own && *own == id) return node;
  }
  for (const auto& child : node->children()) {
    if (Node* found = find_in_subtree(child.get(), id)) return found;
  }
  return nullptr;
}

}  // namespace

// Unlike find_in_subtree, this search ends at a node that is not a UI node and leaves whatever
// lies below it unseen. A null node gives null, since the cast of null is null.
UINode* find_ui_node_by_id(Node* node, std::string_view id) {
  auto* ui = dynamic_cast<UINode*>(node);
  if (!ui) return nullptr;
  const std::string* own = ui->find_attribute("id");
  if (own && *own == id) return ui;
  for (const auto& child : node->children()) {
    if (UINode* found = find_ui_node_by_id(child.get(), id)) return found;
  }
  return nullptr;
}

std::vector<std::pair<std::string, Node*>> collect_ui_data_refs(Node* start) {
  std::vector<std::pair<std::string, Node*>> out;
  if (start) collect_refs(start, start, out);
  return out;
}

namespace {

// Gives each class a plain function whose address fits ClassTest::test. It also holds for
// instances of derived classes, which is why the order of the table matters.
template <class T>
bool is_a(Node* node) {
  return dynamic_cast<T*>(node) != nullptr;
}

// The name pointer is handed out by ui_node_type_name as it is, so it has to outlive every caller;
// the string literals of the table do.
struct ClassTest {
  const char* name;
  bool (*test)(Node*);
};

// The engine's node and UI classes, every derived class before its bases, so
// the first that a node is an instance of is its most specific class; "Node"
// stands after them all. InteractiveMusic is named too, so its members and
// refs are known by its own class.
const std::vector<ClassTest>& class_tests() {
  // Built on the first call and shared from then on. A new class needs its row above those of its
  // bases: placed below one, its nodes would be reported under the base's name, though a test by
  // its own name would still succeed.
  static const std::vector<ClassTest> tests = {
      {"UIScrollView", is_a<UIScrollView>},
      {"UIPanel", is_a<UIPanel>},
      {"UIRoot", is_a<UIRoot>},
      {"UIText", is_a<UIText>},
      {"UIButton", is_a<UIButton>},
      {"UIInput", is_a<UIInput>},
      {"UICheckbox", is_a<UICheckbox>},
      {"UIImage", is_a<UIImage>},
      {"UISlider", is_a<UISlider>},
      {"UINode", is_a<UINode>},
      {"AnimatedSprite2D", is_a<AnimatedSprite2D>},
      {"ParallaxLayer", is_a<ParallaxLayer>},
      {"Sprite2D", is_a<Sprite2D>},
      {"Camera2D", is_a<Camera2D>},
      {"FadeRegion2D", is_a<FadeRegion2D>},
      {"TileMap", is_a<TileMap>},
      {"Particles2D", is_a<Particles2D>},
      {"Polygon2D", is_a<Polygon2D>},
      {"Line2D", is_a<Line2D>},
      {"VideoPlayer2D", is_a<VideoPlayer2D>},
      {"Area2D", is_a<Area2D>},
      {"CharacterBody2D", is_a<CharacterBody2D>},
      {"RigidBody2D", is_a<RigidBody2D>},
      {"StaticBody2D", is_a<StaticBody2D>},
      {"PhysicsCollisionObject2D", is_a<PhysicsCollisionObject2D>},
      {"CollisionShape2D", is_a<CollisionShape2D>},
      {"WorldUI", is_a<WorldUI>},
      {"AudioPlayer2D", is_a<AudioPlayer2D>},
      {"Node2D", is_a<Node2D>},
      {"CharacterBody3D", is_a<CharacterBody3D>},
      {"RigidBody3D", is_a<RigidBody3D>},
      {"AnimatableBody3D", is_a<AnimatableBody3D>},
      {"StaticBody3D", is_a<StaticBody3D>},
      {"Area3D", is_a<Area3D>},
      {"PhysicsCollisionObject3D", is_a<PhysicsCollisionObject3D>},
      {"CollisionShape3D", is_a<CollisionShape3D>},
      {"RayCast3D", is_a<RayCast3D>},
      {"HingeJoint3D", is_a<HingeJoint3D>},
      {"SliderJoint3D", is_a<SliderJoint3D>},
      {"Joint3D", is_a<Joint3D>},
      {"GridMap", is_a<GridMap>},
      {"Terrain3D", is_a<Terrain3D>},
      {"AnimatedSprite3D", is_a<AnimatedSprite3D>},
      {"Sprite3D", is_a<Sprite3D>},
      {"Camera3D", is_a<Camera3D>},
      {"MultiMeshInstance3D", is_a<MultiMeshInstance3D>},
      {"MeshInstance3D", is_a<MeshInstance3D>},
      {"DirectionalLight3D", is_a<DirectionalLight3D>},
      {"OmniLight3D", is_a<OmniLight3D>},
      {"SpotLight3D", is_a<SpotLight3D>},
      {"Light3D", is_a<Light3D>},
      {"Particles3D", is_a<Particles3D>},
      {"Decal", is_a<Decal>},
      {"AnimationPlayer3D", is_a<AnimationPlayer3D>},
      {"BoneAttachment3D", is_a<BoneAttachment3D>},
      {"AudioPlayer3D", is_a<AudioPlayer3D>},
      {"NavigationRegion3D", is_a<NavigationRegion3D>},
      {"NavigationAgent3D", is_a<NavigationAgent3D>},
      {"RaycastHitbox3D", is_a<RaycastHitbox3D>},
      {"SpringBoneSimulator3D", is_a<SpringBoneSimulator3D>},
      {"SpringBoneCollisionSphere3D", is_a<SpringBoneCollisionSphere3D>},
      {"SpringBoneCollisionCapsule3D", is_a<SpringBoneCollisionCapsule3D>},
      {"SpringBoneCollisionPlane3D", is_a<SpringBoneCollisionPlane3D>},
      {"SpringBoneCollision3D", is_a<SpringBoneCollision3D>},
      {"Trail3D", is_a<Trail3D>},
      {"TwoBoneIK3D", is_a<TwoBoneIK3D>},
      {"LookAtModifier3D", is_a<LookAtModifier3D>},
      {"AlignUpModifier3D", is_a<AlignUpModifier3D>},
      {"SkeletonModifier3D", is_a<SkeletonModifier3D>},
      {"Node3D", is_a<Node3D>},
      {"AudioPlayer", is_a<AudioPlayer>},
      {"InteractiveMusic", is_a<InteractiveMusic>},
  };
  return tests;
}

}  // namespace

// A node whose class has no row gets the name of its nearest listed base, so an unlisted class
// derived from Sprite2D is reported as "Sprite2D".
const char* ui_node_type_name(Node* node) {
  if (!node) return "Node";
  for (const ClassTest& t : class_tests()) {
    if (t.test(node)) return t.name;
  }
  return "Node";
}

// Answers whether the node is of the class or derives from it, not whether it is exactly that
// class. A null node is of no type, not even "Node", although ui_node_type_name returns "Node" for
// it.
bool ui_node_is_of_type(Node* node, const std::string& class_name) {
  if (!node) return false;
  if (class_name == "Node") return true;
  for (const ClassTest& t : class_tests()) {
    // A listed name is settled by its own test alone; a false here does not go on to the class
    // chain.
    if (class_name == t.name) return t.test(node);
  }
  // A class name outside the table is judged by the class chain.
  return node_is_of_type(node, class_name);
}

// Entries hold a node id and not a pointer, so a destroyed node is simply no longer found and the
// search runs again. An entry that fails its check falls through to a full walk, which overwrites
// it.
Node* find_ui_in_tree(SceneTree& tree, const std::string& id) {
  auto& cache = tree.find_ui_cache();
  if (auto it = cache.find(id); it != cache.end()) {
    const SceneTree::FindUiEntry entry = it->second;
    // A hit is not tied to the structure generation, so changes elsewhere in the tree do not cost
    // a new walk.
    if (entry.node_id != 0) {
      // A hit stands while the node lives in this tree and still has the id;
      // a node taken out of the tree is not found by a fresh search either.
      Node* node = tree.find_node(entry.node_id);
      auto* ui = dynamic_cast<UINode*>(node);
      const std::string* own = ui ? ui->find_attribute("id") : nullptr;
      if (own && *own == id && node->tree() == &tree) return node;
    } else if (entry.generation == tree.structure_generation()) {
      // A miss holds only while the structure is unchanged. If "hud" is not found at generation 7,
      // further lookups at 7 return null without a walk; at 8 the tree is searched again, as a
      // node with that id may have been added.
      return nullptr;
    }
  }
  Node* root = tree.root();
  Node* found = root ? find_in_subtree(root, id) : nullptr;
  // Bounds the cache when scripts ask for many different ids: at the limit it is emptied whole and
  // refills from later lookups.
  if (cache.size() >= kFindUiCacheLimit) cache.clear();
  // The id 0 marks a miss, so a found node must have an id of its own before it is stored.
  cache[id] = SceneTree::FindUiEntry{found ? tree.ensure_node_id(found) : 0, tree.structure_generation()};
  return found;
}

// Meant for a change of a node's id attribute; old_id is null when there was none. The new id is
// erased too because a miss may be cached for it: if "shop" was not found and a node is then
// renamed from "menu" to "shop", the old miss would keep hiding it while the generation stays the
// same.
void forget_find_ui_ids(SceneTree& tree, const std::string* old_id, const std::string& new_id) {
  auto& cache = tree.find_ui_cache();
  if (old_id) cache.erase(*old_id);
  cache.erase(new_id);
}

// The namer and the tester go in together and read the same table, so the name reported for a node
// is one that the tester accepts for it.
void install_ui_node_lookups() {
  set_node_type_namer(ui_node_type_name);
  set_node_type_tester(ui_node_is_of_type);
  set_ui_data_ref_collector(collect_ui_data_refs);
  set_find_ui_lookup(find_ui_in_tree);
}

}  // namespace game
