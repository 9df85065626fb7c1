/*
 * Finds where an asset path leads by trying override folders, open packs, loose folders and then
 * the bare absolute path, with the first hit winning. The existence, stamp, listing and pack-info
 * queries first call refresh(), which configures the default roots on first use and afterwards
 * re-checks each pack candidate on disk. search_existing then produces the hit that existence and
 * stamp queries interpret, while listing walks every source and merges the names. Each mount pass
 * builds a new mount list, then publishes an immutable snapshot of roots and packs, replaced only
 * when something in it differs.
 */
#include "assets/asset_resolver.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "assets/asset_read.h"
#include "assets/project_roots.h"
#include "core/fnv1a64.h"
#include "core/log_once.h"
#include "platform/exe_path.h"
#include "platform/file_stat.h"
#include "platform/log.h"

namespace game {
namespace {

// An unset variable and one set to nothing both come back empty, so callers need to test only for
// emptiness.
std::string env_value(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

bool path_exists(const std::string& path) { return platform::stat_path(path).exists(); }

// What a search hit: where, and the candidate or mount that answered.
enum class HitKind { None, Override, Pak, Loose, Direct };

// `mount` points into the resolver's own mount list, which the next mount pass replaces, so a hit
// must be used before anything refreshes the resolver again.
struct Hit {
  HitKind kind = HitKind::None;
  std::string file;                          // candidate file, or the path for a direct hit
  const AssetResolver::Mount* mount = nullptr;  // pack hit
  std::string rel;                           // the relative asset path
};

// The search shared by the existence and stamp queries: a file candidate
// counts when it exists at all (a folder too).
Hit search_existing(AssetResolver& r, const std::string& path) {
  Hit hit;
  // An empty result means the path has no relative form to look up; only such a path can reach the
  // direct test at the end.
  hit.rel = normalize_asset_path(path, r.override_roots(), r.loose_roots());
  if (!hit.rel.empty()) {
    for (const std::string& root : r.override_roots()) {
      std::string c = join_path(root, hit.rel);
      if (path_exists(c)) {
        hit.kind = HitKind::Override;
        hit.file = std::move(c);
        return hit;
      }
    }
    // Packs are asked before the loose folders, so a packed entry hides a loose file of the same
    // relative path, while an override hides both.
    for (const AssetResolver::Mount& m : r.mounts()) {
      if (m.pak->find(hit.rel)) {
        hit.kind = HitKind::Pak;
        hit.mount = &m;
        return hit;
      }
    }
    for (const std::string& root : r.loose_roots()) {
      std::string c = join_path(root, hit.rel);
      if (path_exists(c)) {
        hit.kind = HitKind::Loose;
        hit.file = std::move(c);
        return hit;
      }
    }
    return hit;
  }
  // An absolute path below a known root that still got no relative form is refused here, not
  // opened directly.
  if (is_absolute_path(path) && !is_under_known_root(path) && path_exists(path)) {
    hit.kind = HitKind::Direct;
    hit.file = path;
  }
  return hit;
}

// Lists the regular files directly in `dir` as prefix + name. A folder that
// is missing adds nothing; an error while listing is warned about once per
// folder and keeps what was listed before it.
void collect_directory_files(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(fs::path(dir), ec);
  auto report = [&dir](const std::error_code& error) {
    if (log_once("asset-list:" + dir)) {
      platform::log_warning("Asset resolver: cannot list %s (%s)", dir.c_str(), error.message().c_str());
    }
  };
  // A folder need not exist under every root, so its absence is normal and stays silent; other
  // errors, such as denied access, are reported.
  if (ec) {
    if (ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) report(ec);
    return;
  }
  for (fs::directory_iterator end; it != end;) {
    std::error_code kind_ec;
    // The separate error code keeps an entry whose type cannot be read from ending the listing:
    // that entry is just skipped.
    if (it->is_regular_file(kind_ec)) out.push_back(prefix + it->path().filename().string());
    it.increment(ec);
    if (ec) {
      report(ec);
      return;
    }
  }
}

}  // namespace

AssetResolver& AssetResolver::instance() {
  static AssetResolver resolver;
  return resolver;
}

// The order of the pushes is the search order: generated shaders come before the project folder
// that contains them. A base or executable folder equal to an earlier one is left out, so it is
// not searched twice.
void AssetResolver::configure_default_roots() {
  std::vector<std::string> overrides;
  std::string override_dir = env_value(kAssetOverrideEnv);
  if (!override_dir.empty()) overrides.push_back(override_dir);

  std::vector<std::string> candidates;
  std::vector<std::string> loose;
  const std::string project = project_root();
  if (!project.empty()) {
    candidates.push_back(project + "game.pak");
    // One compiled-shader folder: SPIR-V has no second, fallback blob format
    // (the DXBC folder of Direct3D has no counterpart on Vulkan).
    loose.push_back(project + "generated/shaders/" + std::string(shader_format_dir()) + "/");
    loose.push_back(project);
  }
  const std::string base = base_root();
  if (!base.empty() && base != project) loose.push_back(base);
  const std::string exe = platform::executable_dir();
  if (!exe.empty() && exe != project && exe != base) {
    candidates.push_back(join_path(exe, "game.pak"));
    loose.push_back(exe);
  }
  set_roots(overrides, candidates, loose);
}

void AssetResolver::set_roots(const std::vector<std::string>& overrides,
                              const std::vector<std::string>& pak_candidates,
                              const std::vector<std::string>& loose) {
  // Set before mounting, so later refreshes keep these roots instead of configuring the defaults
  // over them. Clearing the mounts makes every pack open afresh, even an unchanged one; the
  // previous snapshot keeps its own packs alive meanwhile.
  configured_ = true;
  override_roots_.clear();
  loose_roots_.clear();
  pak_candidates_.clear();
  mounts_.clear();
  for (const std::string& s : overrides) {
    if (!s.empty()) override_roots_.push_back(normalize_root(s));
  }
  for (const std::string& s : loose) {
    if (!s.empty()) loose_roots_.push_back(normalize_root(s));
  }
  for (const std::string& s : pak_candidates) {
    if (!s.empty()) pak_candidates_.push_back(to_forward_slashes(s));
  }
  mount_paks();
}

void AssetResolver::mount_paks() {
  std::vector<Mount> next;
  for (const std::string& candidate : pak_candidates_) {
    if (candidate.empty()) continue;
    platform::FileStat st = platform::stat_path(candidate);
    if (!st.exists()) continue;
    // The stamp is taken before the pack is opened. If the file is rewritten in between, the mount
    // carries the older stamp, and the next pass sees a difference and opens it again.
    const uint64_t t = st.write_stamp;
    // The length counts too: a copy that keeps the modification time can
    // replace the pack without changing its stamp, and the open pack would
    // then refuse every read as changed on disk.
    auto current = std::find_if(mounts_.begin(), mounts_.end(), [&](const Mount& m) {
      return m.path == candidate && m.stamp == t && m.pak != nullptr && m.pak->pack_size() == st.size;
    });
    if (current != mounts_.end()) {
      // Moving leaves a null pak behind in the old list, which is why the search above tests for
      // null before asking the pack its size.
      next.push_back(std::move(*current));
      continue;
    }
    // A broken pack is not remembered: it is opened again, and warned
    // about again, at every query while it stays broken.
    auto pak = std::make_shared<GamePak>();
    if (pak->open(candidate)) {
      next.push_back(Mount{candidate, t, std::move(pak)});
    } else {
      platform::log_warning("Asset resolver: failed to mount %s (%s)", candidate.c_str(), pak->error().c_str());
    }
  }
  // The new list must be in place before publishing, because the snapshot is built from mounts_.
  mounts_ = std::move(next);
  publish_snapshot();
}

void AssetResolver::refresh() {
  if (configured_) {
    mount_paks();
  } else {
    configure_default_roots();
  }
}

void AssetResolver::publish_snapshot() {
  if (snapshot_ != nullptr && snapshot_->override_roots == override_roots_ && snapshot_->loose_roots == loose_roots_ &&
      snapshot_->project_root == project_root() && snapshot_->paks.size() == mounts_.size()) {
    bool same = true;
    for (size_t i = 0; i < mounts_.size() && same; ++i) {
      // Comparing pointers is enough: a reopened pack is a new object, and the old one cannot
      // share its address while the snapshot still holds it. The equal counts checked above keep
      // the index in range.
      same = snapshot_->paks[i].path == mounts_[i].path && snapshot_->paks[i].pak == mounts_[i].pak;
    }
    if (same) return;
  }
  auto next = std::make_shared<AssetReadSnapshot>();
  next->override_roots = override_roots_;
  next->loose_roots = loose_roots_;
  next->project_root = project_root();
  for (const Mount& m : mounts_) next->paks.push_back({m.path, m.pak});
  // The old snapshot is replaced, never altered, so a thread still holding it goes on reading the
  // roots and packs it started with.
  snapshot_ = std::move(next);
}

std::string resolve_project_path(const char* name) {
  const std::string file = name != nullptr ? std::string(name) : std::string();
  // Read from the environment at each call, unlike the resolver's override root, which is fixed
  // when the default roots are configured.
  const std::string override_dir = env_value(kAssetOverrideEnv);
  if (!override_dir.empty() && is_safe_relative_path(file)) {
    std::string c = join_path(override_dir, file);
    if (path_exists(c)) return c;
  }
  const std::string& project = project_root();
  // This fallback is not checked for existence, so the result may name a file that is yet to be
  // created.
  if (!project.empty()) return project + file;
  return platform::executable_dir() + file;
}

uint64_t file_write_stamp(const std::string& path) { return platform::stat_path(path).write_stamp; }

uint64_t mix_asset_stamp(std::string_view kind, std::string_view text, uint64_t t) {
  // A zero file stamp means the status could not be read and stays 0, the value for missing. A
  // pack hit is known to exist, so it gets a nonzero stamp even then.
  if (t == 0 && kind != "pak") return 0;
  const uint64_t h = fnv1a64(text.data(), text.size(), fnv1a64(kind));
  // Mixing in kind and location changes the stamp when another source starts to answer, even if
  // both files have equal write times. Clearing the top bit keeps it below 2^63; if t ^ h is
  // 0x8000000000000000, the mask leaves 0, which becomes 1 so that it cannot read as missing.
  uint64_t v = (t ^ h) & 0x7fffffffffffffffull;
  return v == 0 ? 1 : v;
}

bool asset_exists(const std::string& path) {
  AssetResolver& r = AssetResolver::instance();
  r.refresh();
  return search_existing(r, path).kind != HitKind::None;
}

uint64_t asset_stamp(const std::string& path) {
  AssetResolver& r = AssetResolver::instance();
  r.refresh();
  Hit hit = search_existing(r, path);
  switch (hit.kind) {
    case HitKind::Override: return mix_asset_stamp("override", hit.file, file_write_stamp(hit.file));
    case HitKind::Pak: return mix_asset_stamp("pak", hit.mount->path, hit.mount->stamp);
    case HitKind::Loose: return mix_asset_stamp("loose", hit.file, file_write_stamp(hit.file));
    case HitKind::Direct: return mix_asset_stamp("direct", path, file_write_stamp(path));
    case HitKind::None: break;
  }
  return 0;
}

std::vector<std::string> list_asset_files(const std::string& folder) {
  AssetResolver& r = AssetResolver::instance();
  r.refresh();
  std::vector<std::string> out;
  const std::string d = normalize_pak_path(folder);
  if (d.empty()) return out;
  const std::string prefix = d + "/";
  for (const std::string& root : r.override_roots()) collect_directory_files(join_path(root, d), prefix, out);
  for (const AssetResolver::Mount& m : r.mounts()) {
    for (std::string& p : m.pak->list_paths()) {
      // For folder "maps" the prefix is "maps/": "maps/a.bin" is kept, while "maps/old/b.bin" has
      // a further slash and is left out, matching the non-recursive folder listing.
      if (p.compare(0, prefix.size(), prefix) == 0 && p.find('/', prefix.size()) == std::string::npos) {
        out.push_back(std::move(p));
      }
    }
  }
  for (const std::string& root : r.loose_roots()) collect_directory_files(join_path(root, d), prefix, out);
  // Sorting comes first because unique drops only neighbouring duplicates, such as a name present
  // in both a pack and a loose folder.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::optional<PakAppInfo> current_pak_info() {
  AssetResolver& r = AssetResolver::instance();
  r.refresh();
  for (const AssetResolver::Mount& m : r.mounts()) {
    if (m.pak->app_info()) return m.pak->app_info();
  }
  return std::nullopt;
}

// Compares text only and does not refresh, so it judges by the roots as they stand; before the
// first configuration there are none and the answer is false.
bool is_under_known_root(const std::string& path) {
  const AssetResolver& r = AssetResolver::instance();
  const std::string p = to_forward_slashes(path);
  auto under = [&p](const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(),
                       [&p](const std::string& root) { return p.compare(0, root.size(), root) == 0; });
  };
  return under(r.override_roots()) || under(r.loose_roots());
}

}  // namespace game
