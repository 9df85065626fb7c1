/*
 * Collects the parts of a SaveSystem through chained setters and puts them together in build().
 * The setters mostly just store, so sections, defaults and migrators can be given in any order;
 * matching defaults to sections waits until build() knows the final section count. build() moves
 * the slots, migrators and strategies out, so a builder serves for one system. It also stamps the
 * identity fields into the header that load() later compares with the file.
 */
#include "save/save_system_builder.h"

#include <cctype>
#include <stdexcept>

#include "save/atomic_write_strategy.h"
#include "save/default_strategies.h"

namespace game::save {

SaveSystemBuilder& SaveSystemBuilder::RegisterSection(int section_index, int version,
                                                      SaveSectionSlot::Serialize serialize,
                                                      SaveSectionSlot::Deserialize deserialize,
                                                      SaveSectionSlot::Snapshot snapshot) {
  if (section_index < 0) throw std::invalid_argument("RegisterSection: negative index");
  if (section_index > 63) {
    throw std::invalid_argument(
        "RegisterSection: section_index >= 64 (Bitflag64DirtyTracker capacity)");
  }
  // The index is the position in slots_, so gaps are filled with unregistered slots: registering
  // only section 5 gives six slots, with 0 to 4 unregistered.
  if (slots_.size() < static_cast<size_t>(section_index) + 1) slots_.resize(section_index + 1);
  SaveSectionSlot& slot = slots_[static_cast<size_t>(section_index)];
  slot.registered = true;
  slot.version = version;
  slot.serialize = std::move(serialize);
  slot.deserialize = std::move(deserialize);
  slot.snapshot = std::move(snapshot);
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithSectionDefaults(int section_index, Bytes bytes) {
  if (section_index < 0 || section_index >= 64) {
    throw std::invalid_argument("WithSectionDefaults: section_index out of [0, 64)");
  }
  // Kept as a pair because the section may not be registered yet. If an index is given twice, the
  // later bytes win, since build() applies the pairs in order.
  defaults_.emplace_back(section_index, std::move(bytes));
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithMigrator(std::unique_ptr<ISectionMigrator> m) {
  // A null migrator is dropped without an error.
  if (m) migrators_.push_back(std::move(m));
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithSchemaHash(const std::array<uint8_t, 32>& hash) {
  schema_hash_ = hash;
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithWriterStamp(uint64_t stamp) {
  writer_stamp_ = stamp;
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithWriterId(const std::array<uint8_t, 16>& id) {
  writer_id_ = id;
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithPaths(SavePaths paths) {
  paths_ = std::move(paths);
  return *this;
}

// For this and the other strategy setters, passing null means build() installs the default.
SaveSystemBuilder& SaveSystemBuilder::WithDirtyTracker(std::unique_ptr<IDirtyTracker> s) {
  dirty_ = std::move(s);
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithWriteStrategy(std::unique_ptr<IWriteStrategy> s) {
  writer_ = std::move(s);
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithSerializer(std::unique_ptr<ISerializer> s) {
  serializer_ = std::move(s);
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithChecksum(std::unique_ptr<IChecksumStrategy> s) {
  checksum_ = std::move(s);
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithCompression(std::unique_ptr<ICompressionStrategy> s) {
  compression_ = std::move(s);
  return *this;
}

SaveSystemBuilder& SaveSystemBuilder::WithEncryption(std::unique_ptr<IEncryptionStrategy> s) {
  encryption_ = std::move(s);
  return *this;
}

std::array<uint8_t, 16> parse_project_id(const std::string& uuid) {
  std::string digits;
  for (char c : uuid) {
    if (c != '-' && c != ' ') digits.push_back(c);
  }
  std::array<uint8_t, 16> id{};
  // Checked before the loop, which reads digits[0] to digits[31] without further bounds checks.
  if (digits.size() != 32) return id;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < 16; ++i) {
    const int hi = nibble(digits[2 * i]);
    const int lo = nibble(digits[2 * i + 1]);
    // One bad digit discards the bytes already converted, so a partly filled id never gets out.
    if (hi < 0 || lo < 0) return {};
    // The first digit is the high half: "7f" gives 7 * 16 + 15 = 127.
    id[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return id;
}

std::unique_ptr<SaveSystem> SaveSystemBuilder::build() {
  // The constructor is private and open to this friend class, which std::make_unique is not, hence
  // the plain new.
  std::unique_ptr<SaveSystem> sys(new SaveSystem());
  sys->settings_ = settings_;
  sys->paths_ = paths_ ? *paths_ : resolve_paths(settings_);
  // Refers to the system's own copy, which is filled whether the paths were given or resolved from
  // the settings.
  const SavePaths& p = sys->paths_;
  sys->dirty_ = dirty_ ? std::move(dirty_) : std::make_unique<Bitflag64DirtyTracker>();
  sys->writer_ = writer_
                     ? std::move(writer_)
                     : std::make_unique<AtomicWithBackupWriteStrategy>(p.save, p.backup, p.temp);
  sys->serializer_ =
      serializer_ ? std::move(serializer_) : std::make_unique<JsonSectionSerializer>();
  sys->checksum_ = checksum_ ? std::move(checksum_) : std::make_unique<NoneChecksumStrategy>();
  sys->compression_ = compression_ ? std::move(compression_) : std::make_unique<NoneCompression>();
  sys->encryption_ = encryption_ ? std::move(encryption_) : std::make_unique<NoneEncryption>();

  sys->slots_ = std::move(slots_);
  // Has to follow the move of slots_, because section_count() reads the system's vector.
  const int count = sys->section_count();
  sys->cache_.resize(count);
  for (auto& m : migrators_) sys->migrations_.add(std::move(m));
  migrators_.clear();

  // One entry per slot, empty meaning no defaults, so the load code can index it with any valid
  // section.
  sys->defaults_.assign(static_cast<size_t>(count), Bytes{});
  for (auto& [index, bytes] : defaults_) {
    // Defaults for a section that was never registered are dropped here.
    if (index >= 0 && index < count && sys->slots_[static_cast<size_t>(index)].registered) {
      sys->defaults_[static_cast<size_t>(index)] = std::move(bytes);
    }
  }

  envelope::Header& h = sys->header_;
  h.version = envelope::kVersion;
  h.feature_flags = 0;
  h.feature_codes = {};
  h.schema_hash = schema_hash_;
  h.writer_stamp = writer_stamp_;
  h.writer_id = writer_id_ ? *writer_id_ : std::array<uint8_t, 16>{};
  // Kept outside the header because a load replaces header_ with the one from the file and then
  // restores these three. The project id needs no copy: a file with a different one is refused.
  sys->schema_hash_ = h.schema_hash;
  sys->writer_stamp_ = h.writer_stamp;
  sys->writer_id_ = h.writer_id;
  h.project_id = parse_project_id(settings_.project_id_uuid);

  // Without a first draw the interval would be 0, and the first tick with a loaded, dirty system
  // would save at once.
  sys->draw_interval();
  return sys;
}

}  // namespace game::save
