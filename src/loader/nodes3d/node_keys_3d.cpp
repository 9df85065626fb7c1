#include "loader/nodes3d/node_keys_3d.h"

#include <array>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "anim3d/anim_node_keys.h"
#include "anim3d/animation_player_3d.h"
#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/texture_content.h"
#include "assets/project_roots.h"
#include "audio_nodes/audio_player_keys.h"
#include "core/log_once.h"
#include "core/scene3d_diag_print.h"
#include "loader/meshes3d/anim_library_loading.h"
#include "loader/meshes3d/decal_image_set.h"
#include "loader/meshes3d/mesh_node_steps.h"
#include "loader/meshes3d/multimesh_node_steps.h"
#include "loader/nodes3d/node_keys_camera_3d.h"
#include "loader/nodes3d/node_keys_particles_3d.h"
#include "loader/nodes3d/node_keys_physics_3d.h"
#include "loader/nodes3d/raycast_hitbox_keys.h"
#include "loader/scene_loader.h"
#include "loader/nodes3d/skeleton_modifier_keys.h"
#include "loader/nodes3d/spring_bone_keys.h"
#include "loader/nodes3d/sprite3d_keys.h"
#include "loader/nodes3d/trail_keys.h"
#include "loader/nodes3d/water_surface_loading.h"
#include "platform/log.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene3d/boards/animated_sprite_3d.h"
#include "scene3d/lighting/decal.h"
#include "scene3d/environment/fog_volume.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/lighting/light_keys_3d.h"
#include "scene3d/materials/material_override.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/meshes/multimesh_keys_3d.h"
#include "scene3d/navigation/navigation_keys.h"
#include "scene3d/materials/node_material_checks_3d.h"
#include "particles/particles_3d.h"
#include "scene3d/lighting/probe_nodes.h"
#include "scene3d/meshes/render_layer_keys_3d.h"
#include "scene3d/boards/trail_3d.h"
#include "scene3d/meshes/visibility_range_keys_3d.h"
#include "scene3d/environment/water_surface_3d.h"
#include "world/terrain_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

std::unique_ptr<Node3D> make_plain(const std::string& name) { return std::make_unique<Node3D>(name); }
std::unique_ptr<Node3D> make_camera(const std::string& name) { return std::make_unique<Camera3D>(name); }
// Covers classes whose constructor takes just the name. Each instantiation is an ordinary function
// with the signature the table stores, so such a class needs no wrapper of its own.
template <class T>
std::unique_ptr<Node3D> make_node(const std::string& name) {
  return std::make_unique<T>(name);
}
std::unique_ptr<Node3D> make_audio(const std::string& name) {
  std::unique_ptr<Node> node = create_audio_player_3d("AudioPlayer3D", name);
  if (auto* n3d = dynamic_cast<Node3D*>(node.get())) {
    node.release();
    return std::unique_ptr<Node3D>(n3d);
  }
  return nullptr;
}
// make_light_node delivers through its out parameter. If that stays null, the null travels on to
// construct, which then falls back to a plain Node3D.
std::unique_ptr<Node3D> make_light(const char* type, const std::string& name) {
  std::unique_ptr<Node3D> out;
  make_light_node(out, type, name);
  return out;
}
std::unique_ptr<Node3D> make_region(const std::string& name) { return create_navigation_node("NavigationRegion3D", name); }
std::unique_ptr<Node3D> make_agent(const std::string& name) { return create_navigation_node("NavigationAgent3D", name); }
std::unique_ptr<Node3D> make_hitbox(const std::string& name) { return create_raycast_hitbox("RaycastHitbox3D", name); }
std::unique_ptr<Node3D> make_trail(const std::string& name) { return create_trail("Trail3D", name); }
std::unique_ptr<Node3D> make_two_bone_ik(const std::string& name) { return create_skeleton_modifier("TwoBoneIK3D", name); }
std::unique_ptr<Node3D> make_look_at(const std::string& name) { return create_skeleton_modifier("LookAtModifier3D", name); }
std::unique_ptr<Node3D> make_align_up(const std::string& name) {
  return create_skeleton_modifier("AlignUpModifier3D", name);
}
// The type name is a template argument so that every spring class gets its own function with the
// table's signature; a function pointer could not carry the name along as captured data.
template <const char* Type>
std::unique_ptr<Node3D> make_spring(const std::string& name) {
  return create_spring_bone_node(Type, name);
}
// Named arrays are needed here because a string literal cannot be a template argument. They have
// static storage, so their addresses can be.
constexpr char kSpringSimulator[] = "SpringBoneSimulator3D";
constexpr char kSpringSphere[] = "SpringBoneCollisionSphere3D";
constexpr char kSpringCapsule[] = "SpringBoneCollisionCapsule3D";
constexpr char kSpringPlane[] = "SpringBoneCollisionPlane3D";
std::unique_ptr<Node3D> make_sun(const std::string& name) { return make_light("DirectionalLight3D", name); }
std::unique_ptr<Node3D> make_omni(const std::string& name) { return make_light("OmniLight3D", name); }
std::unique_ptr<Node3D> make_spot(const std::string& name) { return make_light("SpotLight3D", name); }
std::unique_ptr<Node3D> make_player(const std::string& name) { return create_anim_node_3d("AnimationPlayer3D", name); }
std::unique_ptr<Node3D> make_attachment(const std::string& name) {
  return create_anim_node_3d("BoneAttachment3D", name);
}

