// A free-list pool for the 32-byte blocks of a state (vector cdata above all),
// in front of LuaJIT's own allocator, which keeps every other size: code that
// builds many short-lived vectors spends most of its time in the collector,
// and packed, recycled 32-byte slots are far cheaper to allocate and to sweep.
// Other sizes stay with LuaJIT's allocator, whose placement (a table next to its
// array part) other scripts depend on.
#include "luau/runtime/small_block_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace game::luau::detail {
namespace {

constexpr size_t kBlock = 32;
// Slots are carved from aligned pages, each with its own free list: a page is
// used up before the next one, so blocks made one after the other stay close
// together even after a sweep has freed them in scattered order.
constexpr size_t kPage = size_t(16) << 10;
// Address space reserved per state; pages are touched only as they are carved.
// A state that outgrows it gets LuaJIT's blocks for the class from then on.
constexpr size_t kReserve = size_t(256) << 20;

struct FreeSlot {
  FreeSlot* next;
};

// Sits in the first slot of its page.
struct Page {
  FreeSlot* free;
  char* unused;   // slots from here to the page's end were never handed out
  Page* next;     // in the list of pages with free slots
  uint32_t used;  // slots handed out and not yet given back
  bool listed;
};
static_assert(sizeof(Page) <= kBlock);

struct SmallBlockPool {
  lua_State* L = nullptr;
  lua_Alloc base = nullptr;
  void* base_ud = nullptr;
  char* mapping = nullptr;  // what mmap gave, for munmap
  char* begin = nullptr;    // page-aligned range [begin, end)
  char* end = nullptr;
  char* fresh = nullptr;    // first never-used page
  Page* current = nullptr;  // the page slots are taken from (never null)
  Page* partial = nullptr;  // other pages with free slots
  size_t live = 0;
  bool closing = false;

  bool owns(const void* p) const {
    return static_cast<const char*>(p) >= begin && static_cast<const char*>(p) < end;
  }

  void* take() {
    Page* pg = current;
    if (FreeSlot* s = pg->free) {
      pg->free = s->next;
      ++pg->used;
      ++live;
      return s;
    }
    if (pg->unused != reinterpret_cast<char*>(pg) + kPage) {
      void* p = pg->unused;
      pg->unused += kBlock;
      ++pg->used;
      ++live;
      return p;
    }
    return take_from_another_page();
  }

  // The current page is full: the next page with free slots, else a new one.
  __attribute__((noinline)) void* take_from_another_page() {
    if (partial) {
      current = partial;
      partial = partial->next;
      current->listed = false;
      return take();
    }
    if (closing || fresh == end) return base(base_ud, nullptr, 0, kBlock);
    start_page();
    return take();
  }

  void start_page() {
    Page* pg = reinterpret_cast<Page*>(fresh);
    fresh += kPage;
    pg->free = nullptr;
    pg->unused = reinterpret_cast<char*>(pg) + kBlock;
    pg->next = nullptr;
    pg->used = 0;
    pg->listed = false;
    current = pg;
  }

  void give(void* p) {
    Page* pg = reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kPage - 1));
    if (--pg->used == 0) {
      // An empty page hands its slots out in address order again, as a new
      // one does: a sweep's scattered frees would otherwise leave the next
      // objects strewn over the page, and walking them costs a miss each.
      pg->free = nullptr;
      pg->unused = reinterpret_cast<char*>(pg) + kBlock;
    } else {
      FreeSlot* s = static_cast<FreeSlot*>(p);
      s->next = pg->free;
      pg->free = s;
    }
    if (pg != current && !pg->listed) {
      pg->listed = true;
      pg->next = partial;
      partial = pg;
    }
    // While the state closes, LuaJIT's own allocator goes back in as soon as
    // the last slot is freed: close then sees its allocator and releases its
    // arena (it leaks it when another allocator is installed).
    if (--live == 0 && closing) lua_setallocf(L, base, base_ud);
  }
};

// A slot freed or resized: at the same size it keeps its place, else it moves
// out to LuaJIT's allocator.
__attribute__((noinline)) void* owned_slot(SmallBlockPool* pool, void* ptr, size_t nsize) {
  if (nsize == kBlock) return ptr;
  void* moved = nullptr;
  if (nsize) {
    moved = pool->base(pool->base_ud, nullptr, 0, nsize);
    if (!moved) return nullptr;
    std::memcpy(moved, ptr, nsize < kBlock ? nsize : kBlock);
  }
  pool->give(ptr);
  return moved;
}

// Every other size goes straight through to LuaJIT's allocator.
void* pool_alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  SmallBlockPool* pool = static_cast<SmallBlockPool*>(ud);
  if (!ptr && nsize == kBlock) return pool->take();
  if (pool->owns(ptr)) return owned_slot(pool, ptr, nsize);
  return pool->base(pool->base_ud, ptr, osize, nsize);
}

}  // namespace

bool install_small_block_pool(lua_State* L) {
  void* reserve = mmap(nullptr, kReserve + kPage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserve == MAP_FAILED) return false;
  SmallBlockPool* pool = new (std::nothrow) SmallBlockPool;
  if (!pool) {
    munmap(reserve, kReserve + kPage);
    return false;
  }
  pool->L = L;
  pool->base = lua_getallocf(L, &pool->base_ud);
  pool->mapping = static_cast<char*>(reserve);
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(reserve) + kPage - 1) & ~uintptr_t(kPage - 1);
  pool->begin = pool->fresh = reinterpret_cast<char*>(aligned);
  pool->end = pool->begin + kReserve;
  pool->start_page();
  lua_setallocf(L, pool_alloc, pool);
  return true;
}

void close_with_small_block_pool(lua_State* L) {
  void* ud = nullptr;
  if (lua_getallocf(L, &ud) != pool_alloc) {
    lua_close(L);
    return;
  }
  SmallBlockPool* pool = static_cast<SmallBlockPool*>(ud);
  // Slots still live are freed by the close itself: the pool stays in place
  // until the last of them is back (see give).
  pool->closing = true;
  if (pool->live == 0) lua_setallocf(L, pool->base, pool->base_ud);
  lua_close(L);
  munmap(pool->mapping, kReserve + kPage);
  delete pool;
}

}  // namespace game::luau::detail
