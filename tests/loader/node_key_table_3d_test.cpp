// The 3D node key tables against the loader: every type the 3D factory
// builds has a table whose bases resolve, and a node that writes every key
// of its table (and of its bases) at the listed default loads without a
// single diagnostic, under each shading model the key belongs to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assets/image_fixtures.h"
#include "audio_nodes/audio_player.h"
#include "scene/bodies/joint_3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes3d/ray_cast_3d.h"
#include "scene3d/boards/sprite_3d.h"
#include "scene3d/boards/trail_3d.h"
#include "scene3d/environment/fog_volume.h"
#include "scene3d/lighting/decal.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/lighting/probe_nodes.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/navigation/navigation_agent_3d.h"
#include "scene3d/skeleton/look_at_modifier_3d.h"
#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "world/terrain_3d.h"
#include "loader/loader_test_support.h"
#include "loader/node_key_table.h"
#include "loader/nodes3d/node_types_3d.h"
#include "renderer/rendering_settings.h"
#include "world/terrain3d_keys.h"

namespace {

using nlohmann::json;
using game::NodeKeyInfo;
using game::NodeTypeKeys;

struct ShadingModelScope {
  explicit ShadingModelScope(game::ShadingModel m) : saved(game::project_shading_model()) {
    game::set_project_shading_model(m);
  }
  ~ShadingModelScope() { game::set_project_shading_model(saved); }
  game::ShadingModel saved;
};

// The entry a "map.*.key" row is written into.
constexpr const char* kMapEntry = "Hero.idle";

// The object that holds a table key's value ("a.b[].c": a's b's first
// element), made on the way when `create`; null when a part is missing.
json* holder(json& node, std::string_view key, bool create, std::string& leaf) {
  json* at = &node;
  while (true) {
    const size_t dot = key.find('.');
    std::string_view part = key.substr(0, dot);
    if (dot == std::string_view::npos) {
      leaf = std::string(part);
      return at;
    }
    const bool element = part.ends_with("[]");
    std::string name(element ? part.substr(0, part.size() - 2) : part);
    if (name == "*") name = kMapEntry;
    if (!at->contains(name)) {
      if (!create) return nullptr;
      (*at)[name] = element ? json::array({json::object()}) : json::object();
    }
    json& child = (*at)[name];
    if (element) {
      if (!child.is_array() || child.empty() || !child[0].is_object()) return nullptr;
      at = &child[0];
    } else {
      if (!child.is_object()) return nullptr;
      at = &child;
    }
    key = key.substr(dot + 1);
  }
}

// A fixture value (possibly nested) goes in whatever the path lacks.
void put(json& node, std::string_view key, const json& value) {
  std::string leaf;
  if (json* h = holder(node, key, true, leaf)) (*h)[leaf] = value;
}

// A default goes in only where its parent was written: a block the author
// leaves out takes none of its keys.
bool put_default(json& node, std::string_view key, const json& value) {
  std::string leaf;
  json* h = holder(node, key, false, leaf);
  if (!h) return false;
  if (!h->contains(leaf)) (*h)[leaf] = value;
  return true;
}

// One load of a type: the shading model, the keys it requires (with a
// value), the keys left out (each list says why), and children the keys
// point at.
struct Pass {
  game::ShadingModel model = game::ShadingModel::Lambert;
  std::map<std::string, std::string> values;  // key -> JSON text
  std::vector<std::string> skip;
  std::string children;  // JSON array text
  // Only the terrain's key reader runs: what a layered terrain builds next
  // (its GPU texture arrays) needs a device this test has not.
  bool terrain_reader_only = false;
};

// The material block's keys a "lambert" project refuses, and the one a
// "pbr" project refuses.
const std::vector<std::string> kPbrOnlyMaterialKeys = {
    "material.metallic", "material.emission", "material.emission_energy", "material.ao_strength",
    "material.backlight"};
const std::vector<std::string> kLambertOnlyMaterialKeys = {"material.specular"};
// The keys of a layered terrain: refused without terrain_layers.
const std::vector<std::string> kTerrainLayerKeys = {"material.terrain_layers", "material.splat_map",
                                                    "material.height_blend",   "material.anti_tiling",
                                                    "material.macro_variation", "material.macro_scale"};
// The plain material keys a layered terrain refuses (it keeps albedo_color,
// texture_filter, cull, wet_response and disable_fog).
const std::vector<std::string> kLayeredTerrainRefuses = {
    "material.albedo_texture", "material.unshaded",     "material.transparency", "material.alpha_threshold",
    "material.uv_scale",       "material.blend_mode",   "material.uv_offset",    "material.uv_scroll",
    "material.normal_scale",   "material.specular",     "material.roughness",    "material.metallic",
    "material.emission",       "material.emission_energy", "material.ao_strength", "material.backlight",
    "material.thin_occluder"};
// The primitive keys of the other kinds: the fixtures' meshes are boxes.
const std::vector<std::string> kNonBoxMeshKeys = {"mesh.radius",        "mesh.radial_segments", "mesh.top_radius",
                                                  "mesh.bottom_radius", "mesh.cap_top",         "mesh.cap_bottom",
                                                  "mesh.left_to_right"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The same keys under each model.
std::vector<Pass> both_models(const std::map<std::string, std::string>& values, const std::string& children = "") {
  return {{game::ShadingModel::Lambert, values, {}, children}, {game::ShadingModel::Pbr, values, {}, children}};
}

const std::map<std::string, std::vector<Pass>>& passes() {
  static const std::map<std::string, std::vector<Pass>> table = [] {
    using game::ShadingModel;
    std::map<std::string, std::vector<Pass>> f;
    f["Camera3D"] = both_models({{"follow.target", "\"Target\""}}, R"([{"type": "Node3D", "name": "Target"}])");
    f["Sprite3D"] = both_models({{"texture", "\"assets/a.png\""}, {"sway.amplitude", "0.08"}});
    f["AnimatedSprite3D"] = both_models({{"texture", "\"assets/a.png\""},
                                         {"sway.amplitude", "0.08"},
                                         {"animations.*.frames", "[[0, 0, 2, 2], [2, 0, 2, 2]]"}});
    const std::map<std::string, std::string> mesh = {
        {"mesh.primitive", "\"box\""}, {"sway.amplitude", "0.08"}, {"material.albedo_color", "[1, 1, 1, 1]"}};
    f["MeshInstance3D"] = {{ShadingModel::Lambert, mesh, joined(kNonBoxMeshKeys, kPbrOnlyMaterialKeys), ""},
                           {ShadingModel::Pbr, mesh, joined(kNonBoxMeshKeys, kLambertOnlyMaterialKeys), ""}};
    // Each other primitive with its own keys.
    const std::vector<std::string> kMeshKeys = joined(kNonBoxMeshKeys, {"mesh.size"});
    const std::map<std::string, std::vector<std::string>> kinds = {
        {"sphere", {"mesh.radius", "mesh.radial_segments"}},
        {"cylinder", {"mesh.top_radius", "mesh.bottom_radius", "mesh.radial_segments", "mesh.cap_top", "mesh.cap_bottom"}},
        {"capsule", {"mesh.radius", "mesh.radial_segments"}},
        {"prism", {"mesh.size", "mesh.left_to_right"}}};
    for (const auto& [kind, own] : kinds) {
      std::vector<std::string> skip = kPbrOnlyMaterialKeys;
      for (const std::string& k : kMeshKeys) {
        if (std::find(own.begin(), own.end(), k) == own.end()) skip.push_back(k);
      }
      f["MeshInstance3D"].push_back({ShadingModel::Lambert, {{"mesh.primitive", "\"" + kind + "\""}}, skip, ""});
    }
    std::map<std::string, std::string> multi = mesh;
    multi["instances[].position"] = "[0, 0, 0]";
    multi["scatter[].area"] = "[0, 0, 4, 4]";
    multi["lods[].mesh"] = R"({"primitive": "box"})";
    multi["lods[].visibility_range_begin"] = "10";
    f["MultiMeshInstance3D"] = {{ShadingModel::Lambert, multi, joined(kNonBoxMeshKeys, kPbrOnlyMaterialKeys), ""},
                                {ShadingModel::Pbr, multi, joined(kNonBoxMeshKeys, kLambertOnlyMaterialKeys), ""}};
    f["GridMap"] = both_models({{"mesh_library", "\"assets/tiles.meshlib.json\""}});
    const std::map<std::string, std::string> ground = {{"heightmap", "\"assets/hill.png\""},
                                                       {"material.albedo_color", "[1, 1, 1, 1]"}};
    std::map<std::string, std::string> layered = ground;
    layered["material.terrain_layers[].albedo_texture"] = "\"assets/a.png\"";
    layered["material.macro_variation"] = "0.5";  // the macro scale needs a variation
    layered["material.terrain_layers[].noise_scale"] = "8";  // the coverage needs a scale
    f["Terrain3D"] = {
        {ShadingModel::Lambert, ground, joined(kPbrOnlyMaterialKeys, kTerrainLayerKeys), ""},
        {ShadingModel::Pbr, ground, joined(kLambertOnlyMaterialKeys, kTerrainLayerKeys), ""},
        {ShadingModel::Pbr, layered, kLayeredTerrainRefuses, "", true},
    };
    f["Particles3D"] = both_models({{"particles", "\"particles/spark.particles.json\""}});
    f["Decal"] = both_models({{"texture_albedo", "\"assets/a.png\""}});
    f["BoneAttachment3D"] = both_models({{"bone_name", "\"Hand\""}});
    // The root motion axes need the bone; a bone set needs its bones, a
    // blend space its dimension and points.
    f["AnimationPlayer3D"] = both_models({{"root_motion_bone", "\"Hips\""},
                                          {"clips.*.loop", "true"},
                                          {"clips.*.markers[].time", "0.5"},
                                          {"clips.*.markers[].name", "\"step\""},
                                          {"clips.*.windows[].name", "\"Hit\""},
                                          {"clips.*.windows[].from", "0.1"},
                                          {"clips.*.windows[].to", "0.2"},
                                          {"bone_masks.*.bones", "[\"Hips\"]"},
                                          {"blend_spaces.*.dimension", "1"},
                                          {"blend_spaces.*.blend_points[].clip", "\"Hero.idle\""},
                                          {"blend_spaces.*.blend_points[].position", "0"}});
    f["RaycastHitbox3D"] = both_models({{"points", "[[0, 0.5, 0]]"}});
    f["Trail3D"] = both_models({{"attachment0", "\"A\""}, {"attachment1", "\"B\""}},
                               R"([{"type": "Node3D", "name": "A"}, {"type": "Node3D", "name": "B"}])");
    f["TwoBoneIK3D"] = both_models({{"root_bone_name", "\"Thigh\""},
                                    {"middle_bone_name", "\"Calf\""},
                                    {"end_bone_name", "\"Foot\""},
                                    {"target_node", "\"T\""},
                                    {"pole_node", "\"P\""}},
                                   R"([{"type": "Node3D", "name": "T"}, {"type": "Node3D", "name": "P"}])");
    f["LookAtModifier3D"] = both_models({{"bone_name", "\"Head\""}});
    f["AlignUpModifier3D"] = both_models({{"bone_name", "\"Foot\""}});
    const std::map<std::string, std::string> chain = {{"settings[].root_bone_name", "\"Hair0\""},
                                                      {"settings[].end_bone_name", "\"Hair3\""}};
    // The tail's keys do nothing (and are refused) without the tail.
    std::map<std::string, std::string> tail = chain;
    tail["settings[].extend_end_bone"] = "true";
    tail["settings[].end_bone_length"] = "0.1";
    f["SpringBoneSimulator3D"] = {
        {ShadingModel::Lambert, chain, {"settings[].end_bone_direction", "settings[].end_bone_length"}, ""},
        {ShadingModel::Lambert, tail, {}, ""}};
    // The offsets move a collision from its bone.
    for (const char* t : {"SpringBoneCollisionSphere3D", "SpringBoneCollisionCapsule3D", "SpringBoneCollisionPlane3D"}) {
      f[t] = both_models({{"bone_name", "\"Head\""}});
    }
    // A box takes only its size.
    f["CollisionShape3D"] = {
        {ShadingModel::Lambert, {{"shape.kind", "\"box\""}}, {"shape.radius", "shape.height"}, ""},
        {ShadingModel::Lambert, {{"shape.kind", "\"capsule\""}}, {"shape.size"}, ""}};
    const std::string shape = R"([{"type": "CollisionShape3D", "name": "Shape", "shape": {"kind": "box"}}])";
    for (const char* t : {"StaticBody3D", "CharacterBody3D", "RigidBody3D", "AnimatableBody3D"}) {
      f[t] = {{ShadingModel::Lambert, {{"physics_material.friction", "1"}}, {}, shape}};
    }
    f["Area3D"] = {{ShadingModel::Lambert, {}, {}, shape}};
    const std::string body =
        R"([{"type": "RigidBody3D", "name": "Body", "children": [{"type": "CollisionShape3D", "name": "Shape",
            "shape": {"kind": "box"}}]}])";
    f["HingeJoint3D"] = {{ShadingModel::Lambert, {{"node_b", "\"Body\""}, {"angular_limit.enable", "false"}}, {}, body}};
    f["SliderJoint3D"] = {
        {ShadingModel::Lambert, {{"node_b", "\"Body\""}, {"linear_limit.upper_distance", "1"}}, {}, body}};
    // A water surface is a pbr surface only; its explicit waves replace the
    // generated set's keys.
    f["WaterSurface3D"] = {{ShadingModel::Pbr, {}, {}, ""},
                           {ShadingModel::Pbr,
                            {{"waves[].direction", "[1, 0]"}, {"waves[].wavelength", "8"}, {"waves[].amplitude", "0.3"}},
                            {"wave_height", "wave_length", "choppiness"},
                            ""}};
    f["FogVolume"] = both_models({{"material.density", "1"}});
    f["NavigationRegion3D"] = both_models({{"navigation_mesh.cell_size", "0.25"}});
    return f;
  }();
  return table;
}

