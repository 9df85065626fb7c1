-- The buffer library's reads, writes and len on the block's bytes through the
-- FFI, so a compiled loop reads and writes memory directly instead of calling
-- into C for every access. The block (built in C) holds the size as a 64-bit
-- integer, then the bytes. Anything the fast path does not take (an error, a
-- string argument, a huge value) goes to the C function by a tail call, which
-- raises exactly as before.
local P = ...
local raw, ffi, C = P.raw, P.ffi, P.buffer
local rawtype, getmt, floor, ceil = raw.type, raw.getmetatable, raw.math.floor, raw.math.ceil
local max, min, abs = raw.math.max, raw.math.min, raw.math.abs
local cast = ffi.cast
local BUFMT = P.buffer_meta
local SIZE = ffi.typeof("const int32_t*")
local BYTES = ffi.typeof("uint8_t*")
local WORD = ffi.typeof("const uint32_t*")
local band = raw.bit.band
local NAN = 0 / 0

local lib = {}
for k, v in raw.pairs(C) do lib[k] = v end

-- The block's size when b is a buffer and o a non-negative number, else nil.
-- A negative offset goes to the C side (-0.5 still cuts to 0 there).
local function size_of(b, o)
  if rawtype(o) == "number" and o >= 0 and getmt(b) == BUFMT and rawtype(b) == "userdata" then
    local n = cast(SIZE, b)[0]
    return n
  end
  return nil
end
-- A value cut toward zero without a branch on its sign: a compiled loop whose
-- values change sign (audio samples) would leave its trace at every change.
-- min and max compile to single instructions; exact below 2^52.
local function whole(v)
  return floor(max(v, 0)) + ceil(min(v, 0))
end

local function reader(name, ctype, width)
  local PTR = ffi.typeof(ctype .. "*")
  local slow = C[name]
  return function(...)
    local b, o = ...
    local n = size_of(b, o)
    if n then
      if o <= n - width then
        local i = max(o, 0)
        -- a number, not an integer, to the compiler: sums of what is read
        -- then stay in floating point instead of an integer add checked for
        -- overflow and converted back
        local v = cast(PTR, cast(BYTES, b) + 8 + i)[0] * 1.0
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
      if o <= n - width then
        local i = max(o, 0)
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
-- unsigned conversion). Inside the 32-bit range the store does that itself:
-- LuaJIT converts a number to a C integer by truncation, compiled or not.
-- The compiler may rewrite the conversion of a sum as the sum of converted
-- terms, exact for whole terms only; the (no-op) max keeps it converting the
-- value itself. Below 2^52 `%` gives the low bits exactly; C does the rest.
local function int_writer(name, ctype, width)
  local PTR = ffi.typeof(ctype .. "*")
  local SIGNED = ffi.typeof("int" .. 8 * width .. "_t*")
  local slow = C[name]
  local m = 2 ^ (8 * width)
  local inv = 1 / m
  return function(...)
    local b, o, v = ...
    local n = size_of(b, o)
    if n and rawtype(v) == "number" then
      if o <= n - width then
        local i = max(o, 0)
        if abs(v) < 2147483648 then  -- one compare for both signs
          cast(SIGNED, cast(BYTES, b) + 8 + i)[0] = max(v, -2147483647)
          return
        elseif v > -4503599627370496 and v < 4503599627370496 then
          local t = whole(v)
          cast(PTR, cast(BYTES, b) + 8 + i)[0] = t - floor(t * inv) * m
          return
        end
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
      if o <= n - width then
        local i = max(o, 0)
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
