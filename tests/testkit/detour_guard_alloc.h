#pragma once
// Detour's allocations placed so that each one ends at an inaccessible page:
// a read or write past the end of a tile (or any Detour buffer) faults at
// once, even though the system's Detour is not built with a sanitizer.
// Install with `DetourGuardAlloc guard;` for a scope (the navigation tests
// and the navmesh fuzz reader do).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

#include <recastnavigation/DetourAlloc.h>

namespace testkit {

class DetourGuardAlloc {
 public:
  DetourGuardAlloc() { dtAllocSetCustom(&alloc, &release); }
  ~DetourGuardAlloc() { dtAllocSetCustom(nullptr, nullptr); }
  DetourGuardAlloc(const DetourGuardAlloc&) = delete;
  DetourGuardAlloc& operator=(const DetourGuardAlloc&) = delete;

 private:
  static std::map<void*, std::pair<void*, size_t>>& blocks() {
    static std::map<void*, std::pair<void*, size_t>> map;
    return map;
  }
  static void* alloc(size_t size, dtAllocHint) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t used = (size + 3) & ~size_t{3};
    const size_t length = (used + page - 1) / page * page + page;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    uint8_t* guard = static_cast<uint8_t*>(base) + length - page;
    if (mprotect(guard, page, PROT_NONE) != 0) std::abort();
    void* p = guard - used;
    blocks()[p] = {base, length};
    return p;
  }
  static void release(void* p) {
    if (!p) return;
    const auto it = blocks().find(p);
    if (it == blocks().end()) std::abort();
    munmap(it->second.first, it->second.second);
    blocks().erase(it);
  }
};

}  // namespace testkit
