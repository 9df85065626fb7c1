-- The buffer library's reads, writes and len on the block's bytes through the
-- FFI, so a compiled loop reads and writes memory directly instead of calling
-- into C for every access. The block (built in C) holds the size as a 64-bit
-- integer, then the bytes. Anything the fast path does not take (an error, a
-- string argument, a huge value) goes to the C function by a tail call, which
-- raises exactly as before.
local P = ...
local raw, ffi, C = P.raw, P.ffi, P.buffer
local rawtype, getmt, floor, ceil = raw.type, raw.getmetatable, raw.math.floor, raw.math.ceil
local cast = ffi.cast
local BUFMT = P.buffer_meta
local SIZE = ffi.typeof("const int32_t*")
local BYTES = ffi.typeof("uint8_t*")
local WORD = ffi.typeof("const uint32_t*")
local band = raw.bit.band
local NAN = 0 / 0

local lib = {}
for k, v in raw.pairs(C) do lib[k] = v end

-- The block's size when b is a buffer and o a plain number, else nil.
local function size_of(b, o)
  if rawtype(o) == "number" and getmt(b) == BUFMT and rawtype(b) == "userdata" then
    local n = cast(SIZE, b)[0]
    return n
  end
  return nil
end
-- an offset cut toward zero, as the C side reads it
local function whole(o)
  if o >= 0 then o = floor(o) else o = ceil(o) end
  return o
end

local function reader(name, ctype, width)
  local PTR = ffi.typeof(ctype .. "*")
  local slow = C[name]
  return function(...)
    local b, o = ...
    local n = size_of(b, o)
    if n then
      local i = whole(o)
      if i >= 0 and i <= n - width then
        local v = cast(PTR, cast(BYTES, b) + 8 + i)[0]
        return v
      end
    end
    return slow(...)
  end
end

-- A NaN read from memory keeps its bits, and some of those bit patterns are
-- other values to LuaJIT: NaNs read as the one NaN, as the C side answers.
local function float_reader(name, ctype, width)
  local PTR = ffi.typeof(ctype .. "*")
  local slow = C[name]
  local hi, exp, frac = width - 4, width == 4 and 0x7f800000 or 0x7ff00000, width == 4 and 0x7fffff or 0xfffff
  return function(...)
    local b, o = ...
    local n = size_of(b, o)
    if n then
      local i = whole(o)
      if i >= 0 and i <= n - width then
        local p = cast(BYTES, b) + 8 + i
        local w = cast(WORD, p + hi)[0]
        if band(w, exp) == exp and (band(w, frac) ~= 0 or (width == 8 and cast(WORD, p)[0] ~= 0)) then return NAN end
        local v = cast(PTR, p)[0]
        return v
      end
    end
    return slow(...)
  end
end

-- Integer writes keep the low bits of the value cut toward zero (Luau's
-- unsigned conversion); `%` does that exactly below 2^52, C does the rest.
local function int_writer(name, ctype, width)
  local PTR = ffi.typeof(ctype .. "*")
  local slow = C[name]
  local m = 2 ^ (8 * width)
  return function(...)
    local b, o, v = ...
    local n = size_of(b, o)
    if n and rawtype(v) == "number" and v > -4503599627370496 and v < 4503599627370496 then
      local i = whole(o)
      if i >= 0 and i <= n - width then
        cast(PTR, cast(BYTES, b) + 8 + i)[0] = whole(v) % m
        return
      end
    end
    return slow(...)
  end
end

local function float_writer(name, ctype, width)
  local PTR = ffi.typeof(ctype .. "*")
  local slow = C[name]
  return function(...)
    local b, o, v = ...
    local n = size_of(b, o)
    if n and rawtype(v) == "number" then
      local i = whole(o)
      if i >= 0 and i <= n - width then
        cast(PTR, cast(BYTES, b) + 8 + i)[0] = v
        return
      end
    end
    return slow(...)
  end
end

lib.readi8 = reader("readi8", "int8_t", 1)
lib.readu8 = reader("readu8", "uint8_t", 1)
lib.readi16 = reader("readi16", "int16_t", 2)
lib.readu16 = reader("readu16", "uint16_t", 2)
lib.readi32 = reader("readi32", "int32_t", 4)
lib.readu32 = reader("readu32", "uint32_t", 4)
lib.readf32 = float_reader("readf32", "float", 4)
lib.readf64 = float_reader("readf64", "double", 8)
lib.writei8 = int_writer("writei8", "uint8_t", 1)
lib.writeu8 = int_writer("writeu8", "uint8_t", 1)
lib.writei16 = int_writer("writei16", "uint16_t", 2)
lib.writeu16 = int_writer("writeu16", "uint16_t", 2)
lib.writei32 = int_writer("writei32", "uint32_t", 4)
lib.writeu32 = int_writer("writeu32", "uint32_t", 4)
lib.writef32 = float_writer("writef32", "float", 4)
lib.writef64 = float_writer("writef64", "double", 8)

local clen = C.len
function lib.len(...)
  local b = ...
  if getmt(b) == BUFMT and rawtype(b) == "userdata" then
    local n = cast(SIZE, b)[0]
    return n
  end
  return clen(...)
end

P.buffer = lib
