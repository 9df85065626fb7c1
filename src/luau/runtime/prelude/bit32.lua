-- Luau's bit32 on LuaJIT's bit operations; results are unsigned 32-bit.
--
-- Every function takes `...` (an explicit nil argument is an error, a missing
-- one is not) but its common arities run without a loop over the arguments:
-- a loop in a vararg function cannot be compiled on its own, and once LuaJIT
-- gives up on it every compiled caller's loop is given up too.
local P = ...
local raw, B, lib = P.raw, P.raw.bit, {}
local select, error, type, tonumber = raw.select, raw.error, raw.type, raw.tonumber
local band, bor, bxor, bnot, lsh, rsh, arsh, rol, ror, tobit, bswap =
  B.band, B.bor, B.bxor, B.bnot, B.lshift, B.rshift, B.arshift, B.rol, B.ror, B.tobit, B.bswap
local argerr = P.argerr
local floor, ceil, fmod, abs = raw.math.floor, raw.math.ceil, raw.math.fmod, raw.math.abs

-- Results are written `% 4294967296` in place: a branch on the sign would
-- split a compiled loop on every call whose result has the top bit set.
local function u(x) return x % 4294967296 end

-- Luau converts an operand as C converts a double to a 64-bit integer
-- (towards zero; out of range and NaN give 0) and keeps the low 32 bits.
local function wide(n)
  if not (n > -9223372036854775808 and n < 9223372036854775808) then return 0 end
  if n >= 0 then n = floor(n) else n = ceil(n) end
  if n >= 2251799813685248 or n <= -2251799813685248 then n = fmod(n, 4294967296) end
  n = tobit(n)
  return n
end
-- The 32 bits of a number operand. For whole numbers within 2^51 that is
-- tobit's answer; the test is the same for any such operand, so a compiled
-- loop never branches on the operand's value.
local function bits(n)
  if floor(n) == n and abs(n) < 2251799813685248 then n = tobit(n) else n = wide(n) end
  return n
end
-- Shift and field arguments are C ints (towards zero).
local function int(n)
  if n >= 0 then n = floor(n) else n = ceil(n) end
  return n
end

-- Argument n as int32 bits / as a whole count; `level` counts the frames from
-- the error up to the script that called the library function.
local function number(fname, n, level, ...)
  local v = (select(n, ...))
  if type(v) == "number" then return v end
  if type(v) == "string" then
    local x = tonumber(v)
    if x then return x end
  end
  P.typeerr(n, fname, "number", v, select("#", ...) < n, level + 1)
end
local function arg(fname, n, ...)
  local r = bits(number(fname, n, 4, ...))
  return r
end
local function count(fname, n, level, ...)
  local r = int(number(fname, n, level + 1, ...))
  return r
end

-- op over every argument; reached through a tail call, so an error still
-- names the script's line.
local function fold(fname, op, r, ...)
  for i = 1, select("#", ...) do r = op(r, arg(fname, i, ...)) end
  return u(r)
end

local function anyset(...)
  local r = -1
  for i = 1, select("#", ...) do r = band(r, arg("btest", i, ...)) end
  return r ~= 0
end

function lib.band(...)
  local n, a, b, c = select("#", ...), ...
  if type(a) == "number" and type(b) == "number" then
    if n == 2 then local r = band(bits(a), bits(b)) return r % 4294967296 end
    if n == 3 and type(c) == "number" then
      local r = band(bits(a), bits(b), bits(c)) return r % 4294967296
    end
  end
  return fold("band", band, -1, ...)
end
function lib.bor(...)
  local n, a, b, c = select("#", ...), ...
  if type(a) == "number" and type(b) == "number" then
    if n == 2 then local r = bor(bits(a), bits(b)) return r % 4294967296 end
    if n == 3 and type(c) == "number" then
      local r = bor(bits(a), bits(b), bits(c)) return r % 4294967296
    end
  end
  return fold("bor", bor, 0, ...)
end
function lib.bxor(...)
  local n, a, b, c = select("#", ...), ...
  if type(a) == "number" and type(b) == "number" then
    if n == 2 then local r = bxor(bits(a), bits(b)) return r % 4294967296 end
    if n == 3 and type(c) == "number" then
      local r = bxor(bits(a), bits(b), bits(c)) return r % 4294967296
    end
  end
  return fold("bxor", bxor, 0, ...)
