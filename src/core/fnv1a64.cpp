/*
 * Folds each byte into the running state, so an empty input returns `start` unchanged.
 */
#include "core/fnv1a64.h"

namespace game {

uint64_t fnv1a64(const void* bytes, size_t length, uint64_t start) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  uint64_t h = start;
  for (size_t i = 0; i < length; ++i) {
    h ^= p[i];
    h *= kFnv1a64Prime;
  }
  return h;
}

}  // namespace game
