#pragma once
// Assembles a SaveSystem: settings, sections, defaults, migrators, identity
// and any strategies; build() fills the rest with the defaults.
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "save/save_system.h"

namespace game::save {

class SaveSystemBuilder {
 public:
  explicit SaveSystemBuilder(SaveSettings settings = {}) : settings_(std::move(settings)) {}

  // Raises std::invalid_argument for an index outside 0..63; the same index
  // again replaces the earlier registration.
  SaveSystemBuilder& RegisterSection(int section_index, int version,
                                     SaveSectionSlot::Serialize serialize,
                                     SaveSectionSlot::Deserialize deserialize,
                                     SaveSectionSlot::Snapshot snapshot = {});
  // Compact JSON of the section's default object. Raises for an index
  // outside 0..63.
  SaveSystemBuilder& WithSectionDefaults(int section_index, Bytes bytes);
  SaveSystemBuilder& WithMigrator(std::unique_ptr<ISectionMigrator> migrator);
  SaveSystemBuilder& WithSchemaHash(const std::array<uint8_t, 32>& hash);
  SaveSystemBuilder& WithWriterStamp(uint64_t stamp);
  SaveSystemBuilder& WithWriterId(const std::array<uint8_t, 16>& id);
  SaveSystemBuilder& WithPaths(SavePaths paths);
  SaveSystemBuilder& WithDirtyTracker(std::unique_ptr<IDirtyTracker> s);
  SaveSystemBuilder& WithWriteStrategy(std::unique_ptr<IWriteStrategy> s);
  SaveSystemBuilder& WithSerializer(std::unique_ptr<ISerializer> s);
  SaveSystemBuilder& WithChecksum(std::unique_ptr<IChecksumStrategy> s);
  SaveSystemBuilder& WithCompression(std::unique_ptr<ICompressionStrategy> s);
  SaveSystemBuilder& WithEncryption(std::unique_ptr<IEncryptionStrategy> s);

  SaveSettings& settings() { return settings_; }

  // Consumes the builder. Path errors and duplicate migrators raise.
  std::unique_ptr<SaveSystem> build();

 private:
  SaveSettings settings_;
  std::optional<SavePaths> paths_;
  std::unique_ptr<IDirtyTracker> dirty_;
  std::unique_ptr<IWriteStrategy> writer_;
  std::unique_ptr<ISerializer> serializer_;
  std::unique_ptr<IChecksumStrategy> checksum_;
  std::unique_ptr<ICompressionStrategy> compression_;
  std::unique_ptr<IEncryptionStrategy> encryption_;
  std::vector<SaveSectionSlot> slots_;
  std::vector<std::unique_ptr<ISectionMigrator>> migrators_;
  std::vector<std::pair<int, Bytes>> defaults_;
  std::array<uint8_t, 32> schema_hash_{};
  uint64_t writer_stamp_ = 0;
  std::optional<std::array<uint8_t, 16>> writer_id_;
};

// 32 hexadecimal digits (hyphens and spaces ignored) as 16 bytes; all zero
// for anything else.
std::array<uint8_t, 16> parse_project_id(const std::string& uuid);

}  // namespace game::save
