/*
 * Bakes the navigation regions of a loaded scene one after another and gathers one JSON entry for
 * each into a single report. The command collects the regions, and each one goes through source
 * gathering, baking, serialising and a byte comparison with the stored file before anything is
 * written. One ok flag is passed by reference through all the steps; it starts as the load result
 * and is only ever lowered, so a failed region fails the run while the remaining regions are still
 * baked.
 */
#include "tools/navmesh_bake_command.h"

#include <cinttypes>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "assets/project_roots.h"
#include "physics/navigation/navmesh_file.h"
#include "scene/scene_tree.h"
#include "scene3d/navigation/navigation_region_3d.h"
#include "scene3d/navigation/navmesh_source.h"
#include "tools/tool_report.h"

namespace game {
namespace {

using Json = nlohmann::json;

void write_entry(Json& entry, const std::string& target, const std::vector<uint8_t>& bytes, platform::FileOps& ops,
                 bool& ok) {
  std::error_code ignored;
  // The error is dropped here because a folder that is still missing makes the write below fail,
  // and that failure is reported with its reason.
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ignored);
  const platform::AtomicWriteResult written =
      platform::write_file_atomically(target, bytes.data(), bytes.size(), ops);
  // A folder flush that fails comes after the rename: the bytes are in place.
  if (!written.ok() && written.failed_step != platform::AtomicStep::SyncDir) {
    entry["ok"] = false;
    entry["code"] = "navmesh.file.write_failed";
    entry["detail"] = "could not write " + target + ": " + platform::atomic_write_reason(written);
    entry["fix"] = "check the directory is writable";
    ok = false;
    return;
  }
  entry["written"] = true;
}

Json bake_region(NavigationRegion3D& region, bool check, platform::FileOps& ops, bool& ok) {
  Json entry = Json::object();
  entry["node"] = node_path_of(&region);
  entry["file"] = region.navmesh_file;
  // Tested before the bake, so no time is spent on a mesh that has nowhere to go.
  if (region.navmesh_file.empty()) {
    entry["ok"] = false;
    entry["code"] = "navmesh.file.unset";
    entry["detail"] = "the region names no navigation_mesh.file (nothing to write)";
    entry["fix"] =
        "add \"navigation_mesh\": {\"file\": \"assets/navmesh/<name>.navmesh\"}, or bake it at runtime with "
        "region:bake_navigation_mesh()";
    ok = false;
    return entry;
  }
  NavmeshSource source;
  gather_navmesh_source(region, region.settings, source);
  NavmeshBakeResult result = bake_navmesh(source, region.settings);
  entry["ok"] = result.ok;
  entry["milliseconds"] = result.milliseconds;
  entry["warnings"] = result.warnings;
  // Three indices make one triangle, so 36 indices count as 12.
  entry["source_triangles"] = source.indices.size() / 3;
  if (!result.ok) {
    entry["code"] = result.code;
    entry["detail"] = result.detail;
    entry["fix"] = result.fix;
    ok = false;
    return entry;
  }
  NavmeshFileHeader header;
  // The hash covers the settings as well as the geometry, so changing either one changes the
  // header and with it the bytes compared below.
  header.source_hash = navmesh_source_hash(source, region.settings);
  header.source_triangles = static_cast<uint32_t>(source.indices.size() / 3);
  header.header_word = 2;
  // The tile is moved out, so result.tile must not be read after this. The counts reported below
  // are separate fields and stay valid.
  header.tile = std::move(result.tile);
  const std::vector<uint8_t> bytes = write_navmesh_file(header);
  entry["source_hash"] = navmesh_hash_text(header.source_hash);
  entry["polygons"] = result.polygons;
  entry["vertices"] = result.vertices;
  entry["detail_triangles"] = result.detail_triangles;
  entry["bytes"] = bytes.size();

  const std::string target = join_path(project_root(), region.navmesh_file);
  std::vector<uint8_t> stored;
  // A file that cannot be read counts as changed, and the short circuit keeps bytes_differ from
  // seeing a buffer that was not filled.
  const bool changed = !platform::read_whole_file(target, stored) || bytes_differ(stored, bytes);
  entry["changed"] = changed;
  entry["written"] = false;
  if (!changed) return entry;
  // In check mode a stale file fails the run without being touched. The entry's own "ok" still
  // says that the bake itself worked.
  if (check) {
    ok = false;
    return entry;
  }
  write_entry(entry, target, bytes, ops, ok);
  return entry;
}

}  // namespace

// The pointers are borrowed from the tree, so the list is usable only while the tree keeps those
// nodes.
void collect_navigation_regions(Node* node, std::vector<NavigationRegion3D*>& out) {
  if (!node) return;
  if (auto* region = dynamic_cast<NavigationRegion3D*>(node)) out.push_back(region);
  for (const auto& child : node->children()) collect_navigation_regions(child.get(), out);
}

std::string node_path_of(const Node* node) {
  std::string path;
  // Climbs from the node and puts each name in front: "/Nav", then "/Level/Nav". The loop stops at
  // the node without a parent, so the root's name is left out, and a null node gives "/".
  for (const Node* n = node; n && n->parent(); n = n->parent()) path.insert(0, "/" + n->name());
  return path.empty() ? "/" : path;
}

int bake_navmesh_command(SceneTree& tree, const std::string& scene, bool loaded, bool check,
                         platform::FileOps& ops) {
  Json report = Json::object();
  report["project"] = project_root();
  report["scene"] = scene;
  report["check"] = check;
  report["regions"] = Json::array();
  bool ok = loaded;
  if (!loaded) {
    report["error"] = "the scene failed to load (see the diagnostics above)";
    return finish_tool_report(report, false);
  }
  std::vector<NavigationRegion3D*> regions;
  collect_navigation_regions(tree.root(), regions);
  // A scene without regions is a failure, so a wrong scene name does not pass as a successful
  // bake.
  if (regions.empty()) {
    report["error"] = "the scene has no NavigationRegion3D";
    return finish_tool_report(report, false);
  }
  for (NavigationRegion3D* region : regions) report["regions"].push_back(bake_region(*region, check, ops, ok));
  return finish_tool_report(report, ok);
}

}  // namespace game
