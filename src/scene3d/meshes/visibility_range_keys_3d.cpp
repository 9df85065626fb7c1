/*
 * Handles visibility ranges, LOD bias and visibility parents in two stages. While a node is being
 * read, parse_visibility_range stores the parent path as text, then either reads the drawable keys
 * or refuses them, depending on whether the node is a geometry instance. Once the nodes are linked
 * into a tree, resolve_visibility_parents walks it, follows each stored path and logs those that
 * fail, name the node itself or form a cycle. The first stage stops at its first problem; the
 * second logs what it finds and carries on.
 */
#include "scene3d/meshes/visibility_range_keys_3d.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/json_line.h"
#include "platform/log.h"
#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/nodes3d/visibility_range_3d.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "particles/particles_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

constexpr const char* kDrawables =
    "(MeshInstance3D, MultiMeshInstance3D, Sprite3D, AnimatedSprite3D, GridMap, WaterSurface3D, Particles3D)";
constexpr const char* kRangeExpected =
    "a number >= 0 (metres from the camera to the node's box centre; 0 = that side off, godot's default)";

struct RangeKey {
  const char* key;
  float GeometryInstance3D::*field;
};
// Pairs each key with the member it fills, so one loop reads all four. refuse_drawable_keys has
// its own list of names, which must be kept in step with this one.
constexpr RangeKey kRangeKeys[] = {
    {"visibility_range_begin", &GeometryInstance3D::visibility_range_begin},
    {"visibility_range_begin_margin", &GeometryInstance3D::visibility_range_begin_margin},
    {"visibility_range_end", &GeometryInstance3D::visibility_range_end},
    {"visibility_range_end_margin", &GeometryInstance3D::visibility_range_end_margin},
};

std::string six_decimals(float v) {
  // The longest float in %f form is 39 digits, a point, 6 decimals and a sign, 47 characters, so
  // 64 bytes are enough. 10 prints as 10.000000.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  return buf;
}

bool read_fade_mode(const Json& d, bool particles, GeometryInstance3D& g, Scene3DDiag& diag) {
  const auto it = d.find("visibility_range_fade_mode");
  if (it == d.end()) return true;
  // A value that is not a string matches none of the names and ends in the last branch, as a
  // misspelt name does.
  const std::string name = it->is_string() ? it->get<std::string>() : std::string();
  if (name == "disabled") {
    g.visibility_range_fade_mode = 0;
  } else if (name == "dependencies") {
    g.visibility_range_fade_mode = 2;
  } else if (name == "self" && !particles) {
    // This test must come before the plain "self" branch, which is then reached for particles
    // alone and gives them their own message.
    g.visibility_range_fade_mode = 1;
  } else if (name == "self") {
    make_scene3d_diag(diag, "scene3d.visibility_range_fade_mode.unsupported", "visibility_range_fade_mode",
                      "a Particles3D does not dither itself over its margins (visibility_range_fade_mode \"self\")",
                      "use \"disabled\" (the emitter switches whole at its range; the margins are a hysteresis) or "
                      "\"dependencies\"");
    return false;
  } else {
    make_scene3d_diag(diag, "scene3d.visibility_range_fade_mode.invalid", "visibility_range_fade_mode",
                      "'visibility_range_fade_mode' must be \"disabled\" | \"self\" | \"dependencies\", got " +
                          diag_value_text(*it),
                      "\"disabled\" (a switch; the margins are a hysteresis), \"self\" (the node dithers over its "
                      "margins) or \"dependencies\" (its visibility children fade instead: the HLOD proxy)");
    return false;
  }
  return true;
}

bool read_drawable_keys(const Json& d, Node3D& node, GeometryInstance3D& g, Scene3DDiag& diag) {
  if (json_read_float_in_range(d, "lod_bias", &g.lod_bias, 0.001f, 128.0f) == kJsonInvalid) {
    make_invalid_value_diag(diag, d, "lod_bias",
                            "a number in [0.001, 128] (godot lod_bias, default 1: above 1 keeps the finer levels "
                            "further away)");
    return false;
  }
  // A multimesh takes lod_bias here but not the range keys: those belong to its own record,
  // MultiMeshSpec3D, where the range applies per instance.
  if (dynamic_cast<MultiMeshInstance3D*>(&node) != nullptr) return true;
  for (const RangeKey& k : kRangeKeys) {
    if (json_read_float_in_range(d, k.key, &(g.*k.field), 0.0f, 10000000.0f) == kJsonInvalid) {
      make_invalid_value_diag(diag, d, k.key, kRangeExpected);
      return false;
    }
  }
  if (!read_fade_mode(d, dynamic_cast<Particles3D*>(&node) != nullptr, g, diag)) return false;
  // Runs after all the keys are read, so the order in the scene does not matter and an absent key
  // counts with the node's current value. Begin 50 with end 50 is refused; begin 50 with end 0
  // passes, as 0 means no end.
  if (g.visibility_range_end > 0.0f && g.visibility_range_end <= g.visibility_range_begin) {
    make_scene3d_diag(diag, "scene3d.visibility_range_end.invalid", "visibility_range_end",
                      "'visibility_range_end' (" + six_decimals(g.visibility_range_end) +
                          ") must be greater than 'visibility_range_begin' (" +
                          six_decimals(g.visibility_range_begin) + "): the node would never show",
                      "set visibility_range_end above visibility_range_begin, or 0 (no end)");
    return false;
  }
  return true;
}

