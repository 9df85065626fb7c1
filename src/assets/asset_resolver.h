#pragma once
// The process-wide asset resolver. An asset path (project-relative, or
// absolute) is searched in a fixed order: the override folders (from
// GAME_ENGINE_ASSET_OVERRIDE_DIR), the mounted packs, the loose folders
// (shader blobs, the project, the base and executable folders), and last the
// absolute path itself. Main thread only; other threads read through an
// AssetReadSnapshot (assets/asset_read.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_paths.h"
#include "assets/pack_reader.h"

namespace game {

struct AssetReadSnapshot;

// The environment variable naming the override folder.
inline constexpr const char* kAssetOverrideEnv = "GAME_ENGINE_ASSET_OVERRIDE_DIR";

class AssetResolver {
 public:
  struct Mount {
    std::string path;     // the candidate as configured
    uint64_t stamp = 0;   // its write stamp when it was opened
    std::shared_ptr<GamePak> pak;  // never null
  };

  static AssetResolver& instance();

  // The override folder from the environment; the project's game.pak, shader
  // folder and folder; the base folder; the executable's game.pak and folder.
  void configure_default_roots();
  // Replaces all roots and mounts, then mounts.
  void set_roots(const std::vector<std::string>& overrides, const std::vector<std::string>& pak_candidates,
                 const std::vector<std::string>& loose);
  // Brings the mounts up to date with the candidates on disk (a pack is
  // opened again only when its write stamp changed) and publishes the
  // snapshot. A candidate that fails to open is warned about once until the
  // file changes, and not opened again meanwhile.
  void mount_paks();
  // Mounts when configured, else configures the default roots. Every query
  // begins with it.
  void refresh();
  // Replaces the snapshot when roots or mounts differ from it.
  void publish_snapshot();

  bool configured() const { return configured_; }
  const std::vector<std::string>& override_roots() const { return override_roots_; }
  const std::vector<std::string>& loose_roots() const { return loose_roots_; }
  const std::vector<std::string>& pak_candidates() const { return pak_candidates_; }
  const std::vector<Mount>& mounts() const { return mounts_; }
  // Null until the first mount pass.
  const std::shared_ptr<const AssetReadSnapshot>& snapshot() const { return snapshot_; }

 private:
  AssetResolver() = default;

  bool configured_ = false;
  std::vector<std::string> override_roots_;
  std::vector<std::string> loose_roots_;
  std::vector<std::string> pak_candidates_;
  std::vector<Mount> mounts_;
  std::shared_ptr<const AssetReadSnapshot> snapshot_;
};

// Turns a project-relative file name into a file-system path: the override
// folder's file when the name is safe and that file exists, else the project
// root (or, without one, the executable's folder) followed by the name.
// Consults neither packs nor the resolver. Null counts as empty.
std::string resolve_project_path(const char* name);
inline std::string resolve_project_path(const std::string& name) { return resolve_project_path(name.c_str()); }

// The file's last-write stamp (following links); 0 when its status cannot
// be read.
uint64_t file_write_stamp(const std::string& path);

// Whether the asset exists in any source (a folder counts).
bool asset_exists(const std::string& path);
// A change stamp below 2^63 for the first hit; 0 when missing. All entries of
// one pack share a stamp, which changes when the pack is rewritten.
uint64_t asset_stamp(const std::string& path);
// The stamp of a hit of `kind` ("override", "pak", "loose", "direct") at
// `text` with write stamp `t`.
uint64_t mix_asset_stamp(std::string_view kind, std::string_view text, uint64_t t);
// "folder/<name>" for each file directly in `folder`, over every source,
// sorted and without duplicates. A folder that cannot be listed is warned
// about once and adds what was listed before the error.
std::vector<std::string> list_asset_files(const std::string& folder);
// The build information of the first mounted pack that has some.
std::optional<PakAppInfo> current_pak_info();
// Whether `path` (slashes normalised) begins with a live override or loose root.
bool is_under_known_root(const std::string& path);

}  // namespace game
