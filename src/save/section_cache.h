#pragma once
// The last bytes of every section: what a save writes for sections that did
// not change.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace game::save {

class SectionCache {
 public:
  void resize(int count) { slots_.resize(count < 0 ? 0 : static_cast<size_t>(count)); }
  int count() const { return static_cast<int>(slots_.size()); }
  // Both raise std::out_of_range for an index outside the slots.
  const std::vector<uint8_t>& get(int section_index) const;
  void replace(int section_index, std::vector<uint8_t> bytes);
  // Moves the bytes of a slot out, leaving it empty (raises like get).
  std::vector<uint8_t> take(int section_index);
  // Empties every slot and releases its memory.
  void clear();

 private:
  std::vector<std::vector<uint8_t>> slots_;
};

}  // namespace game::save
