/*
 * Feeds a section payload through its registered migrators, each step's output being the next
 * step's input. run proves the chain complete before the first step and works on its own copy, so
 * a failure fills the error and leaves the output untouched. When defaults are given,
 * merge_missing_keys completes the payload after each step, so a later migrator sees those members
 * too.
 */
#include "save/migration_runner.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "save/json_bytes.h"

namespace game::save {

void MigrationRunner::add(std::unique_ptr<ISectionMigrator> migrator) {
  if (!migrator) return;
  // find returns the first match, so a second migrator under the same key would never run.
  if (find(migrator->SectionIndex(), migrator->FromVersion()) != nullptr) {
    throw std::invalid_argument("MigrationRunner: duplicate migrator for section " +
                                std::to_string(migrator->SectionIndex()) + " from_version " +
                                std::to_string(migrator->FromVersion()));
  }
  migrators_.push_back(std::move(migrator));
}

ISectionMigrator* MigrationRunner::find(int section, int from) const {
  for (const auto& m : migrators_) {
    if (m->SectionIndex() == section && m->FromVersion() == from) return m.get();
  }
  return nullptr;
}

bool MigrationRunner::has_chain(int section, int from, int to, int* first_missing) const {
  // Going from 1 to 3 needs migrators with from-versions 1 and 2; the target version needs none.
  for (int v = from; v < to; ++v) {
    if (find(section, v) == nullptr) {
      if (first_missing != nullptr) *first_missing = v;
      return false;
    }
  }
  return true;
}

bool MigrationRunner::run(int section, int from, int to, const Bytes& input, Bytes& output,
                          SaveLoadError& error, const Bytes* defaults) const {
  if (from >= to) {
    output = input;
    return true;
  }
  int missing = 0;
  // Checked up front so that no migrator runs when a later step is missing.
  if (!has_chain(section, from, to, &missing)) {
    error.code = "chain_missing";
    error.section_index = section;
    // This is the version of the gap, not of the payload: from 1 to 4 without a step from 2
    // reports 2, and the message reads v2 -> v3.
    error.from_version = missing;
    error.to_version = to;
    error.message = "migration step v" + std::to_string(missing) + " -> v" +
                    std::to_string(missing + 1) + " is not registered";
    error.hint = "add scripts/save_migrators/<section>_v" + std::to_string(missing) + "_to_v" +
                 std::to_string(missing + 1) + ".luau and re-run codegen (gen_save_data.py)";
    return false;
  }
  Bytes current = input;
  for (int v = from; v < to; ++v) {
    // Not null, because has_chain has just found every step.
    ISectionMigrator* m = find(section, v);
    auto record = [&](std::string message, std::string hint) {
      error.code = "migrator_failed";
      error.section_index = section;
      error.from_version = v;
      error.to_version = to;
      error.script = m->ScriptPath();
      error.message = std::move(message);
      error.hint = std::move(hint);
    };
    // A fresh buffer per step, so no migrator sees output left by an earlier one.
    Bytes next;
    try {
      m->Migrate(current, next);
    } catch (const std::exception& e) {
      record(e.what(), "fix the migrator (must return the full v" + std::to_string(v + 1) +
                           " table); original save files are untouched");
      return false;
    } catch (...) {
      record("migrator threw a non-standard exception",
             "fix the migrator; original save files are untouched");
      return false;
    }
    current = std::move(next);
    // The merge doubles as the check that the step returned a JSON object, so its failure is
    // reported against this migrator.
    if (defaults != nullptr && !defaults->empty() && !merge_missing_keys(*defaults, current)) {
      error.code = "invalid_payload";
      error.section_index = section;
      error.from_version = v;
      error.to_version = to;
      error.script = m->ScriptPath();
      error.message = "migrator output is not a JSON object";
      error.hint = "return the full section table from the migrator";
      return false;
    }
  }
  output = std::move(current);
  return true;
}

bool merge_missing_keys(const Bytes& defaults, Bytes& payload) {
  nlohmann::json merged;
  nlohmann::json defs;
  try {
    deserialize_bytes_to_json(payload.data(), payload.size(), merged);
    deserialize_bytes_to_json(defaults.data(), defaults.size(), defs);
  } catch (const std::exception&) {
    return false;
  }
  if (!merged.is_object()) return false;
  // Defaults that are no object have nothing to add, which does not count as a failure.
  if (!defs.is_object()) return true;
  bool added = false;
  for (auto it = defs.begin(); it != defs.end(); ++it) {
    // Members already present win, even when null, and nested objects are not merged: {"a":null}
    // with defaults {"a":1,"b":2} becomes {"a":null,"b":2}.
    if (!merged.contains(it.key())) {
      merged[it.key()] = it.value();
      added = true;
    }
  }
  // Without an addition the payload keeps its exact bytes, whitespace included, instead of being
  // dumped again.
  if (added) {
    try {
      // The serializer assigns its output only after the dump succeeded, so a failure here leaves
      // `payload` unchanged.
      serialize_json_to_bytes(merged, payload);
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

}  // namespace game::save