// One row per 3D type, in the order construction asks: the factory's own
// classes first, then the families (lights, physics, animation, audio,
// navigation, hitboxes, skeleton modifiers, spring bones, trails). A row
// without a constructor is a class another subsystem brings: until it lands
// a plain Node3D stands in, so the subtree and its transforms still load.
struct Type3D {
  const char* type;
  // Picks the reader in read_family_keys and the class the node is cast to there, unchecked. A row
  // whose kind does not fit the object it builds would make those casts undefined behaviour.
  Node3DKind kind;
  // A plain function pointer keeps the table constexpr. It is null in the physics rows, where
  // construct passes the type name to make_physics_node_3d instead.
  std::unique_ptr<Node3D> (*make)(const std::string& name);
};
// The type names are distinct, so the order of rows does not change which one a lookup finds. Two
// classes may share a kind when one can be handled as the other: AnimatedSprite3D is read as a
// Sprite3D first, and build_node_3d tells them apart later.
constexpr Type3D kTypes3D[] = {
    {"Node3D", Node3DKind::Plain, make_plain},
    {"Camera3D", Node3DKind::Camera, make_camera},
    {"Sprite3D", Node3DKind::Sprite, make_node<Sprite3D>},
    {"AnimatedSprite3D", Node3DKind::Sprite, make_node<AnimatedSprite3D>},
    {"MeshInstance3D", Node3DKind::Mesh, make_node<MeshInstance3D>},
    {"MultiMeshInstance3D", Node3DKind::Multimesh, make_node<MultiMeshInstance3D>},
    {"GridMap", Node3DKind::GridOrTerrain, make_node<GridMap>},
    {"Terrain3D", Node3DKind::GridOrTerrain, make_node<Terrain3D>},
    {"Particles3D", Node3DKind::Particles, make_node<Particles3D>},
    {"FogVolume", Node3DKind::Fog, make_node<FogVolume>},
    {"ProbeGI", Node3DKind::ProbeGI, make_node<ProbeGI>},
    {"WaterSurface3D", Node3DKind::Water, make_node<WaterSurface3D>},
    {"ReflectionProbe", Node3DKind::ReflectionProbe, make_node<ReflectionProbe>},
    {"Decal", Node3DKind::Decal, make_node<Decal>},
    // make_light_node
    {"DirectionalLight3D", Node3DKind::Light, make_sun},
    {"OmniLight3D", Node3DKind::Light, make_omni},
    {"SpotLight3D", Node3DKind::Light, make_spot},
    // make_physics_node_3d
    {"CollisionShape3D", Node3DKind::Physics, nullptr},
    {"StaticBody3D", Node3DKind::Physics, nullptr},
    {"CharacterBody3D", Node3DKind::Physics, nullptr},
    {"Area3D", Node3DKind::Physics, nullptr},
    {"RayCast3D", Node3DKind::Physics, nullptr},
    {"RigidBody3D", Node3DKind::Physics, nullptr},
    {"AnimatableBody3D", Node3DKind::Physics, nullptr},
    {"HingeJoint3D", Node3DKind::Physics, nullptr},
    {"SliderJoint3D", Node3DKind::Physics, nullptr},
    // create_anim_node_3d
    {"AnimationPlayer3D", Node3DKind::Animation, make_player},
    {"BoneAttachment3D", Node3DKind::Animation, make_attachment},
    // create_audio_player_3d
    {"AudioPlayer3D", Node3DKind::Audio, make_audio},
    // create_navigation_node
    {"NavigationRegion3D", Node3DKind::Navigation, make_region},
    {"NavigationAgent3D", Node3DKind::Navigation, make_agent},
    // create_raycast_hitbox
    {"RaycastHitbox3D", Node3DKind::Hitbox, make_hitbox},
    // create_skeleton_modifier
    {"TwoBoneIK3D", Node3DKind::SkeletonModifier, make_two_bone_ik},
    {"LookAtModifier3D", Node3DKind::SkeletonModifier, make_look_at},
    {"AlignUpModifier3D", Node3DKind::SkeletonModifier, make_align_up},
    // create_spring_bone_node
    {"SpringBoneSimulator3D", Node3DKind::SpringBone, make_spring<kSpringSimulator>},
    {"SpringBoneCollisionSphere3D", Node3DKind::SpringBone, make_spring<kSpringSphere>},
    {"SpringBoneCollisionCapsule3D", Node3DKind::SpringBone, make_spring<kSpringCapsule>},
    {"SpringBoneCollisionPlane3D", Node3DKind::SpringBone, make_spring<kSpringPlane>},
    // create_trail
    {"Trail3D", Node3DKind::Trail, make_trail},
};

