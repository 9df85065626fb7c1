/*
 * Keeps one byte buffer per section index; get, replace and take check the range first, so a bad
 * index throws before a slot is touched.
 */
#include "save/section_cache.h"

#include <stdexcept>
#include <utility>

namespace game::save {

const std::vector<uint8_t>& SectionCache::get(int i) const {
  if (i < 0 || i >= count())
    throw std::out_of_range("SectionCache::get: section_index out of range");
  return slots_[static_cast<size_t>(i)];
}

void SectionCache::replace(int i, std::vector<uint8_t> bytes) {
  if (i < 0 || i >= count()) {
    throw std::out_of_range("SectionCache::replace: section_index out of range");
  }
  slots_[static_cast<size_t>(i)] = std::move(bytes);
}

std::vector<uint8_t> SectionCache::take(int i) {
  if (i < 0 || i >= count())
    throw std::out_of_range("SectionCache::get: section_index out of range");
  return std::move(slots_[static_cast<size_t>(i)]);
}

void SectionCache::clear() {
  // Swapping with a temporary frees the capacity; count() does not change.
  for (auto& s : slots_) std::vector<uint8_t>().swap(s);
}

}  // namespace game::save