const std::vector<Pass>& passes_of(std::string_view type) {
  static const std::vector<Pass> kDefault = both_models({});
  const auto it = passes().find(std::string(type));
  return it == passes().end() ? kDefault : it->second;
}

// The types a 3D node takes its keys from: itself, then its bases while
// they are 3D types (the base keys of every node are the general table's).
std::vector<const NodeTypeKeys*> chain(const NodeTypeKeys& table) {
  std::vector<const NodeTypeKeys*> out;
  for (const NodeTypeKeys* t = &table; t != nullptr && game::is_node3d_type(t->type) && out.size() < 8;
       t = game::find_node_key_table(t->base)) {
    out.push_back(t);
  }
  return out;
}

bool listed(const std::vector<std::string>& keys, std::string_view key) {
  for (const std::string& k : keys) {
    if (key == k || key.starts_with(k + ".") || key.starts_with(k + "[]")) return true;
  }
  return false;
}

// Lines about where the node stands in the tree (its parent is no skinned
// mesh or no spring simulator), not about its keys: the subject stands alone.
const std::set<std::string> kPlacementNotices = {"anim.target.not_skinned", "bone.parent.not_skinned",
                                                 "ik.parent.not_skinned", "spring.collision.parent",
                                                 "spring.parent.not_skinned"};

