/*
 * Builds SaveSystem objects over a temporary folder, with section data held in memory where a test
 * can read and change it. SlotFixture registers two FakeSection members with a builder, and the
 * registered callbacks turn their JSON state into bytes and back. The system refers to these
 * sections without owning them, so the fixture has to outlive it. A MemoryWriter can take over the
 * writing and leaves its images in a State that the test keeps.
 */
#pragma once
// Shared helpers of the save tests: hex bytes, a fake section owner, and a
// system built over a temporary folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "save/save_system.h"
#include "save/save_system_builder.h"

namespace savetest {

// Pairs hex digits into bytes and skips other characters, so "1f A0" gives 0x1F and 0xA0. An
// unpaired digit at the end is dropped.
inline std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> out;
  int nibble = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<uint8_t>(nibble << 4 | v));
      nibble = -1;
    }
  }
  return out;
}

inline std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
inline std::string text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

// A section as the script layer would own it: its live state is a JSON object.
struct FakeSection {
  nlohmann::json state = nlohmann::json::object();
  // Raised before the failure switch is checked, so calls that throw are counted too.
  int serialize_calls = 0;
  int deserialize_calls = 0;
  bool fail_serialize = false;
  bool fail_deserialize = false;

  void serialize(game::save::Bytes& out) {
    ++serialize_calls;
    if (fail_serialize) throw std::runtime_error("serializer broke");
    const std::string s = state.dump();
    out.assign(s.begin(), s.end());
  }
  void deserialize(const uint8_t* data, size_t size) {
    ++deserialize_calls;
    if (fail_deserialize) throw std::runtime_error("deserializer broke");
    // Parsed into a local first, so a parse error or a non-object leaves the old state in place.
    nlohmann::json v = nlohmann::json::parse(data, data + size);
    if (!v.is_object()) throw std::invalid_argument("not an object");
    state = std::move(v);
  }
};

// The callbacks hold s by reference, so it must stay alive at the same address as long as the
// system uses them.
inline void register_fake(game::save::SaveSystemBuilder& b, int index, int version,
                          FakeSection& s) {
  b.RegisterSection(
      index, version, [&s](game::save::Bytes& out) { s.serialize(out); },
      [&s](const uint8_t* d, size_t n) { s.deserialize(d, n); });
}

}  // namespace savetest

#include <filesystem>

#include "save/save_paths.h"
#include "testkit/temp_dir.h"

namespace savetest {

// Keeps every image it is given; fails on demand.
class MemoryWriter : public game::save::IWriteStrategy {
 public:
  // Lives outside the writer because the builder is given ownership of the writer, while the test
  // still reads the counts.
  struct State {
    std::vector<game::save::Bytes> images;
    int attempts = 0;
    bool fail = false;
  };
  explicit MemoryWriter(State& s) : s_(s) {}
  int Write(const std::string&, const uint8_t* b, size_t n) override {
    ++s_.attempts;
    if (s_.fail) throw std::runtime_error("AtomicWithBackup: open tmp: No space left on device");
    s_.images.emplace_back(b, b + n);
    return 0;
  }
  void WriteDirect(const std::string&, DirectWriter) override {}

 private:
  State& s_;
};

// A slot in a fresh temporary folder with two fake sections (0 and 2).
struct SlotFixture {
  // Declared before paths, whose initializer reads it; members are initialized in declaration
  // order.
  testkit::TempDir dir;
  game::save::SavePaths paths =
      game::save::resolve_paths_under(dir.path().string() + "/", "player");
  game::save::SaveSettings settings;
  FakeSection a;
  FakeSection b;
  // Read at each build(), so a change affects later systems and not those already built.
  int version_a = 1;
  int version_b = 1;

  std::unique_ptr<game::save::SaveSystem> build(
      const std::function<void(game::save::SaveSystemBuilder&)>& extra = {}) {
    game::save::SaveSystemBuilder builder(settings);
    builder.WithPaths(paths);
    register_fake(builder, 0, version_a, a);
    register_fake(builder, 2, version_b, b);
    // Runs last, so a test can add to the builder after the paths and both sections are set.
    if (extra) extra(builder);
    return builder.build();
  }
  std::string save_bytes() const { return testkit::read_file(paths.save); }
  bool exists(const std::string& p) const { return std::filesystem::exists(p); }
};

}  // namespace savetest