// Compares the whole name, case included, so "camera3d" finds nothing. The returned pointer leads
// into the constant table and stays valid for the whole run; null means the type is not a 3D type
// known here.
const Type3D* find_type_3d(const std::string& type) {
  for (const Type3D& row : kTypes3D) {
    if (type == row.type) return &row;
  }
  return nullptr;
}

// False when a stand-in was built: its class's own keys are not read.
bool construct(const Type3D& row, const std::string& name, const std::string& node_path,
               std::unique_ptr<Node3D>& out) {
  // Physics is chosen by kind because its rows have no constructor. `out` must arrive null, which
  // build_node_3d ensures by resetting the result: an older node left in it would pass for a
  // successful build below.
  if (row.kind == Node3DKind::Physics) {
    out = make_physics_node_3d(row.type, name);
  } else if (row.make) {
    out = row.make(name);
  }
  if (out) return true;
  // The key holds the type name, so each pending type warns once however many nodes use it. That
  // is why the text gives the path of the first one.
  if (log_once(std::string("loader.pending_type_3d.") + row.type)) {
    platform::log_warning(
        "SceneLoader: 3D node type '%s' (first at '%s') is not built in yet; a plain Node3D stands in (only its "
        "position, rotation, scale and visible keys are read)",
        row.type, node_path.c_str());
  }
  out = std::make_unique<Node3D>(name);
  return false;
}

// The family reader of the node's kind; a stand-in has none. Readers that
// are not listed come with their classes: the animation keys and libraries,
// read_skeleton_modifier_keys, read_spring_node_block.
// The factory's own steps of those families keep their places here:
// - RaycastHitbox3D: the hitbox step after read_raycast_hitbox_keys;
// - Trail3D: after read_trail_keys, the trail texture (colour, no mipmaps,
//   pinned), failing with "trail.texture.not_found" when it does not load.
bool read_trail_node(SceneLoader& loader, const Json& d, Trail3D& trail, Scene3DDiag& diag) {
  std::string path;
  if (!read_trail_keys(d, trail, path, diag)) return false;
  // No texture was asked for, which is valid: the trail keeps the texture fields its constructor
  // gave it.
  if (path.empty()) return true;
  const Texture* texture = nullptr;
  std::string inside;
  // A path that leaves the project is refused before it is resolved or read.
  if (!is_absolute_path(path) && normalize_relative_path(path, inside)) {
    // The path is registered for watching before the load, so it is watched even when the load
    // then fails.
    loader.watch_path(resolve_project_path(inside));
    texture = loader.load_texture_pinned(inside, TextureContent::Color, false);
  }
  // Null here covers three cases with one message: an absolute path, a path
  // normalize_relative_path refuses, and a file that did not load. The message quotes the path as
  // the descriptor wrote it.
  if (texture == nullptr) {
    diag = make_trail_diag("texture", "not_found", "'" + path + "' could not be loaded",
                           "check the path (a project-root-relative PNG); leave 'texture' out for a solid band");
    return false;
  }
  // Both fields are set together and only on success. texture_path keeps the written form, not the
  // normalized one used for loading.
  trail.texture = texture;
  trail.texture_path = path;
  return true;
}