class NodeKeyTable3D : public loader_test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    write("assets/a.png", testkit::encode_image(testkit::pattern_rgba(4, 4), 4, 4));
    std::vector<uint16_t> samples(9 * 9, 30000);
    write("assets/hill.png", testkit::encode_png_samples(samples, 9, 9, 1, 16));
    write_json("particles/spark.particles.json",
               {{"dimension", "3d"},
                {"main", {{"duration", 1.0}, {"start_lifetime", 0.5}, {"max_particles", 8}}},
                {"renderer", {{"texture", "assets/a.png"}}}});
    write_json("assets/tiles.meshlib.json",
               {{"items", json::array({{{"id", 1}, {"name", "floor"}, {"mesh", {{"primitive", "box"}}}}})}});
  }

  // The node of `type` with the pass's keys and every default key the pass
  // takes; `written` gets the keys put in.
  json descriptor(const NodeTypeKeys& table, const Pass& pass, std::set<std::string>& written) {
    json d = {{"type", std::string(table.type)}, {"name", "Subject"}};
    for (const auto& [key, text] : pass.values) put(d, key, json::parse(text));
    if (!pass.children.empty()) d["children"] = json::parse(pass.children);
    const std::vector<std::string>& skip = pass.skip;
    // The base's keys first (no key is in both: the other test checks it).
    std::vector<const NodeTypeKeys*> types = chain(table);
    for (auto t = types.rbegin(); t != types.rend(); ++t) {
      for (const NodeKeyInfo& k : (*t)->keys) {
        const std::string key(k.key);
        if (pass.values.count(key)) {
          written.insert(std::string((*t)->type) + " " + key);
          continue;
        }
        if (k.default_text.empty() || listed(skip, key)) continue;
        if (put_default(d, key, json::parse(k.default_text))) written.insert(std::string((*t)->type) + " " + key);
      }
    }
    return d;
  }

  // Loads the node alone in a scene; the problems the loader printed.
  std::vector<std::string> problems(const json& node) {
    testkit::LogCapture log;
    // A current camera, so the scene's 3D nodes are drawn.
    const json eye = {{"type", "Camera3D"}, {"name", "Eye"}, {"current", true}};
    write_json("scenes/keys.json", {{"nodes", json::array({eye, node})}});
    // A tree of its own: a load adds its nodes to the root it is given.
    scene_tree_ = std::make_unique<game::SceneTree>();
    const bool loaded = loader_.load_scene("scenes/keys.json", *scene_tree_);
    std::vector<std::string> out;
    if (!loaded) out.push_back("the scene did not load");
    if (loaded && subject() == nullptr) out.push_back("the node was not built");
    // Every warning and error counts, a JSON line or a plain one.
    for (const game::platform::LogRecord& r : log.records()) {
      if (r.priority < game::platform::LogPriority::Warning) continue;
      const json line = json::parse(r.message, nullptr, false);
      if (line.is_object() && kPlacementNotices.count(line.value("code", ""))) continue;
      out.push_back(r.message);
    }
    return out;
  }
  game::Node* subject() const { return scene_tree_ ? scene_tree_->root()->get_node("Subject") : nullptr; }

  std::unique_ptr<game::SceneTree> scene_tree_;  // the last load's
};

