#pragma once
// The exchangeable parts of a SaveSystem. The builder fills every part it is
// not given with the default of default_strategies.h.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace game::save {

using Bytes = std::vector<uint8_t>;

// Which sections changed since the last save, as a set of section indices.
class IDirtyTracker {
 public:
  virtual ~IDirtyTracker() = default;
  virtual void Set(int section_index) = 0;
  virtual bool AnyDirty() const = 0;
  virtual bool IsDirty(int section_index) const = 0;
  // Returns the dirty set as a mask (bit i = section i) and clears it.
  virtual uint64_t TakeDirty() = 0;
  // Adds the sections of `mask` (puts back a set TakeDirty returned).
  virtual void MarkMask(uint64_t mask) = 0;
  // Sections 0 .. count-1 dirty, every other one clean.
  virtual void Reset(int count) = 0;
  virtual int Capacity() const = 0;
};

// Checksum, compression and encryption: owned by the system but never called
// in this engine (a file announcing any of them is refused on load).
class IChecksumStrategy {
 public:
  virtual ~IChecksumStrategy() = default;
  virtual int Kind() const = 0;
  virtual bool IsActive() const = 0;
  virtual Bytes& Apply(const Bytes& a, Bytes& data) = 0;
  virtual Bytes& Verify(const Bytes& a, Bytes& data) = 0;
};

class ICompressionStrategy {
 public:
  virtual ~ICompressionStrategy() = default;
  virtual bool IsActive() const = 0;
  virtual Bytes& Compress(const Bytes& a, Bytes& data) = 0;
  virtual Bytes& Decompress(const Bytes& a, Bytes& data) = 0;
};

class IEncryptionStrategy {
 public:
  virtual ~IEncryptionStrategy() = default;
  virtual bool IsActive() const = 0;
  virtual int Kind() const = 0;
  virtual Bytes& Encrypt(const Bytes& a, Bytes& data) = 0;
  virtual Bytes& Decrypt(const Bytes& a, Bytes& data) = 0;
};

// A whole-system serializer; section bytes come from the per-section
// functions of the script layer instead.
class ISerializer {
 public:
  virtual ~ISerializer() = default;
  virtual void Serialize(Bytes& out) = 0;
  virtual void Deserialize(const Bytes& in) = 0;
  virtual bool IsActive() const = 0;
};

// Stores a complete save file image.
class IWriteStrategy {
 public:
  using DirectWriter = std::function<bool(const uint8_t* data, size_t size)>;
  virtual ~IWriteStrategy() = default;
  // Returns 0 on success; raises (std::runtime_error) on failure.
  virtual int Write(const std::string& path, const uint8_t* bytes, size_t size) = 0;
  // A streaming alternative; nothing in the system calls it.
  virtual void WriteDirect(const std::string& path, DirectWriter writer) = 0;
};

// Converts one section payload (compact JSON of an object) from FromVersion()
// to FromVersion() + 1. The script host implements it with migrator scripts;
// tests and tools may implement it directly.
class ISectionMigrator {
 public:
  virtual ~ISectionMigrator() = default;
  virtual int SectionIndex() const = 0;
  virtual int FromVersion() const = 0;
  // Where the step is defined, quoted in load errors.
  virtual std::string ScriptPath() const = 0;
  // Raises on failure.
  virtual void Migrate(const Bytes& input, Bytes& output) = 0;
};

}  // namespace game::save