// Holds references, not copies. build_node_3d makes one as a temporary over its own arguments, so
// a reader may use it during the call but must not keep it.
struct FamilyContext {
  const std::string& node_path;
  const std::string& scene_path;
};

bool read_family_keys(SceneLoader& loader, const Json& d, Node3DKind kind, Node3D& node, const FamilyContext& at,
                      Scene3DDiag& diag) {
  switch (kind) {
    // The effect nodes read into a scratch record; the node takes it only
    // when the whole read succeeded.
    case Node3DKind::ProbeGI: {
      ProbeGIRecord3D record;
      if (!parse_probe_gi(d, record, diag)) return false;
      static_cast<ProbeGI&>(node).record = record;
      return true;
    }
    case Node3DKind::ReflectionProbe: {
      ReflectionProbeRecord3D record;
      if (!parse_reflection_probe(d, record, diag)) return false;
      static_cast<ReflectionProbe&>(node).record = record;
      return true;
    }
    case Node3DKind::Fog: {
      FogVolumeSettings settings;
      if (!parse_fog_volume(d, settings, diag)) return false;
      static_cast<FogVolume&>(node).apply_settings(settings);
      return true;
    }
    case Node3DKind::Decal: {
      DecalSettings settings;
      // The image is built only when the keys parsed, since it works on the parsed settings. The
      // node receives the settings after both steps have succeeded, image included.
      if (!parse_decal(d, settings, diag) || !build_decal_image(loader, settings, diag)) return false;
      static_cast<Decal&>(node).settings = std::move(settings);
      return true;
    }
    case Node3DKind::Audio: {
      std::vector<Scene3DDiag> diags;
      if (read_audio_player_3d_json(d, node, diags)) return true;
      // The audio reader collects a list while the factory prints a single diagnostic, so the last
      // entry is passed on. The check keeps back() from being called on an empty vector, which
      // would be undefined behaviour.
      if (!diags.empty()) diag = diags.back();
      return false;
    }
    case Node3DKind::Water: return build_water_surface_3d(loader, d, static_cast<WaterSurface3D&>(node), diag);
    case Node3DKind::Hitbox: return read_raycast_hitbox_keys(d, node, diag);
    case Node3DKind::SkeletonModifier: return read_skeleton_modifier_keys(d, node, diag);
    case Node3DKind::SpringBone: return read_spring_node_block(d, node, diag);
    case Node3DKind::Trail: return read_trail_node(loader, d, static_cast<Trail3D&>(node), diag);
    case Node3DKind::Navigation: {
      const NavigationReadContext context{read_asset_bytes, project_root(), at.scene_path};
      return read_navigation_keys(d, node, context, diag);
    }
    case Node3DKind::Light: return parse_light_properties(d, static_cast<Light3D&>(node), diag);
    case Node3DKind::Physics: {
      // Lets the physics reader obtain glTF meshes without being handed the loader itself. The
      // lambda holds the loader by reference and is passed by address as a local, so it must not
      // be used after this call returns.
      const MeshResolver3D resolver = [&loader](const std::string& path, MeshResolveError3D& error) {
        return loader.load_gltf_mesh(path, error);
      };
      return read_physics_node_3d(d, node, at.scene_path, node.name(), diag, &resolver);
    }
    case Node3DKind::Animation: {
      // The order matters: load_animation_libraries receives no descriptor, only the node, so it
      // depends on what the key reader has already stored there.
      if (!read_animation_player_3d_json(d, node, diag)) return false;
      return load_animation_libraries(loader, node, diag);
    }
    // The second half of a multimesh's work. build_node_3d has already run the mesh steps on the
    // same node when this is reached.
    case Node3DKind::Multimesh:
      return parse_multimesh_instance(loader, d, static_cast<MultiMeshInstance3D&>(node), at.scene_path, node.name(),
                                      diag);
    case Node3DKind::GridOrTerrain:
      return loader.load_grid_or_terrain_3d(d, node, at.scene_path, node.name(), diag);
    case Node3DKind::Particles:
      return read_particles3d_keys(loader, d, static_cast<Particles3D&>(node), at.node_path, at.scene_path, diag);
    // Plain, Camera, Sprite and Mesh end here; the last three had their own steps in
    // build_node_3d. A new kind without a case would also land here and succeed with its family
    // keys unread.
    default: return true;
  }
}