bool refuse_drawable_keys(const Json& d, const std::string& class_name, Scene3DDiag& diag) {
  // Only presence counts: a range of 0 is refused too, although it would switch nothing on. The
  // first name in this list is the one reported.
  for (const char* key : {"visibility_range_begin", "visibility_range_begin_margin", "visibility_range_end",
                          "visibility_range_end_margin", "visibility_range_fade_mode"}) {
    if (!d.contains(key)) continue;
    const std::string k(key);
    make_scene3d_diag(diag, ("scene3d." + k + ".unsupported").c_str(), k,
                      "'" + k + "' is not a " + class_name +
                          " property: a visibility range belongs to the 3D drawables " + kDrawables,
                      "move it onto the drawable (a Terrain3D has none: its clipmap draws coarser far away by itself)");
    return false;
  }
  if (d.contains("lod_bias")) {
    make_scene3d_diag(diag, "scene3d.lod_bias.unsupported", "lod_bias",
                      "'lod_bias' is not a " + class_name + " property: it belongs to the 3D drawables " + kDrawables,
                      "move it onto the drawable whose mesh has LODs");
    return false;
  }
  return true;
}

void log_parent_problem(const std::string& scene_path, const Node3D& node, const std::string& code,
                        const std::string& detail) {
  JsonLine line;
  line.str("code", code)
      .str("detail", detail)
      .str("fix",
           "point visibility_parent at the HLOD proxy drawable (a MeshInstance3D / Sprite3D / GridMap / "
           "WaterSurface3D / Particles3D, a NodePath from this node: \"../Proxy\") \xE2\x80\x94 not the node itself "
           "nor one that depends on it")
      .str("key", "visibility_parent")
      .str("node", node.name())
      .str("scene", scene_path);
  // The line goes in as an argument, not as the format, because node names and paths may contain
  // percent signs.
  platform::log(platform::LogCategory::Application, platform::LogPriority::Error, "%s", line.build().c_str());
}

// True when the chain above `first` leads back to `node`; the walk is
// bounded, and a chain that ends or loops elsewhere is no problem of `node`.
bool chain_returns_to(Node3D& node, Node3D& first) {
  Node3D* current = &first;
  // With A -> B -> C -> A, checking A starts at B: step 0 reaches C and step 1 reaches A, so the
  // result is true. If B and C point at each other instead, A is never met and only the step limit
  // ends the walk. The code and detail of a broken link further along are dropped here.
  for (int step = 0; step < kMaxVisibilityParentSteps; ++step) {
    if (current->visibility_scope() == nullptr) return false;
    std::string code;
    std::string detail;
    Node3D* next = resolve_visibility_parent(*current, code, detail);
    if (next == nullptr) return false;
    if (next == &node) return true;
    current = next;
  }
  return false;
}

}  // namespace

bool parse_visibility_range(const Json& d, Node3D& node, const std::string& class_name, Scene3DDiag& diag) {
  if (!d.is_object()) return true;
  if (const auto it = d.find("visibility_parent"); it != d.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
      make_invalid_value_diag(diag, d, "visibility_parent",
                              "a NodePath string from this node to the HLOD proxy drawable (\"../Proxy\"; godot "
                              "Node3D.visibility_parent)");
      return false;
    }
    // Only the text is kept, on any Node3D, drawable or not; the target is looked up later by
    // resolve_visibility_parents.
    node.set_visibility_parent_path(it->get<std::string>());
  }
  if (GeometryInstance3D* g = node.as_geometry_instance()) return read_drawable_keys(d, node, *g, diag);
  return refuse_drawable_keys(d, class_name, diag);
}

bool resolve_visibility_parents(const std::vector<Node*>& roots, const std::string& scene_path) {
  bool clean = true;
  std::vector<Node*> stack(roots.begin(), roots.end());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    // Children are pushed before the node itself is tested, so 3D nodes below a plain Node, or
    // below one without a visibility parent, are still reached.
    for (size_t i = 0; i < n->child_count(); ++i) stack.push_back(n->child(i));
    auto* node = dynamic_cast<Node3D*>(n);
    if (node == nullptr || node->visibility_parent_path().empty()) continue;
    std::string code;
    std::string detail;
    Node3D* p = resolve_visibility_parent(*node, code, detail);
    // A node naming itself is caught here because chain_returns_to tests only the links after its
    // starting node. A null result keeps whatever code the lookup set; if that is empty, nothing
    // is logged. In a cycle of two, both nodes are logged, each on its own visit.
    if (p == node) {
      code = "scene3d.visibility_parent.self";
      detail = "'" + node->name() + "' names itself as its visibility_parent";
    } else if (p != nullptr) {
      if (!chain_returns_to(*node, *p)) continue;
      code = "scene3d.visibility_parent.cycle";
      detail = "'" + node->name() + "' depends on itself through visibility_parent";
    }
    if (code.empty()) continue;
    log_parent_problem(scene_path, *node, code, detail);
    clean = false;
  }
  return clean;
}

}  // namespace game
