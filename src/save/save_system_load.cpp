// SaveSystem::load: read with the backup as fallback, check everything, then
// apply all sections or none.
#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/log.h"
#include "save/json_bytes.h"
#include "save/save_clock.h"
#include "save/save_files.h"
#include "save/save_system.h"
#include "save/envelope.h"
#include "save/section_container.h"

namespace game::save {

// A section on its way from the file to the live state. Migration and default filling work on this
// copy, so a load can still be abandoned without touching anything live.
struct SaveSystem::LoadedSection {
  int index = 0;
  // The version found in the file. It stays so after migration, because apply_loaded() reports it
  // as the starting version.
  uint32_t version = 0;
  Bytes payload;
  bool migrated = false;
  // Set when missing keys were filled from the defaults. Like migrated it marks the section dirty,
  // but it does not trigger an immediate save.
  bool changed = false;
};

namespace {

// The text of the exception being handled, whatever its type.
std::string current_exception_text() {
  try {
    // Raises the exception in flight again to find its type. This works only inside a catch block;
    // with no active exception a bare throw ends the program.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "non-standard exception";
  }
}

// Logs only. last_load_error_ is filled by reject(), so failures reported through here leave it
// empty.
void log_load_failure(SaveLoadResult result, const std::string& why) {
  platform::log_warning("save load failed: %s (%s)", save_load_result_name(result), why.c_str());
}

}  // namespace

// Clears the report of the previous load, runs the steps and then reports the outcome, failure
// included. The completion callback runs outside the try block, so an exception from it reaches
// the caller and is not taken for a corrupt file. After a migration the save callbacks run before
// it.
SaveLoadResult SaveSystem::load() {
  const auto start = monotonic_ns();
  last_load_migrations_.clear();
  last_load_error_.reset();
  bool restored = false;
  SaveLoadResult result;
  try {
    result = load_impl(restored);
  } catch (...) {
    // Every step maps its own errors; this only keeps the boundary sealed.
    log_load_failure(SaveLoadResult::corrupted_error, current_exception_text());
    result = SaveLoadResult::corrupted_error;
  }
  if (on_load_completed_) on_load_completed_(result, elapsed_ms(start));
  return result;
}

SaveLoadResult SaveSystem::reject(SaveLoadError error, SaveLoadResult result) {
  platform::log_error(
      "save load rejected: code=%s section=%d from_v=%d to_v=%d script='%s' message='%s' "
      "hint='%s' (original .save/.bak untouched)",
      error.code.c_str(), error.section_index, error.from_version, error.to_version,
      error.script.c_str(), error.message.c_str(), error.hint.c_str());
  // Moved only after logging, since the log call reads the strings of error.
  last_load_error_ = std::move(error);
  return result;
}

// Without defaults the section keeps its live state. The cache is updated after the deserializer
// succeeds, so it does not hold defaults that the live state refused.
void SaveSystem::populate_from_defaults(int i) {
  if (i < 0 || i >= section_count() || !slots_[i].registered || defaults_[i].empty()) return;
  const SaveSectionSlot& slot = slots_[i];
  if (slot.deserialize) {
    try {
      slot.deserialize(defaults_[i].data(), defaults_[i].size());
    } catch (...) {
      platform::log_error(
          "save: defaults populate failed for section %d (save_defaults.json out of sync? re-run "
          "gen_save_data.py)",
          i);
      return;
    }
  }
  cache_.replace(i, defaults_[i]);
}

// Works in stages: read and check the file, check every entry, copy and migrate the payloads, fill
// in missing keys, then hand over to apply_loaded(). Up to that last call a failure leaves live
// sections, cache and header alone.
SaveLoadResult SaveSystem::load_impl(bool& restored) {
  ReadWithBackupResult file;
  try {
    file = read_with_backup(paths_.save, paths_.backup, paths_.temp, is_loadable_save_image);
  } catch (const std::exception& e) {
    log_load_failure(SaveLoadResult::read_error, e.what());
    return SaveLoadResult::read_error;
  }

  // No file is a normal first start: setting loaded_ allows saving, and marking all sections dirty
  // lets the first auto-save create the file. The creation time set here is kept by save(), which
  // fills it in only when it is 0.
  if (file.outcome == ReadOutcome::NoFile) {
    loaded_ = true;
    header_.save_created_at_ms = wall_clock_ms();
    header_.last_saved_at_ms = 0;
    header_.load_count = 0;
    header_.save_count = 0;
    header_.payload_size = 0;
    for (int i = 0; i < section_count(); ++i) populate_from_defaults(i);
    if (dirty_) dirty_->Reset(section_count());
    return SaveLoadResult::new_user;
  }
  if (file.outcome == ReadOutcome::Corrupted) {
    log_load_failure(SaveLoadResult::corrupted_error,
                     "neither " + paths_.save + " nor its backup is usable");
    return SaveLoadResult::corrupted_error;
  }
  restored = file.outcome == ReadOutcome::RestoredBackup;

  const uint8_t* data = file.bytes.data();
  const size_t size = file.bytes.size();
  envelope::Header fh;
  try {
    envelope::unpack_header(data, size, fh);
  } catch (const std::exception& e) {
    log_load_failure(SaveLoadResult::corrupted_error, e.what());
    return SaveLoadResult::corrupted_error;
  }
  // Logs the reason and gives the result, so each check below can refuse in one return statement.
  auto unsupported = [&](const char* why) {
    log_load_failure(SaveLoadResult::unsupported_feature, why);
    return SaveLoadResult::unsupported_feature;
  };
  if (fh.version != envelope::kVersion) return unsupported("envelope version is not 1");
  if (fh.feature_flags != 0 || fh.feature_codes != std::array<uint8_t, 4>{}) {
    return unsupported("the file uses a feature this build does not have");
  }
  if (fh.project_id != header_.project_id)
    return unsupported("the file belongs to another project");
  // A different hash does not refuse the file; it only turns on the filling of missing keys
  // further down.
  const bool same_schema = fh.schema_hash == schema_hash_;

  const uint8_t* body = data + envelope::kHeaderSize;
  const size_t body_size = size - envelope::kHeaderSize;
  ContainerHeader container;
  try {
    unpack_header(body, body_size, container);
  } catch (const std::exception& e) {
    log_load_failure(SaveLoadResult::corrupted_error, e.what());
    return SaveLoadResult::corrupted_error;
  }
  if (container.version != kContainerVersion) return unsupported("container version is not 1");

  // Every entry is checked before any section is touched.
  const int count = section_count();
  for (const SectionEntry& e : container.entries) {
    // An index too large for int32_t turns negative, for example 4294967295 into -1, and then
    // counts as unknown instead of reaching slots_.
    const int idx = static_cast<int32_t>(e.section_index);
    const bool known = idx >= 0 && idx < count && slots_[idx].registered;
    if (!known) {
      // An unknown section may be passed over only if the file marks it as skippable. Otherwise
      // the load is refused, because save() writes registered sections alone and the next save
      // would lose its data.
      if (e.flags & kSectionFlagSkip) continue;
      // The temporary string lives until the end of the full return expression, so the pointer is
      // valid while it is logged.
      return unsupported(
          ("section " + std::to_string(idx) + " is not registered in this build").c_str());
    }
    const uint32_t build_version = static_cast<uint32_t>(slots_[idx].version);
    if (e.version > build_version) {
      SaveLoadError err;
      err.code = "future_version";
      err.section_index = idx;
      err.from_version = static_cast<int32_t>(e.version);
      err.to_version = slots_[idx].version;
      err.message = "save section version is newer than this build";
      err.hint = "update the app instead of downgrading; the save file is kept as-is";
      return reject(std::move(err), SaveLoadResult::unsupported_feature);
    }
    int missing = 0;
    // A chain is needed only for an older section. Checking all of them first means no migrator
    // runs for a file that a later entry would refuse. If missing comes back as 3, the message
    // names step v3 -> v4.
    if (e.version < build_version &&
        !migrations_.has_chain(idx, static_cast<int>(e.version), slots_[idx].version, &missing)) {
      SaveLoadError err;
      err.code = "chain_missing";
      err.section_index = idx;
      err.from_version = missing;
      err.to_version = slots_[idx].version;
      err.message = "migration step v" + std::to_string(missing) + " -> v" +
                    std::to_string(missing + 1) + " is not registered";
      err.hint = "ship scripts/save_migrators/<section>_v" + std::to_string(missing) + "_to_v" +
                 std::to_string(missing + 1) + ".luau and re-run gen_save_data.py";
      return reject(std::move(err), SaveLoadResult::migration_error);
    }
  }

  std::vector<LoadedSection> sections;
  for (const SectionEntry& e : container.entries) {
    // A registered section with the skip flag has passed the version checks but is not loaded;
    // apply_loaded() then treats it as absent and uses its defaults.
    if (e.flags & kSectionFlagSkip) continue;
    LoadedSection s;
    s.index = static_cast<int32_t>(e.section_index);
    s.version = e.version;
    // Offsets count from the start of the container, after the envelope header, not from the start
    // of the file.
    s.payload.assign(body + e.offset, body + e.offset + e.size);
    const int build_version = slots_[s.index].version;
    if (static_cast<int>(e.version) < build_version) {
      const Bytes* defs = defaults_[s.index].empty() ? nullptr : &defaults_[s.index];
      SaveLoadError err;
      Bytes out;
      if (!migrations_.run(s.index, static_cast<int>(e.version), build_version, s.payload, out, err,
                           defs)) {
        // Sections migrated before this one exist only in the local vector, so returning here
        // drops them without a trace in the live state.
        return reject(std::move(err), SaveLoadResult::migration_error);
      }
      s.payload = std::move(out);
      s.migrated = true;
    }
    sections.push_back(std::move(s));
  }

  // The schema can gain keys without a new section version; those keys are added here from the
  // defaults. Migrated sections are left out, as their migration run was already given the
  // defaults.
  if (!same_schema) {
    for (LoadedSection& s : sections) {
      if (s.migrated || defaults_[s.index].empty() || s.payload.empty()) continue;
      try {
        nlohmann::json payload;
        nlohmann::json defs;
        deserialize_bytes_to_json(s.payload.data(), s.payload.size(), payload);
        deserialize_bytes_to_json(defaults_[s.index].data(), defaults_[s.index].size(), defs);
        // Keys can be merged only between two objects; anything else goes on to the deserializer
        // unchanged.
        if (!payload.is_object() || !defs.is_object()) continue;
        bool added = false;
        for (auto it = defs.begin(); it != defs.end(); ++it) {
          // Only top-level keys are compared, and existing values win. Defaults
          // {"gold":0,"opts":{"a":1,"b":2}} over a payload {"opts":{"a":5}} add gold but not b.
          if (!payload.contains(it.key())) {
            payload[it.key()] = it.value();
            added = true;
          }
        }
        // A payload that lacked nothing keeps its exact bytes and does not become dirty.
        if (added) {
          serialize_json_to_bytes(payload, s.payload);
          s.changed = true;
        }
      } catch (const std::exception& e) {
        log_load_failure(SaveLoadResult::corrupted_error,
                         "section " + std::to_string(s.index) + ": " + e.what());
        return SaveLoadResult::corrupted_error;
      }
    }
  }
  return apply_loaded(sections, fh, restored);
}

// Applies all sections or none. It first gathers an undo step for the sections to be overwritten,
// then runs the deserializers, and touches header_, loaded_ and the dirty set only after they have
// all succeeded.
SaveLoadResult SaveSystem::apply_loaded(std::vector<LoadedSection>& sections,
                                        const envelope::Header& file, bool restored) {
  const int count = section_count();
  std::vector<bool> present(static_cast<size_t>(count), false);
  for (const LoadedSection& s : sections) present[static_cast<size_t>(s.index)] = true;

  // Capture the live state of every section this load will overwrite, so a
  // deserializer failing part-way can put all of them back.
  std::vector<std::pair<int, std::function<void()>>> undo;
  std::vector<bool> captured(static_cast<size_t>(count), false);
  for (const LoadedSection& s : sections) {
    const SaveSectionSlot& slot = slots_[s.index];
    // A section listed twice is captured once, and one without a deserializer has no live state to
    // put back.
    if (!slot.deserialize || captured[static_cast<size_t>(s.index)]) continue;
    captured[static_cast<size_t>(s.index)] = true;
    try {
      if (slot.snapshot) {
        undo.emplace_back(s.index, slot.snapshot());
      } else if (slot.serialize) {
        Bytes before;
        slot.serialize(before);
        // The closure owns its copy of the deserializer and of the bytes, so it still works after
        // this loop has moved on.
        undo.emplace_back(s.index,
                          [d = slot.deserialize, b = std::move(before)] { d(b.data(), b.size()); });
      }
    } catch (...) {
      log_load_failure(
          SaveLoadResult::corrupted_error,
          "section " + std::to_string(s.index) +
              ": its current state could not be kept for a rollback: " + current_exception_text());
      return SaveLoadResult::corrupted_error;
    }
  }

  SectionCache cache_before = cache_;
  for (const LoadedSection& s : sections) {
    const SaveSectionSlot& slot = slots_[s.index];
    try {
      if (slot.deserialize) slot.deserialize(s.payload.data(), s.payload.size());
    } catch (...) {
      const std::string why = current_exception_text();
      // Runs every undo step, including those of the failing section, which may be half written,
      // and of sections not reached yet. Each has its own try block so that one failure does not
      // stop the rest.
      for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        try {
          if (it->second) it->second();
        } catch (...) {
          platform::log_error("save: rollback of section %d failed: %s", it->first,
                              current_exception_text().c_str());
        }
      }
      cache_ = std::move(cache_before);
      log_load_failure(SaveLoadResult::corrupted_error, "section " + std::to_string(s.index) +
                                                            " did not load: " + why +
                                                            "; every section kept its state");
      // loaded_ keeps its earlier value: if no load has succeeded before, save() goes on refusing
      // and the file on disk is not overwritten.
      return SaveLoadResult::corrupted_error;
    }
    cache_.replace(s.index, s.payload);
  }