end
function lib.btest(...)
  local n, a, b = select("#", ...), ...
  if n == 2 and type(a) == "number" and type(b) == "number" then return band(bits(a), bits(b)) ~= 0 end
  return anyset(...)
end
function lib.bnot(...)
  local a = ...
  if type(a) == "number" then
    local r = bnot(bits(a)) return r % 4294967296
  end
  local r = bnot(arg("bnot", 1, ...))
  return r % 4294967296
end

-- x: int32 bits, d: a whole count
local function shift(x, d)
  if d <= -32 or d >= 32 then return 0 end
  if d >= 0 then x = lsh(x, d) else x = rsh(x, -d) end
  return x % 4294967296
end
-- The two operands of a shift or rotate, checked when they are not plain numbers.
local function pair(fname, ...)
  local x, d = ...
  if type(x) == "number" and type(d) == "number" then
    x, d = bits(x), int(d)
    return x, d
  end
  return bits(number(fname, 1, 4, ...)), count(fname, 2, 4, ...)
end
function lib.lshift(...)
  local x, d = pair("lshift", ...)
  local r = shift(x, d)
  return r
end
function lib.rshift(...)
  local x, d = pair("rshift", ...)
  local r = shift(x, -d)
  return r
end
function lib.arshift(...)
  local x, d = pair("arshift", ...)
  if d < 0 then local r = shift(x, -d) return r end
  if d >= 32 then return x < 0 and 4294967295 or 0 end
  local r = arsh(x, d)
  return r % 4294967296
end
function lib.lrotate(...)
  local x, d = pair("lrotate", ...)
  local r = rol(x, d % 32)
  return r % 4294967296
end
function lib.rrotate(...)
  local x, d = pair("rrotate", ...)
  local r = ror(x, d % 32)
  return r % 4294967296
end

local function field(fname, fi, ...)
  local f = count(fname, fi, 4, ...)
  local w = select(fi + 1, ...)
  w = w == nil and 1 or count(fname, fi + 1, 4, ...)
  if f < 0 then argerr(fi, fname, "field cannot be negative", 4) end
  if w <= 0 then argerr(fi + 1, fname, "width must be positive", 4) end
  if f + w > 32 then error("trying to access non-existent bits", 3) end
  return f, w
end
-- the low w bits (w in 1..32)
local function low(x, w)
  if w ~= 32 then x = band(x, lsh(1, w) - 1) end
  return x
end
function lib.extract(...)
  local n = arg("extract", 1, ...)
  local f, w = field("extract", 2, ...)
  local r = low(rsh(n, f), w)
  return r % 4294967296
end
function lib.replace(...)
  local n = arg("replace", 1, ...)
  local v = arg("replace", 2, ...)
  local f, w = field("replace", 3, ...)
  local m = lsh(low(-1, w), f)
  local r = bor(band(n, bnot(m)), band(lsh(v, f), m))
  return r % 4294967296
end
function lib.countlz(...)
  local n = arg("countlz", 1, ...)
  if n == 0 then return 32 end
  local c = 0
  if band(n, -65536) == 0 then c = c + 16 n = lsh(n, 16) end
  if band(n, -16777216) == 0 then c = c + 8 n = lsh(n, 8) end
  if band(n, -268435456) == 0 then c = c + 4 n = lsh(n, 4) end
  if band(n, -1073741824) == 0 then c = c + 2 n = lsh(n, 2) end
  if band(n, -2147483648) == 0 then c = c + 1 end
  return c
end
function lib.countrz(...)
  local n = arg("countrz", 1, ...)
  if n == 0 then return 32 end
  local c = 0
  if band(n, 65535) == 0 then c = c + 16 n = rsh(n, 16) end
  if band(n, 255) == 0 then c = c + 8 n = rsh(n, 8) end
  if band(n, 15) == 0 then c = c + 4 n = rsh(n, 4) end
  if band(n, 3) == 0 then c = c + 2 n = rsh(n, 2) end
  if band(n, 1) == 0 then c = c + 1 end
  return c
end
function lib.byteswap(...)
  local r = bswap(arg("byteswap", 1, ...))
  return r % 4294967296
end

P.lib.bit32 = lib
