#pragma once
// Shared by the runtime's own .cpp files only: registry slots and layouts.
#include <cstdint>

#include <lua.hpp>

namespace game::luau::detail {

// Registry slots of the runtime, integer keys far above what luaL_ref hands out.
enum RegistrySlot : int {
  kSlotBase = 0x7A5E0000,
  kSlotVectorNew,      // function () -> a zeroed vector for C to fill
  kSlotReadonlyMap,    // weak table: read-only shell -> backing table
  kSlotFreeze,         // function (t)
  kSlotUnfreeze,       // function (t)
  kSlotBufferMeta,     // metatable of buffers
  kSlotPrintSink,      // userdata holding the print sink
  kSlotMainThread,     // the main thread
  kSlotPcallHandler,   // function (e): the message handler of protected calls
  kSlotTakePending,    // function () -> the message a cut-off handler kept
  kSlotCoroutineError, // function (co, e) -> e worded from the dead coroutine's frames
  kSlotEngineEnv,      // table: environment of the engine's own chunks
  kSlotTagMetaFirst,   // + tag: metatable of tagged userdata
};
// Weak table: engine chunk function -> the C function debug.info describes.
constexpr int kSlotStandIns = kSlotBase - 1;

constexpr int LUA_TCDATA = 10;  // LuaJIT's type number for FFI cdata

// First word of every vector struct; scripts cannot write it (const field).
constexpr uint32_t kVectorTag = 0x5EC70B01u;

// Tagged userdata end with this trailer after the caller's bytes.
struct UserdataTrailer {
  uint32_t magic;
  int32_t tag;
};
constexpr uint32_t kUserdataMagic = 0x7A6D1C35u;
constexpr int kBufferTag = 200;  // internal tag of buffers, outside the script tags

// The caller's block size rounded so the trailer is aligned.
inline size_t trailer_offset(size_t size) { return (size + 3) & ~static_cast<size_t>(3); }

void* new_tagged_block(lua_State* L, size_t size, int tag);
// The tag of a tagged userdata (else -1); its size and block when asked.
int block_tag(lua_State* L, int idx, size_t* size_out, void** block_out = nullptr);

// Counts a library call that runs script code (a metamethod) while alive;
// refuses Luau's nesting limit like Luau does (raises on the state).
class NestedCall {
 public:
  explicit NestedCall(lua_State* L);
  ~NestedCall();
  NestedCall(const NestedCall&) = delete;
  NestedCall& operator=(const NestedCall&) = delete;

 private:
  [[noreturn]] static void throw_error(lua_State* L);
};
// How many such calls are open now.
int nested_call_depth();

// Opens the buffer library: leaves its table on the stack, metatable in the registry.
void open_buffer_lib(lua_State* L);
// Pushes the C helpers table the Lua side of the libraries uses.
void push_c_helpers(lua_State* L);
// Sets random and randomseed (one generator) into the table on top of the stack.
void add_random_functions(lua_State* L);
// Sets pack, packsize and unpack into the table on top of the stack.
void add_pack_functions(lua_State* L);
// Sets date and time (Luau's os.date and os.time) into the table on top of the stack.
void add_os_time_functions(lua_State* L);

}  // namespace game::luau::detail