  for (int i = 0; i < count; ++i) {
    // Done after the deserializers because defaults have no undo step.
    if (!present[static_cast<size_t>(i)]) populate_from_defaults(i);
  }

  // Times and counters come from the file, while the three identity fields go back to this build's
  // values. The next save therefore writes the current schema hash, and later loads skip the key
  // filling. The raised load count reaches the disk with that save.
  header_ = file;
  header_.load_count += 1;
  header_.schema_hash = schema_hash_;
  header_.writer_stamp = writer_stamp_;
  header_.writer_id = writer_id_;
  loaded_ = true;

  bool any_migrated = false;
  for (const LoadedSection& s : sections) {
    if (s.migrated) {
      last_load_migrations_.push_back(
          {s.index, static_cast<int32_t>(s.version), slots_[s.index].version});
      any_migrated = true;
    }
    if ((s.migrated || s.changed) && dirty_) dirty_->Set(s.index);
  }
  if (dirty_) {
    for (int i = 0; i < count && i < 64; ++i) {
      // These sections were not in the file, so they are marked for the next save to add them.
      if (!present[static_cast<size_t>(i)] && slots_[i].registered && !defaults_[i].empty()) {
        dirty_->Set(i);
      }
    }
  }
  if (restored && on_backup_restored_) on_backup_restored_();
  if (any_migrated) {
    // The migrated file is written at once; it keeps the time of the player's last save.
    keep_last_saved_ = true;
    // The result is not needed: a failed save reports itself and leaves the sections dirty for a
    // later attempt, and the load still counts as successful.
    save();
    // save() clears the flag only once packing has worked. After an earlier failure it would stay
    // set and the player's next save would keep the old time.
    keep_last_saved_ = false;
  }
  return restored ? SaveLoadResult::restored_from_backup : SaveLoadResult::success;
}

}  // namespace game::save
