/*
 * Keeps the dirty sections as bits of one 64-bit word, bit n for section n; the JSON placeholder
 * holds no state.
 */
#include "save/default_strategies.h"

#include <stdexcept>

namespace game::save {

void Bitflag64DirtyTracker::Set(int section_index) {
  // The cast turns a negative index into a large unsigned value, so one comparison refuses both -1
  // and 64 and the shift stays defined.
  if (static_cast<unsigned>(section_index) > 63u) {
    throw std::out_of_range("Bitflag64DirtyTracker::Set: section_index out of range");
  }
  bits_ |= uint64_t{1} << section_index;
}

bool Bitflag64DirtyTracker::IsDirty(int section_index) const {
  if (static_cast<unsigned>(section_index) > 63u) return false;
  return (bits_ >> section_index) & 1u;
}

uint64_t Bitflag64DirtyTracker::TakeDirty() {
  const uint64_t taken = bits_;
  bits_ = 0;
  return taken;
}

// Marks the first `count` sections dirty rather than clearing the set: 3 gives (1 << 3) - 1 =
// 0b111, sections 0 to 2. Shifting by 64 is undefined, hence the separate full case.
void Bitflag64DirtyTracker::Reset(int count) {
  if (count <= 0) {
    bits_ = 0;
  } else if (count >= 64) {
    bits_ = ~uint64_t{0};
  } else {
    bits_ = (uint64_t{1} << count) - 1;
  }
}

void JsonSectionSerializer::Serialize(Bytes&) {
  throw std::logic_error(
      "not implemented: JsonSectionSerializer::Serialize (lua_save で override 提供)");
}

void JsonSectionSerializer::Deserialize(const Bytes&) {
  throw std::logic_error(
      "not implemented: JsonSectionSerializer::Deserialize (lua_save で override 提供)");
}

}  // namespace game::save
