#pragma once
// Brings a section payload forward one schema version at a time.
#include <memory>
#include <vector>

#include "save/save_load_result.h"
#include "save/save_strategies.h"

namespace game::save {

class MigrationRunner {
 public:
  // Drops null; raises std::invalid_argument for a second migrator of the
  // same section and from-version.
  void add(std::unique_ptr<ISectionMigrator> migrator);
  // Every step from `from` to `to` - 1 has a migrator; otherwise the first
  // missing step goes to `first_missing`. True when from >= to.
  bool has_chain(int section, int from, int to, int* first_missing = nullptr) const;
  // Runs the chain, filling top-level defaults after every step when
  // `defaults` is given and not empty. Never raises for migrator failures:
  // they fill `error` and return false. With from >= to, output = input.
  bool run(int section, int from, int to, const Bytes& input, Bytes& output, SaveLoadError& error,
           const Bytes* defaults = nullptr) const;
  size_t size() const { return migrators_.size(); }

 private:
  ISectionMigrator* find(int section, int from) const;
  std::vector<std::unique_ptr<ISectionMigrator>> migrators_;
};

// Adds every top-level member of the defaults object that the payload object
// lacks. False when either does not parse or the payload is no object; the
// payload bytes change only when a member was added.
bool merge_missing_keys(const Bytes& defaults, Bytes& payload);

}  // namespace game::save
