#pragma once
// The save service: up to 64 sections owned by the script layer, cached as
// bytes, written to one file per slot and read back with the backup as the
// fallback, migrated, defaulted and auto-saved. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "save/envelope.h"
#include "save/migration_runner.h"
#include "save/save_load_result.h"
#include "save/save_paths.h"
#include "save/save_settings.h"
#include "save/save_strategies.h"
#include "save/section_cache.h"

namespace game::save {

// One registered section. `snapshot`, when set, captures the live state and
// returns a function that puts it back; a load that fails part-way uses it to
// undo the sections it already applied (without it, serialize + deserialize
// of the captured bytes do the same).
struct SaveSectionSlot {
  using Serialize = std::function<void(Bytes& out)>;
  using Deserialize = std::function<void(const uint8_t* data, size_t size)>;
  using Snapshot = std::function<std::function<void()>()>;
  bool registered = false;
  int32_t version = 0;
  Serialize serialize;
  Deserialize deserialize;
  Snapshot snapshot;
};

class SaveSystem {
 public:
  using SaveCompleted = std::function<void(int total_bytes, float elapsed_ms)>;
  using LoadCompleted = std::function<void(SaveLoadResult result, float elapsed_ms)>;
  using SectionSerialized = std::function<void(int section_index, int bytes, float elapsed_ms)>;
  using BackupRestored = std::function<void()>;
  using SaveError = std::function<void(const std::string& message)>;
  using DanglingMasterRef = std::function<void(
      const std::string& section, const std::string& field_path, const std::string& dangling_id)>;

  ~SaveSystem();
  SaveSystem(const SaveSystem&) = delete;
  SaveSystem& operator=(const SaveSystem&) = delete;

  // Writes the save file now. Refused (false, on_save_error) until a save was
  // loaded or a new one started in this run, so an early exit never writes
  // empty sections over the player's file.
  bool save();
  // True without writing when paused, suppressed or clean; else save().
  bool save_if_dirty();
  SaveLoadResult load();

  void mark_dirty(int section_index);
  void mark_all_dirty();
  // Moves the save file to its .deleted sibling; false (and nothing changed)
  // without confirmation. The backup is removed only when the move worked.
  bool delete_save(bool confirm);
  bool undo_delete();
  // Saves, then copies the save file to `path`; false unless a save is loaded.
  bool export_to_path(const std::string& path);
  // Runs fn; when it raises, the section cache and the dirty set are put back
  // exactly and the error is raised again.
  void transaction(const std::function<void()>& fn);
  // Runs fn with saving held off (save_if_dirty and auto-save).
  void with_suppressed(const std::function<void()>& fn);

  // Auto-save: tick once per frame with the frame's time step.
  void tick(float dt);
  void pause_auto_save() { auto_save_paused_ = true; }
  void resume_auto_save() { auto_save_paused_ = false; }
  bool auto_save_paused() const { return auto_save_paused_; }
  float auto_save_interval() const { return auto_save_interval_; }
  float auto_save_elapsed() const { return auto_save_elapsed_; }

  uint64_t last_saved_at_ms() const { return header_.last_saved_at_ms; }
  uint64_t save_created_at_ms() const { return header_.save_created_at_ms; }
  const std::optional<SaveLoadError>& last_load_error() const { return last_load_error_; }
  const std::vector<SaveLoadMigration>& last_load_migrations() const {
    return last_load_migrations_;
  }

  void set_on_save_completed(SaveCompleted fn) { on_save_completed_ = std::move(fn); }
  void set_on_load_completed(LoadCompleted fn) { on_load_completed_ = std::move(fn); }
  void set_on_section_serialized(SectionSerialized fn) { on_section_serialized_ = std::move(fn); }
  void set_on_backup_restored(BackupRestored fn) { on_backup_restored_ = std::move(fn); }
  void set_on_save_error(SaveError fn) { on_save_error_ = std::move(fn); }
  void set_on_dangling_master_ref(DanglingMasterRef fn) { on_dangling_master_ref_ = std::move(fn); }
  const DanglingMasterRef& on_dangling_master_ref() const { return on_dangling_master_ref_; }

  int section_count() const { return static_cast<int>(slots_.size()); }
  bool loaded() const { return loaded_; }
  const SavePaths& paths() const { return paths_; }
  const SaveSettings& settings() const { return settings_; }
  const envelope::Header& header() const { return header_; }
  const SectionCache& cache() const { return cache_; }
  IDirtyTracker* dirty_tracker() const { return dirty_.get(); }

 private:
  friend class SaveSystemBuilder;
  struct LoadedSection;
  SaveSystem();

  SaveLoadResult load_impl(bool& restored);
  SaveLoadResult reject(SaveLoadError error, SaveLoadResult result);
  SaveLoadResult apply_loaded(std::vector<LoadedSection>& sections, const envelope::Header& file,
                              bool restored);
  void populate_from_defaults(int section_index);
  void report_save_error(const std::string& message, const std::string& detail,
                         bool refusal = false);
  void draw_interval();

  SaveSettings settings_;
  SavePaths paths_;
  // Destroyed in reverse order of installation: encryption first.
  std::unique_ptr<IDirtyTracker> dirty_;
  std::unique_ptr<IWriteStrategy> writer_;
  std::unique_ptr<ISerializer> serializer_;
  std::unique_ptr<IChecksumStrategy> checksum_;
  std::unique_ptr<ICompressionStrategy> compression_;
  std::unique_ptr<IEncryptionStrategy> encryption_;
  std::vector<SaveSectionSlot> slots_;
  SectionCache cache_;
  MigrationRunner migrations_;
  std::vector<Bytes> defaults_;

  envelope::Header header_;
  std::array<uint8_t, 32> schema_hash_{};
  uint64_t writer_stamp_ = 0;
  std::array<uint8_t, 16> writer_id_{};

  std::vector<SaveLoadMigration> last_load_migrations_;
  std::optional<SaveLoadError> last_load_error_;

  bool loaded_ = false;
  bool keep_last_saved_ = false;
  bool auto_save_paused_ = false;
  int32_t suppress_depth_ = 0;
  float auto_save_elapsed_ = 0;
  float auto_save_interval_ = 0;
  std::mt19937 rng_{12648430u};

  SaveCompleted on_save_completed_;
  LoadCompleted on_load_completed_;
  SectionSerialized on_section_serialized_;
  BackupRestored on_backup_restored_;
  SaveError on_save_error_;
  DanglingMasterRef on_dangling_master_ref_;
};

}  // namespace game::save