// Boards and meshes pass at once, because their own steps read these keys. For the rest the
// refusals run in sequence and the first one to fail fills the diagnostic, so a descriptor with
// several wrong keys reports one of them.
bool refuse_board_and_mesh_keys(const Json& d, Node3DKind kind, const std::string& type, Scene3DDiag& diag) {
  if (kind == Node3DKind::Sprite || kind == Node3DKind::Mesh || kind == Node3DKind::Multimesh) return true;
  if (!refuse_sprite_mesh_draw_keys(d, type, diag) ||
      !refuse_material_override_keys(d, "a " + type, kOverrideOnNodeTypeFix, diag)) {
    return false;
  }
  // Only a Decal that really has "emission_energy" needs the special path below; everything else
  // is checked without copying the descriptor.
  if (kind != Node3DKind::Decal || !d.is_object() || !d.contains("emission_energy")) {
    return refuse_node_material_keys(d, type, diag);
  }
  // The key is erased from a copy because parse_decal still has to see it in the original later. A
  // Decal with "emission_energy": 2 is thus checked here without it, while its other material keys
  // are still examined.
  Json copy = d;  // a Decal's emission_energy is its own key
  copy.erase("emission_energy");
  return refuse_node_material_keys(copy, type, diag);
}

}  // namespace

// These members are defaulted here rather than in the header because Node3D is only
// forward-declared there, and destroying a unique_ptr needs the complete type.
Node3DBuildResult::Node3DBuildResult() = default;
Node3DBuildResult::~Node3DBuildResult() = default;
// A move transfers the node and copies the raw pointers. They point into the heap object, so they
// remain valid in the new result, but the moved-from result keeps stale copies and should not be
// read.
Node3DBuildResult::Node3DBuildResult(Node3DBuildResult&&) noexcept = default;
Node3DBuildResult& Node3DBuildResult::operator=(Node3DBuildResult&&) noexcept = default;

// Presence alone counts, so a key with a null or false value is refused too. The list order
// decides which is named: with both "z_index" and "opacity" given, "opacity" is met first and the
// code is "scene3d.opacity.unsupported".
bool refuse_canvas_keys(const Json& d, const std::string& type, Scene3DDiag& diag) {
  static constexpr std::array<const char*, 5> kCanvasKeys = {"sorting_layer", "order_in_layer", "canvas_layer",
                                                             "opacity", "z_index"};
  if (!d.is_object()) return true;
  for (const char* key : kCanvasKeys) {
    if (!d.contains(key)) continue;
    const std::string k = key;
    const std::string code = "scene3d." + k + ".unsupported";
    make_scene3d_diag(diag, code.c_str(), k, "'" + k + "' is a 2D canvas property; " + type + " draws in the 3D pass",
                      "remove it (a 3D node has no canvas / sorting layer / opacity; hide it with \"visible\": false)");
    return false;
  }
  return true;
}

