#pragma once
// How the renderer's per-frame GPU buffers grow.
#include <cstddef>
#include <cstdint>

namespace game {

// The element capacity a buffer of `capacity` grows to for `count` elements
// of `element` bytes: doubled from 256 until it holds them, just `count` when
// doubling would pass 32-bit sizes; 0 when even `count` elements cannot be
// uploaded.
uint64_t grown_buffer_capacity(uint32_t capacity, size_t count, uint32_t element);

}  // namespace game
