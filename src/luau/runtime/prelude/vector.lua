-- The native vector: an immutable FFI struct of three floats behind a
-- metatype, so the JIT keeps vector arithmetic in registers (no allocation per
-- operation in compiled loops). The leading tag lets C tell a vector apart.
local P = ...
local raw, ffi = P.raw, P.ffi
local type, error, tostring, select = raw.type, raw.error, raw.tostring, raw.select
local sqrt, floor, ceil, abs, atan2 = raw.math.sqrt, raw.math.floor, raw.math.ceil, raw.math.abs, raw.math.atan2
local istype = ffi.istype

ffi.cdef [[
typedef struct { const uint32_t tavric_tag_; const float x, y, z; } tavric_vector;
]]
local TAG = P.VECTOR_TAG
local VT = ffi.typeof("tavric_vector")
local new
local function vec(x, y, z) local r = new(TAG, x, y, z) return r end
-- Luau rounds a number operand to float before the float operation. A store
-- through a float cell compiles to one conversion (tonumber of a float cdata
-- made the JIT give up on the caller's loop).
local cell = ffi.new("float[1]")
local function f32(n) cell[0] = n return cell[0] end

local function isvec(v) return istype(VT, v) end
P.isvector = isvec
P.vector = vec

local function typename(v)
  return P.typeof(v)
end

local function arith(op, a, b)
  local ta, tb = typename(a), typename(b)
  if ta == tb then error("attempt to perform arithmetic (" .. op .. ") on " .. ta, 3) end
  error("attempt to perform arithmetic (" .. op .. ") on " .. ta .. " and " .. tb, 3)
end

local mt = {}
function mt.__add(a, b)
  if istype(VT, a) and istype(VT, b) then local r = new(TAG, a.x + b.x, a.y + b.y, a.z + b.z) return r end
  arith("add", a, b)
end
function mt.__sub(a, b)
  if istype(VT, a) and istype(VT, b) then local r = new(TAG, a.x - b.x, a.y - b.y, a.z - b.z) return r end
  arith("sub", a, b)
end
function mt.__mul(a, b)
  if istype(VT, a) then
    if istype(VT, b) then local r = new(TAG, a.x * b.x, a.y * b.y, a.z * b.z) return r end
    if type(b) == "number" then b = f32(b) local r = new(TAG, a.x * b, a.y * b, a.z * b) return r end
  elseif type(a) == "number" and istype(VT, b) then
    a = f32(a)
    local r = new(TAG, a * b.x, a * b.y, a * b.z) return r
  end
  arith("mul", a, b)
end
function mt.__div(a, b)
  if istype(VT, a) then
    if istype(VT, b) then local r = new(TAG, a.x / b.x, a.y / b.y, a.z / b.z) return r end
    if type(b) == "number" then b = f32(b) local r = new(TAG, a.x / b, a.y / b, a.z / b) return r end
  elseif type(a) == "number" and istype(VT, b) then
    a = f32(a)
    local r = new(TAG, a / b.x, a / b.y, a / b.z) return r
  end
  arith("div", a, b)
end
function mt.__mod(a, b) arith("mod", a, b) end
function mt.__pow(a, b) arith("pow", a, b) end
function mt.__unm(a) local r = new(TAG, -a.x, -a.y, -a.z) return r end
function mt.__eq(a, b)
  return istype(VT, a) and istype(VT, b) and a.x == b.x and a.y == b.y and a.z == b.z
end
function mt.__lt(a, b) error("attempt to compare " .. typename(a) .. " < " .. typename(b), 2) end
function mt.__le(a, b) error("attempt to compare " .. typename(a) .. " <= " .. typename(b), 2) end
function mt.__len() error("attempt to get length of a vector value", 2) end
function mt.__concat(a, b) error("attempt to concatenate " .. typename(a) .. " with " .. typename(b), 2) end
function mt.__call() error("attempt to call a vector value", 2) end
-- compares rather than a table look-up: a compiled access with a constant
-- key folds them away
function mt.__index(v, k)
  if k == "X" then return v.x elseif k == "Y" then return v.y elseif k == "Z" then return v.z end
  -- a read takes its key as a string (a number reads as one)
  local t = type(k)
  if t == "number" then k, t = P.tostring(k), "string" end
  if t ~= "string" then error("invalid argument #2 (string expected, got " .. typename(k) .. ")", 2) end
  error("attempt to index vector with '" .. k .. "'", 2)
end
function mt.__newindex(v, k)
  error("attempt to index vector with " .. (type(k) == "string" and ("'" .. k .. "'") or typename(k)), 2)
end
new = ffi.metatype(VT, mt)
P.vector_mt = mt
-- C fills a zeroed vector itself: much cheaper than converting four arguments
P.vector_blank = function() local r = new() return r end

-- Vectors are values, also as table keys: a key that is a vector stands for
-- the first vector of its value seen (held weakly; a table that holds it as
-- a key keeps it). Components are read as stored, with -0 as 0.
local canon = raw.setmetatable({}, { __mode = "v" })
local kcell, ffistring = ffi.new("float[3]"), ffi.string
local function canonical(v)
  kcell[0], kcell[1], kcell[2] = v.x + 0, v.y + 0, v.z + 0
  local key = ffistring(kcell, 12)
  local c = canon[key]
  if c == nil then
    canon[key] = v
    return v
  end
  return c
end
local function read_key(k)
  if not istype(VT, k) then return k end
  local x, y, z = k.x, k.y, k.z
  if x ~= x or y ~= y or z ~= z then return k end  -- nothing is stored under NaN
  return canonical(k)
end
local function write_key(k, level)
  if not istype(VT, k) then return k end
  local x, y, z = k.x, k.y, k.z
  if x ~= x or y ~= y or z ~= z then error("table index contains NaN", level) end
  return canonical(k)
end
-- For keys of any type: one type check, which a trace compiles away.
function P.vkey(k)
  if type(k) ~= "cdata" then return k end
  local c = read_key(k)
  return c
end
function P.vkeyw(k)
  if type(k) ~= "cdata" then return k end
  local c = write_key(k, 3)
  return c
end

-- Floor division for vectors and numbers alike (the front end's `//`).
function P.idiv(a, b)
  if type(a) == "number" and type(b) == "number" then return floor(a / b) end
  local q = mt.__div(a, b)
  local r = new(TAG, floor(q.x), floor(q.y), floor(q.z)) return r
end

-- the library
local argerr, checknumber, optnumber = P.argerr, P.checknumber, P.optnumber
local function checkvec(v, n, fname)
  if istype(VT, v) then return v end
  P.typeerr(n, fname, "vector", v, select("#", v) == 0)
end
local function check(fname, n, ...)
  local v = (select(n, ...))
  if istype(VT, v) then return v end
  P.typeerr(n, fname, "vector", v, select("#", ...) < n)
end

local function dot(a, b) return f32(f32(f32(a.x * b.x) + f32(a.y * b.y)) + f32(a.z * b.z)) end
local function cross(a, b)
  local r = new(TAG, f32(a.y * b.z) - f32(a.z * b.y), f32(a.z * b.x) - f32(a.x * b.z), f32(a.x * b.y) - f32(a.y * b.x)) return r
end

local lib = {}
function lib.create(...)
  local x = checknumber("create", 1, ...)
  local y = checknumber("create", 2, ...)
  local z = optnumber("create", 3, 0, ...)
  local r = new(TAG, x, y, z) return r
end
function lib.magnitude(...)
  local v = check("magnitude", 1, ...)
  return f32(sqrt(dot(v, v)))
end
function lib.normalize(...)
  local v = check("normalize", 1, ...)
  local inv = f32(1 / f32(sqrt(dot(v, v))))
  local r = new(TAG, v.x * inv, v.y * inv, v.z * inv) return r
end
function lib.cross(...)
  return cross(check("cross", 1, ...), check("cross", 2, ...))
end
function lib.dot(...)
  return dot(check("dot", 1, ...), check("dot", 2, ...))
end
function lib.angle(...)
  local a, b = check("angle", 1, ...), check("angle", 2, ...)
  local axis = select(3, ...)
  if axis ~= nil then axis = check("angle", 3, ...) end
  local c = cross(a, b)
  local angle = f32(atan2(f32(sqrt(dot(c, c))), dot(a, b)))
  if axis ~= nil and dot(c, axis) < 0 then angle = -angle end
  return angle
end
local function sign(n) if n > 0 then return 1 elseif n < 0 then return -1 end return 0 end
function lib.floor(...) local v = check("floor", 1, ...) local r = new(TAG, floor(v.x), floor(v.y), floor(v.z)) return r end
function lib.ceil(...) local v = check("ceil", 1, ...) local r = new(TAG, ceil(v.x), ceil(v.y), ceil(v.z)) return r end
function lib.abs(...) local v = check("abs", 1, ...) local r = new(TAG, abs(v.x), abs(v.y), abs(v.z)) return r end
function lib.sign(...) local v = check("sign", 1, ...) local r = new(TAG, sign(v.x), sign(v.y), sign(v.z)) return r end
local function clamp1(v, lo, hi) if v < lo then v = lo end if v > hi then v = hi end return v end
function lib.clamp(...)
  local v, lo, hi = check("clamp", 1, ...), check("clamp", 2, ...), check("clamp", 3, ...)
  if not (lo.x <= hi.x) then argerr(3, "clamp", "max.x must be greater than or equal to min.x") end
  if not (lo.y <= hi.y) then argerr(3, "clamp", "max.y must be greater than or equal to min.y") end
  if not (lo.z <= hi.z) then argerr(3, "clamp", "max.z must be greater than or equal to min.z") end
  local r = new(TAG, clamp1(v.x, lo.x, hi.x), clamp1(v.y, lo.y, hi.y), clamp1(v.z, lo.z, hi.z)) return r
end
local function fold(fname, pick, ...)
  local r = check(fname, 1, ...)
  local x, y, z = r.x, r.y, r.z
  for i = 2, select("#", ...) do
    local v = check(fname, i, ...)
    x, y, z = pick(x, v.x), pick(y, v.y), pick(z, v.z)
  end
  local r = new(TAG, x, y, z) return r
end
local function pmax(a, b) if b > a then return b end return a end
local function pmin(a, b) if b < a then return b end return a end
-- two vectors without the loop over the arguments (a loop in a vararg
-- function cannot be compiled on its own and drags its callers down with it)
function lib.max(...)
  local n, a, b = select("#", ...), ...
  if n == 2 and istype(VT, a) and istype(VT, b) then
    local r = new(TAG, pmax(a.x, b.x), pmax(a.y, b.y), pmax(a.z, b.z))
    return r
  end
  return fold("max", pmax, ...)
end
function lib.min(...)
  local n, a, b = select("#", ...), ...
  if n == 2 and istype(VT, a) and istype(VT, b) then
    local r = new(TAG, pmin(a.x, b.x), pmin(a.y, b.y), pmin(a.z, b.z))
    return r
  end
  return fold("min", pmin, ...)
end
function lib.lerp(...)
  local a, b = check("lerp", 1, ...), check("lerp", 2, ...)
  local t = f32(checknumber("lerp", 3, ...))
  if t == 1 then return b end
  local r = new(TAG, a.x + f32(f32(b.x - a.x) * t), a.y + f32(f32(b.y - a.y) * t), a.z + f32(f32(b.z - a.z) * t)) return r
end
lib.zero = new(TAG, 0, 0, 0)
lib.one = new(TAG, 1, 1, 1)
P.lib.vector = lib
P.checkvec = checkvec