TEST_F(NodeKeyTable3D, EveryFactoryTypeHasATableWithResolvingBases) {
  // The scene schema's type enum lists every type the factory builds.
  std::ifstream in(std::string(TAVRIC_SOURCE_DIR) + "/schemas/scene.json");
  ASSERT_TRUE(in.good());
  const json schema = json::parse(in);
  for (const json& t : schema["definitions"]["node"]["properties"]["type"]["enum"]) {
    const std::string type = t.get<std::string>();
    if (!game::is_node3d_type(type)) continue;
    const NodeTypeKeys* table = game::find_node_key_table(type);
    ASSERT_NE(table, nullptr) << type;
    const std::vector<const NodeTypeKeys*> types_up = chain(*table);
    const NodeTypeKeys* last = types_up.back();
    EXPECT_TRUE(last->base == "Node" && last->type == "Node3D") << type << " does not lead to Node3D";
    // A base's key is not repeated in the child.
    std::set<std::string_view> seen;
    for (const NodeTypeKeys* level : types_up) {
      for (const NodeKeyInfo& k : level->keys) {
        EXPECT_TRUE(seen.insert(k.key).second) << type << ": '" << k.key << "' twice (" << level->type << ")";
        EXPECT_FALSE(k.summary.empty()) << type << " " << k.key;
        if (!k.default_text.empty()) {
          EXPECT_FALSE(json::parse(std::string(k.default_text), nullptr, false).is_discarded())
              << type << " " << k.key << ": " << k.default_text;
        }
      }
    }
  }
  for (const NodeTypeKeys& t : game::node_key_tables_3d()) EXPECT_TRUE(game::is_node3d_type(t.type)) << t.type;
}