// Values are applied as they are read. With a good "position" and a bad "scale", the position is
// already set when false comes back, so a caller must discard the node on failure, as
// build_node_3d does.
bool read_node3d_common_keys(const Json& d, Node3D& node, Scene3DDiag& diag) {
  struct VectorKey {
    const char* key;
    const char* expected;
    // A pointer to the setter lets one loop serve the three vectors while still going through the
    // node's own methods.
    void (Node3D::*apply)(const Vec3d&);
  };
  static constexpr VectorKey kVectorKeys[] = {
      {"position", "[x, y, z] numbers (metres)", &Node3D::set_position},
      {"rotation", "[x, y, z] numbers (degrees, Euler YXZ)", &Node3D::set_rotation_degrees},
      {"scale", "[x, y, z] numbers", &Node3D::set_scale},
  };
  for (const VectorKey& k : kVectorKeys) {
    Vec3d v{};
    // Three outcomes: a value that was read is applied, an invalid one fails the node, and
    // anything else leaves the setter uncalled.
    switch (json_read_vec3(d, k.key, &v)) {
      case kJsonRead: (node.*k.apply)(v); break;
      case kJsonInvalid: make_invalid_value_diag(diag, d, k.key, k.expected); return false;
      default: break;
    }
  }
  // Unlike the vectors, visibility is written on every successful pass: the local starts as true
  // and set_visible is called whether or not the key was present.
  bool visible = true;
  if (json_read_bool(d, "visible", &visible) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "visible", "true or false");
    return false;
  }
  node.set_visible(visible);
  return true;
}

// Leaves one of three states behind: a node with failed false, no node with failed true after a
// printed line, or no node with failed false for an unknown type. Callers must therefore test both
// members.
void SceneLoader::build_node_3d(Node3DBuildResult& result, const nlohmann::json& d, const std::string& node_path,
                                const std::string& node_name, const std::string& type,
                                const std::string& scene_path) {
  result = Node3DBuildResult{};
  Scene3DDiag diag;
  // Clears the raw pointers along with the node, since they point into the object being destroyed.
  // The local reference `node` dangles afterwards, so every use of this returns at once.
  auto fail = [&]() {
    print_node3d_diag(diag, scene_path, node_name);
    result.failed = true;
    result.node.reset();
    result.current_camera = nullptr;
    result.frames_player = nullptr;
    result.frames_texture = nullptr;
  };

  // Runs before the type lookup, so a canvas key fails the descriptor even when its type is
  // unknown.
  if (!refuse_canvas_keys(d, type, diag)) return fail();

  const Type3D* row = find_type_3d(type);
  if (!row) return;  // a 3D type no constructor produces: nothing is built
  const bool own_class = construct(*row, node_name, node_path, result.node);
  const Node3DKind kind = own_class ? row->kind : Node3DKind::Plain;
  Node3D& node = *result.node;

  // The checks every 3D node shares, by the type's kind even while a
  // stand-in is built. The multimesh keys on any other node come first; then
  // a board or a mesh reads its draw and material keys in its own steps and
  // every other node refuses them. The render layers and the visibility
  // range follow the node's class, so a stand-in (which has neither) skips
  // them with its other class keys.
  if (!reject_multimesh_keys_on_mesh(d, type, diag)) return fail();
  if (!refuse_board_and_mesh_keys(d, row->kind, type, diag)) return fail();
  if (own_class && (!parse_render_layers(d, node, type, diag) || !parse_visibility_range(d, node, type, diag))) {
    return fail();
  }
  if (!read_node3d_common_keys(d, node, diag)) return fail();

  if (kind == Node3DKind::Camera) {
    auto& camera = static_cast<Camera3D&>(node);
    bool current = false;
    if (!read_camera_3d_keys(d, camera, current, diag)) return fail();
    if (current) result.current_camera = &camera;
  }
  if (kind == Node3DKind::Sprite) {
    auto& board = static_cast<Sprite3D&>(node);
    if (!read_sprite3d_keys(*this, d, board, type, node_path, diag)) return fail();
    // Sprite3D and AnimatedSprite3D share one kind, so the dynamic cast finds the animated ones.
    // Both pointers recorded here lead into the node and live only as long as it does.
    if (auto* animated = dynamic_cast<AnimatedSprite3D*>(&board)) {
      result.frames_player = animated;
      result.frames_texture = &animated->texture;
    }
  }
  // A multimesh is handled as a MeshInstance3D for these steps, with the flag telling them which
  // of the two it is. Its own keys follow in read_family_keys.
  if ((kind == Node3DKind::Mesh || kind == Node3DKind::Multimesh) &&
      !run_mesh_node_steps(*this, d, static_cast<MeshInstance3D&>(node), kind == Node3DKind::Multimesh, diag)) {
    return fail();
  }

  if (!read_family_keys(*this, d, kind, node, FamilyContext{node_path, scene_path}, diag)) return fail();
}

}  // namespace game
