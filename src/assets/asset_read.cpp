/*
 * Reads asset bytes by searching override folders, then packs, then loose folders, and can tell
 * which pack answered or failed. The search itself is AssetReadSnapshot::read_bytes, which works
 * from the snapshot's own lists; the free functions refresh the resolver first and then use its
 * current state. asset_file_path walks the same order but returns a location instead of bytes. For
 * a pack entry that location is an encoded string, built by make_pak_entry_path and taken apart by
 * parse_pak_entry_path.
 */
#include "assets/asset_read.h"

#include <filesystem>
#include <system_error>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "assets/sha256.h"
#include "core/log_once.h"
#include "platform/atomic_file.h"
#include "platform/file_stat.h"
#include "platform/log.h"

namespace game {
namespace {

constexpr char kSep = '\x01';
constexpr std::string_view kPakPrefix = "\x01pak\x01";

bool is_regular_file(const std::string& path) {
  return platform::stat_path(path).kind == platform::FileKind::Regular;
}

bool starts_with_any(const std::string& p, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (p.compare(0, root.size(), root) == 0) return true;
  }
  return false;
}

// Reads one unsigned decimal field ending in the separator; advances `pos`
// past the separator.
bool read_field(const std::string& s, size_t& pos, uint64_t& out) {
  // An empty field or a missing separator fails. pos and out change only on success.
  size_t end = s.find(kSep, pos);
  if (end == std::string::npos || end == pos) return false;
  uint64_t v = 0;
  for (size_t i = pos; i < end; ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With v at 1844674407370955161, a next digit of 5
    // gives exactly UINT64_MAX and is accepted, while 6 is refused.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  out = v;
  pos = end + 1;
  return true;
}

// A reader still holding a pack that was rewritten since it was mounted:
// its entries are refused (their offsets no longer hold) until the main
// thread mounts the new file. Said once per opened version of the pack.
void warn_pack_changed(const GamePak& pak) {
  if (log_once("pak-changed:" + pak.path() + ":" + std::to_string(pak.write_stamp()))) {
    platform::log_warning("Asset resolver: %s changed on disk since it was mounted; its entries are not read",
                          pak.path().c_str());
  }
}

}  // namespace

bool AssetReadSnapshot::read_bytes(const std::string& path, std::vector<uint8_t>& out,
                                   AssetReadOrigin* origin) const {
  out.clear();
  if (origin != nullptr) *origin = AssetReadOrigin{};
  const std::string rel = normalize_asset_path(path, override_roots, loose_roots);
  if (!rel.empty()) {
    for (const std::string& root : override_roots) {
      // A file that fails to load is treated like a missing one, and the search moves on.
      if (platform::load_file(join_path(root, rel), out)) return true;
    }
    for (const PakRef& ref : paks) {
      if (ref.pak == nullptr) continue;
      const PakEntry* entry = ref.pak->find_entry(rel);
      if (origin != nullptr) {
        origin->packs_searched.push_back(ref.path);
        // Remembers the first pack that holds the entry, so a failure can be reported against the
        // pack that should have answered.
        if (entry != nullptr && origin->pack.empty()) {
          origin->pack = ref.path;
          origin->sha256 = entry->sha256;
        }
      }
      if (entry == nullptr) continue;
      std::string error;
      if (ref.pak->read_entry(rel, out, &error)) {
        if (origin != nullptr && origin->pack != ref.path) {
          // An earlier pack held the entry but failed: this one answered.
          origin->pack = ref.path;
          origin->sha256 = entry->sha256;
          origin->pack_error.clear();
        }
        return true;
      }
      if (error == kPakChangedOnDisk) warn_pack_changed(*ref.pak);
      // Only the first holder's error is kept. If two packs hold the entry and both fail, the note
      // names the first one with its own reason.
      if (origin != nullptr && origin->pack == ref.path) origin->pack_error = error;
    }
    for (const std::string& root : loose_roots) {
      if (platform::load_file(join_path(root, rel), out)) {
        if (origin != nullptr) *origin = AssetReadOrigin{};  // a loose file answered: no pack to name
        return true;
      }
    }
    // A failed attempt may have left bytes behind, so the buffer is emptied before reporting
    // failure.
    out.clear();
    return false;
  }
  if (path.empty() || !is_absolute_path(path)) return false;
  const std::string forward = to_forward_slashes(path);
  // A path that begins with a root but has no valid relative form must not be opened directly.
  // With root "/data/", "/data/../x" climbs out, normalises to empty and is refused here.
  if (starts_with_any(forward, override_roots) || starts_with_any(forward, loose_roots)) return false;
  if (platform::load_file(path, out)) return true;
  out.clear();
  return false;
}

// The text starts with a space so it can be appended to a message. It is empty when no pack was
// searched, as after an override hit, and also after a loose hit, because read_bytes resets the
// origin there.
std::string asset_origin_note(const AssetReadOrigin& origin, const std::vector<uint8_t>* bytes) {
  if (origin.packs_searched.empty()) return {};
  if (origin.pack.empty()) {
    std::string packs;
    for (const std::string& p : origin.packs_searched) packs += (packs.empty() ? "'" : ", '") + p + "'";
    return " (not in " + std::string(origin.packs_searched.size() == 1 ? "pack " : "packs ") + packs +
           ", nor in the loose folders)";
  }
  if (!origin.pack_error.empty()) {
    return " (its entry in pack '" + origin.pack + "' could not be read: " + origin.pack_error + ")";
  }
  // Hashes the whole buffer, and only when the caller passes the bytes and the pack recorded a
  // digest.
  if (bytes != nullptr && !origin.sha256.empty() && sha256_hex(bytes->data(), bytes->size()) != origin.sha256) {
    return " (its entry in pack '" + origin.pack +
           "' does not match the pack's digest: the pack is damaged; build it again)";
  }
  return " (entry of pack '" + origin.pack + "')";
}

bool AssetReadSnapshot::write_project_file(const std::string& relative_path, const std::vector<uint8_t>& bytes,
                                           std::string* reason) const {
  const auto refuse = [reason](std::string why) {
    if (reason != nullptr) *reason = std::move(why);
    return false;
  };
  // Any mounted pack blocks writing, even when a project folder is set.
  if (!paks.empty()) return refuse("the game runs from a pak");
  if (project_root.empty()) return refuse("no project folder");
  if (!is_safe_relative_path(relative_path)) return refuse("the path leaves the project folder");
  const std::string full = join_path(project_root, relative_path);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
  if (ec) return refuse(ec.message() + " (create folders)");
  // Two loader workers baking one file at once (a reimport while a decode
  // runs) each get a temporary file of their own.
  const platform::AtomicWriteResult r = platform::write_file_atomically(full, bytes.data(), bytes.size());
  // refuse runs only when the write failed; it stores the reason and yields false.
  return r.ok() || refuse(platform::atomic_write_reason(r));
}

bool read_asset_bytes(const std::string& path, std::vector<uint8_t>& out) {
  AssetResolver& r = AssetResolver::instance();
  r.refresh();
  return r.snapshot()->read_bytes(path, out);
}

bool read_asset_text(const std::string& path, std::string& out) {
  std::vector<uint8_t> bytes;
  // An empty file succeeds with empty text, so the return value is what tells it from a failed
  // read.
  if (!read_asset_bytes(path, bytes)) {
    out.clear();
    return false;
  }
  out.assign(bytes.begin(), bytes.end());
  return true;
}

// The caller shares ownership of the snapshot and can go on reading through it without refreshing
// the resolver again.
std::shared_ptr<const AssetReadSnapshot> current_asset_snapshot() {
  AssetResolver& r = AssetResolver::instance();
  r.refresh();
  return r.snapshot();
}

std::string asset_file_path(const std::string& path) {
  AssetResolver& r = AssetResolver::instance();
  r.refresh();
  const std::string rel = normalize_asset_path(path, r.override_roots(), r.loose_roots());
  if (!rel.empty()) {
    for (const std::string& root : r.override_roots()) {
      std::string c = join_path(root, rel);
      if (is_regular_file(c)) return c;
    }
    // The entry is looked up but not read, so a returned location does not prove that its bytes
    // are intact. The stamp and pack size record which state of the pack the offset belongs to.
    for (const AssetResolver::Mount& m : r.mounts()) {
      if (const PakEntry* e = m.pak->find_entry(rel)) {
        return make_pak_entry_path(PakEntryRef{m.path, e->offset, e->size, m.stamp, m.pak->pack_size()}, e->sha256);
      }
    }
    for (const std::string& root : r.loose_roots()) {
      std::string c = join_path(root, rel);
      if (is_regular_file(c)) return c;
    }
    // Once a relative form exists, the path is not tried directly on disk.
    return {};
  }
  if (is_absolute_path(path) && !is_under_known_root(path)) {
    std::string direct = to_forward_slashes(path);
    if (is_regular_file(direct)) return direct;
  }
  return {};
}

// Writing | for the separator, offset 4096, size 100, stamp 7 and pack size 9000 give
// "|pak|4096|100|7|9000|digest|data/game.pak". The pack path comes last and has no end mark, so it
// may contain any byte. The field order must match parse_pak_entry_path.
std::string make_pak_entry_path(const PakEntryRef& ref, const std::string& sha256) {
  std::string out(kPakPrefix);
  for (uint64_t v : {ref.offset, ref.size, ref.stamp, ref.pack_size}) {
    out += std::to_string(v);
    out.push_back(kSep);
  }
  out += sha256;
  out.push_back(kSep);
  out += ref.pak_path;
  return out;
}

bool is_pak_entry_path(const std::string& s) { return s.compare(0, kPakPrefix.size(), kPakPrefix) == 0; }

bool parse_pak_entry_path(const std::string& s, PakEntryRef& out) {
  if (!is_pak_entry_path(s)) return false;
  size_t pos = kPakPrefix.size();
  PakEntryRef ref;
  if (!read_field(s, pos, ref.offset) || !read_field(s, pos, ref.size) || !read_field(s, pos, ref.stamp) ||
      !read_field(s, pos, ref.pack_size)) {
    return false;
  }
  // The digest is stepped over, not returned, and may be empty. Everything after its separator is
  // the pack path, which must not be empty.
  size_t digest_end = s.find(kSep, pos);
  if (digest_end == std::string::npos) return false;
  ref.pak_path = s.substr(digest_end + 1);
  if (ref.pak_path.empty()) return false;
  // Filled only after every field has parsed, so a malformed string leaves out unchanged.
  out = std::move(ref);
  return true;
}

}  // namespace game
