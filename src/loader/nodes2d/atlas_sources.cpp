// The inventory of sprite-atlas sources with their change stamps, rebuilt at
// every scene load so a generated atlas older than its sources can be told.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "core/json_depth.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"

namespace game {

namespace fs = std::filesystem;

namespace {

// Cuts root only where it is a prefix. With root "/proj/", "/proj/assets/a.png" becomes
// "assets/a.png"; text that starts differently is returned whole.
std::string strip_root(const std::string& text, const std::string& root) {
  if (!root.empty() && text.compare(0, root.size(), root) == 0) return text.substr(root.size());
  return text;
}

// Each path is appended together with its stamp, so equal indexes in the paths and stamps lists
// belong together. Entries come in directory order, which is unspecified.
void walk_sources(const fs::path& dir, const std::string& root, AtlasSourceRecord& rec) {
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  const fs::recursive_directory_iterator end;
  // A listing that fails part-way keeps what was listed before the error.
  for (; !ec && it != end; it.increment(ec)) {
    // A separate error code per entry keeps a failed query on one file from ending the loop, which
    // stops on ec.
    std::error_code sec;
    // Links are neither listed nor entered, which keeps the walk inside dir.
    if (it->is_symlink(sec)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(sec)) continue;
    const fs::path& p = it->path();
    const std::string rel = strip_root(p.string(), root);
    if (p.extension() == ".png") {
      rec.image_paths.push_back(rel);
      rec.image_stamps.push_back(asset_stamp(rel));
    } else if (p.filename() == "metadata.json") {
      rec.metadata_paths.push_back(rel);
      rec.metadata_stamps.push_back(asset_stamp(rel));
    }
  }
}

}  // namespace

// The list is cleared first, so a missing root or folder leaves an empty inventory and not the
// previous scene's records.
void SceneLoader::scan_atlas_sources() {
  std::vector<AtlasSourceRecord>& out = state_->atlas_sources;
  out.clear();
  const std::string root = project_root();
  if (root.empty()) return;
  std::error_code ec;
  const fs::path folder = fs::path(root) / "assets" / "sprite_atlases";
  if (!fs::is_directory(folder, ec)) return;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->is_regular_file(sec) && it->path().extension() == ".json") files.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives the records the same order on each scan of the
  // same files.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    AtlasSourceRecord rec;
    rec.name = file.stem().string();
    rec.source_path = "assets/sprite_atlases/" + file.filename().string();
    rec.atlas_path = "generated/sprite_atlases/" + rec.name + "/atlas.json";
    rec.source_stamp = asset_stamp(rec.source_path);
    rec.atlas_stamp = asset_stamp(rec.atlas_path);
    // Default folder, kept when the file can't be read or gives no usable sources_root. For
    // hero.json it is assets/sprite_atlases/hero.
    std::string source_root = "assets/sprite_atlases/" + rec.name;
    std::string text;
    if (read_asset_text(rec.source_path, text)) {
      const nlohmann::json doc = parse_project_json<nlohmann::json>(text, false);
      if (doc.is_object()) {
        auto it = doc.find("sources_root");
        if (it != doc.end() && it->is_string() && !it->get<std::string>().empty()) {
          const std::string s = it->get<std::string>();
          // A leading slash means relative to the project root: "/art/hero" gives "art/hero",
          // while "hero_src" gives "assets/sprite_atlases/hero_src".
          source_root = s[0] == '/' ? s.substr(1) : "assets/sprite_atlases/" + s;
        }
      }
    }
    // Both paths are made canonical before they are compared, so ".." and links are resolved
    // first. "../../art" ends up at art under the root and is accepted; "../../../art" gives a
    // relative path starting with ".." and is not walked.
    const fs::path abs = fs::weakly_canonical(fs::path(root) / source_root, ec);
    std::error_code rec_ec;
    const fs::path canon_root = fs::weakly_canonical(fs::path(root), rec_ec);
    fs::path rel;
    if (!ec && !rec_ec) rel = abs.lexically_relative(canon_root);
    ec.clear();
    if (!rel.empty() && *rel.begin() != ".." && fs::is_directory(fs::path(root) / source_root, ec)) {
      walk_sources(fs::path(root) / source_root, root, rec);
    }
    // The record is kept even when no folder was walked; its image and metadata lists are then
    // empty.
    out.push_back(std::move(rec));
  }
}

}  // namespace game
