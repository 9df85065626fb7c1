-- Luau's math library: LuaJIT's functions and Luau's additions.
local P = ...
local raw, M, lib = P.raw, P.raw.math, {}
local checknumber, argerr = P.checknumber, P.argerr
local floor, ceil = M.floor, M.ceil

for _, name in raw.ipairs({ "abs", "acos", "asin", "atan2", "atan", "ceil", "cosh", "cos", "deg", "exp", "floor",
                             "fmod", "frexp", "ldexp", "log10", "log", "modf", "pow", "rad", "sinh", "sin", "sqrt", "tanh", "tan" }) do
  lib[name] = M[name]
end
-- Luau keeps the first value unless a later one is strictly smaller (larger),
-- so a NaN in first place stays and a NaN later is passed over.
local select, rawtype = raw.select, raw.type
local function fold(name, better, ...)
  local m = checknumber(name, 1, ...)
  for i = 2, select("#", ...) do
    local x = checknumber(name, i, ...)
    if better(x, m) then m = x end
  end
  return m
end
local function less(a, b) return a < b end
local function greater(a, b) return a > b end
function lib.min(...)
  local a, b = ...
  if rawtype(a) == "number" and rawtype(b) == "number" and select("#", ...) == 2 then
    if b < a then return b end
    return a
  end
  return fold("min", less, ...)
end
function lib.max(...)
  local a, b = ...
  if rawtype(a) == "number" and rawtype(b) == "number" and select("#", ...) == 2 then
    if b > a then return b end
    return a
  end
  return fold("max", greater, ...)
end
lib.pi = M.pi
lib.huge = M.huge
lib.tau = 2 * M.pi
lib.sqrt2 = M.sqrt(2)
lib.e = M.exp(1)
lib.phi = (1 + M.sqrt(5)) / 2
lib.nan = 0 / 0
local HUGE = M.huge
function lib.isnan(...)
  local x = checknumber("isnan", 1, ...)
  return x ~= x
end
function lib.isinf(...)
  local x = checknumber("isinf", 1, ...)
  return x == HUGE or x == -HUGE
end
function lib.isfinite(...)
  local x = checknumber("isfinite", 1, ...)
  return x == x and x ~= HUGE and x ~= -HUGE
end

function lib.clamp(...)
  local x = checknumber("clamp", 1, ...)
  local lo = checknumber("clamp", 2, ...)
  local hi = checknumber("clamp", 3, ...)
  if not (lo <= hi) then argerr(3, "clamp", "max must be greater than or equal to min") end
  if x < lo then return lo end
  if x > hi then return hi end
  return x
end

function lib.sign(...)
  local x = checknumber("sign", 1, ...)
  if x > 0 then return 1 elseif x < 0 then return -1 end
  return 0
end

local function round(x)
  -- halves round away from zero, as C's round does (and -0.4 gives -0)
  if x < 0 then return -round(-x) end
  local f = floor(x)
  if x - f >= 0.5 then f = f + 1 end
  return f
end
function lib.round(...)
  return round(checknumber("round", 1, ...))
end

function lib.map(...)
  local x = checknumber("map", 1, ...)
  local inmin, inmax = checknumber("map", 2, ...), checknumber("map", 3, ...)
  local outmin, outmax = checknumber("map", 4, ...), checknumber("map", 5, ...)
  return outmin + (x - inmin) * (outmax - outmin) / (inmax - inmin)
end

function lib.lerp(...)
  local a, b, t = checknumber("lerp", 1, ...), checknumber("lerp", 2, ...), checknumber("lerp", 3, ...)
  if t == 1 then return b end
  return a + (b - a) * t
end

lib.noise = P.C.noise
lib.random = P.C.random
lib.randomseed = P.C.randomseed

P.lib.math = lib
