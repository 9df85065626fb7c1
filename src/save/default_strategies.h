#pragma once
// The defaults the builder installs where it was given no strategy.
#include "save/save_strategies.h"

namespace game::save {

// One 64-bit set: the reason a SaveSystem holds at most 64 sections.
class Bitflag64DirtyTracker final : public IDirtyTracker {
 public:
  // Raises std::out_of_range for an index outside 0..63.
  void Set(int section_index) override;
  bool AnyDirty() const override { return bits_ != 0; }
  bool IsDirty(int section_index) const override;
  uint64_t TakeDirty() override;
  void MarkMask(uint64_t mask) override { bits_ |= mask; }
  void Reset(int count) override;
  int Capacity() const override { return 64; }

 private:
  uint64_t bits_ = 0;
};

// Pass-through strategies: inactive, kind 0, each operation returns its
// second argument unchanged.
class NoneChecksumStrategy final : public IChecksumStrategy {
 public:
  int Kind() const override { return 0; }
  bool IsActive() const override { return false; }
  Bytes& Apply(const Bytes&, Bytes& data) override { return data; }
  Bytes& Verify(const Bytes&, Bytes& data) override { return data; }
};

class NoneCompression final : public ICompressionStrategy {
 public:
  bool IsActive() const override { return false; }
  Bytes& Compress(const Bytes&, Bytes& data) override { return data; }
  Bytes& Decompress(const Bytes&, Bytes& data) override { return data; }
};

class NoneEncryption final : public IEncryptionStrategy {
 public:
  bool IsActive() const override { return false; }
  int Kind() const override { return 0; }
  Bytes& Encrypt(const Bytes&, Bytes& data) override { return data; }
  Bytes& Decrypt(const Bytes&, Bytes& data) override { return data; }
};

// Inactive placeholder: both operations raise std::logic_error, because the
// script save layer registers the real per-section functions.
class JsonSectionSerializer final : public ISerializer {
 public:
  void Serialize(Bytes& out) override;
  void Deserialize(const Bytes& in) override;
  bool IsActive() const override { return false; }
};

}  // namespace game::save
