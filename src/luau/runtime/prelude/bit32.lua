-- Luau's bit32 on LuaJIT's bit operations; results are unsigned 32-bit.
local P = ...
local raw, B, lib = P.raw, P.raw.bit, {}
local select, error = raw.select, raw.error
local band, bor, bxor, bnot, lsh, rsh, arsh, rol, ror, tobit, bswap =
  B.band, B.bor, B.bxor, B.bnot, B.lshift, B.rshift, B.arshift, B.rol, B.ror, B.tobit, B.bswap
local checknumber, argerr = P.checknumber, P.argerr
local floor = raw.math.floor

local function u(x) return x % 4294967296 end
local function arg(fname, n, ...) return tobit(checknumber(fname, n, ...)) end

function lib.band(...)
  local r = -1
  for i = 1, select("#", ...) do r = band(r, arg("band", i, ...)) end
  return u(r)
end
function lib.bor(...)
  local r = 0
  for i = 1, select("#", ...) do r = bor(r, arg("bor", i, ...)) end
  return u(r)
end
function lib.bxor(...)
  local r = 0
  for i = 1, select("#", ...) do r = bxor(r, arg("bxor", i, ...)) end
  return u(r)
end
function lib.btest(...) return lib.band(...) ~= 0 end
function lib.bnot(...) return u(bnot(arg("bnot", 1, ...))) end

local function shift(x, d)
  if d <= -32 or d >= 32 then return 0 end
  if d >= 0 then return u(lsh(x, d)) end
  return u(rsh(x, -d))
end
function lib.lshift(...) return shift(arg("lshift", 1, ...), floor(checknumber("lshift", 2, ...))) end
function lib.rshift(...) return shift(arg("rshift", 1, ...), -floor(checknumber("rshift", 2, ...))) end
function lib.arshift(...)
  local x, d = arg("arshift", 1, ...), floor(checknumber("arshift", 2, ...))
  if d < 0 then return shift(x, -d) end
  if d >= 32 then return x < 0 and 4294967295 or 0 end
  return u(arsh(x, d))
end
function lib.lrotate(...) return u(rol(arg("lrotate", 1, ...), floor(checknumber("lrotate", 2, ...)) % 32)) end
function lib.rrotate(...) return u(ror(arg("rrotate", 1, ...), floor(checknumber("rrotate", 2, ...)) % 32)) end

local function field(fname, fi, ...)
  local f = floor(checknumber(fname, fi, ...))
  local w = select(fi + 1, ...)
  w = w == nil and 1 or floor(checknumber(fname, fi + 1, ...))
  if f < 0 then argerr(fi, fname, "field cannot be negative", 4) end
  if w <= 0 then argerr(fi + 1, fname, "width must be positive", 4) end
  if f + w > 32 then error("trying to access non-existent bits", 3) end
  return f, w
end
function lib.extract(...)
  local n = u(arg("extract", 1, ...))
  local f, w = field("extract", 2, ...)
  return floor(n / 2 ^ f) % 2 ^ w
end
function lib.replace(...)
  local n = u(arg("replace", 1, ...))
  local v = u(arg("replace", 2, ...))
  local f, w = field("replace", 3, ...)
  local m = 2 ^ w
  local low = n % 2 ^ f
  local high = floor(n / 2 ^ (f + w)) * 2 ^ (f + w)
  return high + (v % m) * 2 ^ f + low
end
function lib.countlz(...)
  local n = u(arg("countlz", 1, ...))
  if n == 0 then return 32 end
  local c = 0
  while n < 2147483648 do n = n * 2 c = c + 1 end
  return c
end
function lib.countrz(...)
  local n = u(arg("countrz", 1, ...))
  if n == 0 then return 32 end
  local c = 0
  while n % 2 == 0 do n = n / 2 c = c + 1 end
  return c
end
function lib.byteswap(...) return u(bswap(arg("byteswap", 1, ...))) end

P.lib.bit32 = lib
