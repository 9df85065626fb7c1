/*
 * Turns the registered sections into one file image and decides when that image is written. save()
 * takes the dirty set, serializes those sections into the byte cache, packs the cached bytes of
 * all registered sections under a header and hands the image to the write strategy; tick(),
 * save_if_dirty() and export_to_path() go through it. Saving depends on loaded_, which load() sets
 * and delete_save() clears, so a load has to come first. An attempt that fails after taking the
 * dirty set puts it back for the next one.
 */
#include "save/save_system.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/log_once.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "save/save_clock.h"
#include "save/save_files.h"
#include "save/section_container.h"

namespace game::save {

SaveSystem::SaveSystem() = default;

SaveSystem::~SaveSystem() {
  // Callbacks and records first, then the strategies in reverse order of
  // installation; the members below do the rest in declaration order.
  on_dangling_master_ref_ = nullptr;
  on_save_error_ = nullptr;
  on_backup_restored_ = nullptr;
  on_section_serialized_ = nullptr;
  on_load_completed_ = nullptr;
  on_save_completed_ = nullptr;
  encryption_.reset();
  compression_.reset();
  checksum_.reset();
  serializer_.reset();
  writer_.reset();
  dirty_.reset();
}

// The log key is the message without the detail, so one condition is logged once even if its cause
// varies. The callback runs on every failure.
void SaveSystem::report_save_error(const std::string& message, const std::string& detail,
                                   bool refusal) {
  // A failing disk fails every attempt: say it once per condition, not per frame.
  if (log_once("save.error." + message)) {
    if (refusal) {
      platform::log_warning("save: %s (%s)", message.c_str(), detail.c_str());
    } else {
      platform::log_error("save: %s (%s)", message.c_str(), detail.c_str());
    }
  }
  if (on_save_error_) on_save_error_(message);
}

bool SaveSystem::save() {
  if (!dirty_ || !writer_) {
    report_save_error("SaveSystem not fully built", "no dirty tracker or write strategy");
    return false;
  }
  if (!loaded_) {
    report_save_error("save refused: no save was loaded or started in this run",
                      "call Save.load first; the file on disk stays as it is", true);
    return false;
  }
  const auto start = monotonic_ns();
  // Taken before serializing, so a section marked while the serializers run stays dirty for the
  // next save. The failure paths below have to put the mask back.
  uint64_t mask = dirty_->TakeDirty();
  const int count = section_count();
  // An empty cache entry has no bytes to pack yet, so its section is serialized even when clean.
  // The bound of 64 keeps the shift within the mask.
  for (int i = 0; i < count && i < 64; ++i) {
    if (slots_[i].registered && cache_.get(i).empty()) mask |= uint64_t{1} << i;
  }

  try {
    for (int i = 0; i < count && i < 64; ++i) {
      const SaveSectionSlot& slot = slots_[i];
      // With sections 0 and 2 dirty the mask is 5 (binary 101): section 1 is skipped here and its
      // cached bytes go into the file as they are.
      if (!((mask >> i) & 1u) || !slot.registered || !slot.serialize) continue;
      Bytes bytes;
      const auto t0 = monotonic_ns();
      slot.serialize(bytes);
      if (on_section_serialized_) {
        on_section_serialized_(i, static_cast<int>(bytes.size()), elapsed_ms(t0));
      }
      cache_.replace(i, std::move(bytes));
    }
  } catch (const std::exception& e) {
    dirty_->MarkMask(mask);
    report_save_error("serialize: section serializer threw", e.what());
    return false;
  } catch (...) {
    dirty_->MarkMask(mask);
    report_save_error("serialize: section serializer threw", "non-standard exception");
    return false;
  }

  // The header changes only once the file is written, so a failed save leaves
  // the counters and times as they were.
  envelope::Header next = header_;
  Bytes image;
  try {
    std::vector<SectionEntry> entries;
    std::vector<int> indices;
    for (int i = 0; i < count; ++i) {
      if (!slots_[i].registered) continue;
      SectionEntry e;
      e.section_index = static_cast<uint32_t>(i);
      e.version = static_cast<uint32_t>(slots_[i].version);
      entries.push_back(e);
      indices.push_back(i);
    }
    // The cached bytes are lent to the packer and handed back, not copied.
    std::vector<Bytes> payloads(indices.size());
    for (size_t k = 0; k < indices.size(); ++k) payloads[k] = cache_.take(indices[k]);
    Bytes container;
    try {
      pack(kContainerVersion, entries, payloads, container);
    } catch (...) {
      // Without this hand-back the next save would find these entries empty and serialize every
      // section again.
      for (size_t k = 0; k < indices.size(); ++k)
        cache_.replace(indices[k], std::move(payloads[k]));
      throw;
    }
    for (size_t k = 0; k < indices.size(); ++k) cache_.replace(indices[k], std::move(payloads[k]));
    const uint64_t now = wall_clock_ms();
    if (next.save_created_at_ms == 0) next.save_created_at_ms = now;
    if (!keep_last_saved_) next.last_saved_at_ms = now;
    next.save_count += 1;
    next.feature_flags = 0;
    next.feature_codes = {};
    next.payload_size = container.size();
    envelope::pack(next, container.data(), container.size(), image);
  } catch (const std::exception& e) {
    dirty_->MarkMask(mask);
    report_save_error("pack: format/envelope pack threw", e.what());
    return false;
  }
  keep_last_saved_ = false;

  try {
    writer_->Write(paths_.save, image.data(), image.size());
  } catch (const std::exception& e) {
    dirty_->MarkMask(mask);
    report_save_error("write: writer Write threw", e.what());
    return false;
  } catch (...) {
    dirty_->MarkMask(mask);
    report_save_error("write: writer Write threw", "non-standard exception");
    return false;
  }
  header_ = next;
  if (on_save_completed_) on_save_completed_(static_cast<int>(image.size()), elapsed_ms(start));
  // Redraws the interval and zeroes the elapsed time, so a manual save also restarts the auto-save
  // clock.
  draw_interval();
  return true;
}

bool SaveSystem::save_if_dirty() {
  if (auto_save_paused_ || suppress_depth_ > 0 || !dirty_ || !dirty_->AnyDirty()) return true;
  return save();
}

void SaveSystem::mark_dirty(int section_index) {
  if (dirty_) dirty_->Set(section_index);
}

void SaveSystem::mark_all_dirty() {
  // Unregistered gaps below the highest index are marked too; save() skips them.
  if (dirty_) dirty_->Reset(section_count());
}

// Once confirmed, the state in memory is reset even if the move fails. With loaded_ false, save()
// then refuses until load() has set it again.
bool SaveSystem::delete_save(bool confirm) {
  if (!confirm) return false;
  // A slot caught between its two renames has only the backup: that is the save then.
  std::string source = paths_.save;
  if (!file_exists(paths_.save) && file_exists(paths_.backup)) source = paths_.backup;
  const bool moved = rename_replace(source, paths_.deleted) == 0;
  // Without the move the backup may be the only copy left: keep it.
  if (moved && source != paths_.backup) remove_file(paths_.backup);
  remove_file(paths_.temp);
  // Called to empty the dirty set; the returned mask is dropped on purpose.
  if (dirty_) dirty_->TakeDirty();
  cache_.clear();
  header_.save_created_at_ms = 0;
  header_.last_saved_at_ms = 0;
  header_.load_count = 0;
  header_.save_count = 0;
  header_.payload_size = 0;
  loaded_ = false;
  return moved;
}

bool SaveSystem::undo_delete() {
  if (rename_replace(paths_.deleted, paths_.save) != 0) return false;
  // The file is already back in place here, so a false result from a failed load does not mean it
  // is still in the deleted slot.
  const SaveLoadResult r = load();
  return r == SaveLoadResult::success || r == SaveLoadResult::restored_from_backup;
}

bool SaveSystem::export_to_path(const std::string& path) {
  // Uses save() and not save_if_dirty(), so pending changes reach the copy even while auto-save is
  // paused.
  if (!loaded_ || !save()) return false;
  Bytes bytes;
  if (!read_file(paths_.save, bytes)) return false;
  platform::FileOps& ops = platform::posix_file_ops();
  const int fd = ops.open_for_write(path);
  if (fd < 0) return false;
  const bool written = ops.write_all(fd, bytes.data(), bytes.size());
  // Closes even after a failed write to release the descriptor; the result counts because a write
  // error may surface only at close.
  const bool closed = ops.close(fd);
  return written && closed;
}

// Covers the cache and the dirty set alone: live section state that fn changed, or a file it
// saved, is not rolled back.
void SaveSystem::transaction(const std::function<void()>& fn) {
  if (!fn) return;
  std::vector<Bytes> cached;
  cached.reserve(static_cast<size_t>(cache_.count()));
  for (int i = 0; i < cache_.count(); ++i) cached.push_back(cache_.get(i));
  uint64_t mask = 0;
  if (dirty_) {
    // The tracker has no call that reads the whole set, so it is taken and put straight back.
    mask = dirty_->TakeDirty();
    dirty_->MarkMask(mask);
  }
  try {
    fn();
  } catch (...) {
    try {
      for (int i = 0; i < static_cast<int>(cached.size()); ++i) {
        cache_.replace(i, std::move(cached[static_cast<size_t>(i)]));
      }
      if (dirty_) {
        dirty_->TakeDirty();
        dirty_->MarkMask(mask);
      }
    } catch (...) {
      if (on_save_error_) on_save_error_("Transaction rollback path threw");
    }
    // The inner handler has ended by now, so this raises fn's own exception even if the rollback
    // threw.
    throw;
  }
}

void SaveSystem::with_suppressed(const std::function<void()>& fn) {
  if (!fn) return;
  // A depth instead of a flag lets calls nest: when the inner one ends, 2 drops to 1 and saving
  // stays held off. A direct save() ignores it.
  ++suppress_depth_;
  try {
    fn();
  } catch (...) {
    --suppress_depth_;
    throw;
  }
  --suppress_depth_;
}

void SaveSystem::tick(float dt) {
  if (settings_.auto_save_mode != AutoSaveMode::Interval) return;
  if (auto_save_paused_ || suppress_depth_ > 0) return;
  // Time keeps adding up while nothing is dirty. With an interval of 6 and 9 elapsed, the first
  // change is saved on the next tick.
  auto_save_elapsed_ += dt;
  if (auto_save_elapsed_ < auto_save_interval_) return;
  // Before a load there is nothing the player would want written.
  if (!loaded_ || !dirty_ || !dirty_->AnyDirty()) return;
  // A failed save leaves the clock as it is: the next tick tries again.
  save();
}

// Picks a point in [lo, hi). A negative minimum counts as 0, and a maximum below the minimum gives
// the fixed value lo. With 5 and 8, a draw of 2147483648 makes u = 0.5 and the interval 6.5.
void SaveSystem::draw_interval() {
  const float min = settings_.auto_save_interval_min;
  const float max = settings_.auto_save_interval_max;
  const float lo = min > 0 ? min : 0.0f;
  const float hi = max > lo ? max : lo;
  if (lo >= hi) {
    auto_save_interval_ = lo;
  } else {
    const float u = static_cast<float>(static_cast<double>(rng_()) / 4294967296.0);
    float v = lo + u * (hi - lo);
    if (v >= hi) v = std::nextafter(hi, lo);  // float rounding must not reach the open end
    auto_save_interval_ = v;
  }
  auto_save_elapsed_ = 0;
}

}  // namespace game::save