TEST_F(NodeKeyTable3D, EveryKeyAtItsDefaultLoadsCleanly) {
  std::set<std::string> written;
  for (const NodeTypeKeys& table : game::node_key_tables_3d()) {
    for (const Pass& pass : passes_of(table.type)) {
      ShadingModelScope model(pass.model);
      const json d = descriptor(table, pass, written);
      std::vector<std::string> found;
      if (pass.terrain_reader_only) {
        game::TerrainSpec spec;
        game::Scene3DDiag diag;
        if (!game::parse_terrain3d(d, spec, diag, true)) found.push_back(diag.code + " " + diag.key + ": " + diag.detail);
      } else {
        found = problems(d);
      }
      EXPECT_TRUE(found.empty()) << table.type << (pass.model == game::ShadingModel::Pbr ? " (pbr) " : " (lambert) ")
                                 << d.dump() << "\n"
                                 << testing::PrintToString(found);
    }
  }
  // Every key with a default was written in some pass (of its own type or
  // of a type based on it), except those whose default another key decides.
  static const std::set<std::string> kNotAtDefault = {
      // A width belongs to a path exclusion.
      "MultiMeshInstance3D scatter[].exclude[].width",
  };
  std::vector<std::string> missing;
  for (const NodeTypeKeys& table : game::node_key_tables_3d()) {
    for (const NodeKeyInfo& k : table.keys) {
      const std::string name = std::string(table.type) + " " + std::string(k.key);
      if (!k.default_text.empty() && !written.count(name) && !kNotAtDefault.count(name)) missing.push_back(name);
    }
  }
  EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
}

