#pragma once
// The 64-bit FNV-1a hash: one byte at a time, xor then multiply. Font atlases
// record it to tie themselves to the exact font bytes, and hash maps keyed by
// names and paths use it.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace game {

inline constexpr uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnv1a64Prime = 0x100000001b3ull;

// `start` continues a hash over bytes that came before (the offset basis for
// a fresh hash), so a hash over several pieces equals one over their
// concatenation.
uint64_t fnv1a64(const void* bytes, size_t length, uint64_t start = kFnv1a64OffsetBasis);
// A fresh hash of a text's bytes (chain pieces with the form above).
inline uint64_t fnv1a64(std::string_view text) { return fnv1a64(text.data(), text.size()); }

}  // namespace game