// The listed default is the value in force when the key is absent, and the
// key is read under that name: another value is taken. The cases favour the
// keys a reader converts (degrees into radians) and the families' own
// records.
TEST_F(NodeKeyTable3D, TheListedDefaultIsTheValueInForce) {
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  auto vec = [](const game::Vec3d& v) { return json::array({v.x, v.y, v.z}); };
  struct Case {
    const char* type;
    const char* key;
    json other;
    std::function<json(game::Node&)> read;
  };
  const Case cases[] = {
      {"Camera3D", "fov", 60, [](game::Node& n) { return static_cast<game::Camera3D&>(n).fov; }},
      {"Camera3D", "far", 500, [](game::Node& n) { return static_cast<game::Camera3D&>(n).far_plane; }},
      {"Sprite3D", "alpha_threshold", 0.25, [](game::Node& n) { return static_cast<game::Sprite3D&>(n).alpha_threshold; }},
      {"MultiMeshInstance3D", "chunk_size", 32,
       [](game::Node& n) { return static_cast<game::MultiMeshInstance3D&>(n).chunk_size; }},
      {"Terrain3D", "mesh_size", 32, [](game::Node& n) { return static_cast<game::Terrain3D&>(n).mesh_size; }},
      {"FogVolume", "material.edge_fade", 0.5, [](game::Node& n) { return static_cast<game::FogVolume&>(n).edge_fade; }},
      {"ProbeGI", "spacing", 3, [](game::Node& n) { return static_cast<game::ProbeGI&>(n).record.spacing; }},
      {"ReflectionProbe", "blend_distance", 2,
       [](game::Node& n) { return static_cast<game::ReflectionProbe&>(n).record.blend_distance; }},
      {"Decal", "upper_fade", 1, [](game::Node& n) { return static_cast<game::Decal&>(n).settings.upper_fade; }},
      {"OmniLight3D", "range", 8, [](game::Node& n) { return static_cast<game::OmniLight3D&>(n).range; }},
      {"SpotLight3D", "spot_angle", 30, [](game::Node& n) { return static_cast<game::SpotLight3D&>(n).spot_angle; }},
      {"SpotLight3D", "distance_fade_shadow", 20,
       [](game::Node& n) { return static_cast<game::SpotLight3D&>(n).distance_fade_shadow; }},
      {"DirectionalLight3D", "directional_shadow_split_3", 0.6,
       [](game::Node& n) { return static_cast<game::DirectionalLight3D&>(n).directional_shadow_split_3; }},
      {"DirectionalLight3D", "light_cull_mask", 3,
       [](game::Node& n) { return static_cast<game::DirectionalLight3D&>(n).light_cull_mask; }},
      {"AudioPlayer3D", "max_db", 0, [](game::Node& n) { return static_cast<game::AudioPlayer3D&>(n).max_db; }},
      {"NavigationAgent3D", "path_max_distance", 9,
       [](game::Node& n) { return static_cast<game::NavigationAgent3D&>(n).path_max_distance; }},
      {"Trail3D", "lifetime", 0.3, [](game::Node& n) { return static_cast<game::Trail3D&>(n).style.lifetime; }},
      {"LookAtModifier3D", "primary_positive_limit_angle", 90,
       [&](game::Node& n) { return static_cast<game::LookAtModifier3D&>(n).limits.primary_positive_limit * kDegrees; }},
      {"SpringBoneCollisionCapsule3D", "height", 0.8,
       [](game::Node& n) { return static_cast<game::SpringBoneCollisionCapsule3D&>(n).height; }},
      {"CharacterBody3D", "floor_max_angle", 30,
       [&](game::Node& n) { return static_cast<game::CharacterBody3D&>(n).floor_max_angle * kDegrees; }},
      {"CharacterBody3D", "wall_min_slide_angle", 30,
       [&](game::Node& n) { return static_cast<game::CharacterBody3D&>(n).wall_min_slide_angle * kDegrees; }},
      {"RigidBody3D", "mass", 4, [](game::Node& n) { return static_cast<game::RigidBody3D&>(n).dynamics().mass; }},
      {"RayCast3D", "target_position", {0, 0, -2},
       [&](game::Node& n) { return vec(static_cast<game::RayCast3D&>(n).target_position); }},
      {"HingeJoint3D", "angular_limit.upper", 45,
       [&](game::Node& n) { return static_cast<game::HingeJoint3D&>(n).params.upper * kDegrees; }},
      {"SliderJoint3D", "linear_limit.lower_distance", -3,
       [](game::Node& n) { return static_cast<game::SliderJoint3D&>(n).params.lower; }},
  };
  auto same = [](const json& a, const json& b) {
    const json x = a.is_array() ? a : json::array({a});
    const json y = b.is_array() ? b : json::array({b});
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      if (std::fabs(x[i].get<double>() - y[i].get<double>()) > 1e-4) return false;
    }
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.key);
    const NodeTypeKeys* table = game::find_node_key_table(c.type);
    ASSERT_NE(table, nullptr);
    const NodeKeyInfo* info = nullptr;
    for (const NodeTypeKeys* t : chain(*table)) {
      for (const NodeKeyInfo& k : t->keys) {
        if (k.key == c.key) info = &k;
      }
    }
    ASSERT_NE(info, nullptr);
    const json listed = json::parse(std::string(info->default_text));
    // The keys the type needs, from its first pass: none of them is a case.
    json needed = {{"type", c.type}, {"name", "Subject"}};
    const Pass& pass = passes_of(c.type).front();
    for (const auto& [key, text] : pass.values) put(needed, key, json::parse(text));
    if (!pass.children.empty()) needed["children"] = json::parse(pass.children);
    ShadingModelScope model(pass.model);
    ASSERT_EQ(problems(needed), std::vector<std::string>{});
    EXPECT_TRUE(same(c.read(*subject()), listed)) << "listed " << listed;
    json with = needed;
    put(with, c.key, c.other);
    ASSERT_EQ(problems(with), std::vector<std::string>{});
    EXPECT_TRUE(same(c.read(*subject()), c.other)) << "written " << c.other;
    EXPECT_FALSE(same(c.other, listed));
  }
}

}  // namespace
