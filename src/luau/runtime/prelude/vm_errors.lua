-- Luau's wording for operations on values that cannot take them ("attempt to
-- index nil with 'x'", "attempt to perform arithmetic (add) on nil and
-- number", ...). LuaJIT consults the metatable of nil, booleans, numbers,
-- functions and threads before raising its own message, so these metatables
-- raise Luau's instead. Scripts never see them (getmetatable answers nil).
local P = ...
local raw = P.raw
local error, rawtype = raw.error, raw.type
local setmt, getmt = raw.debug.setmetatable, raw.debug.getmetatable
local typeof = P.typeof

local function keytext(k)
  if rawtype(k) == "string" then return "'" .. k .. "'" end
  return typeof(k)
end
local function index(v, k) error("attempt to index " .. typeof(v) .. " with " .. keytext(k), 2) end

local vmt = P.vector_mt
local function arith(op)
  local event = "__" .. op
  return function(a, b)
    -- a number's metatable is asked first in `2 * v`: the vector decides
    if rawtype(b) == "cdata" then return vmt[event](a, b) end
    local ta, tb = typeof(a), typeof(b)
    if ta == tb then error("attempt to perform arithmetic (" .. op .. ") on " .. ta, 2) end
    error("attempt to perform arithmetic (" .. op .. ") on " .. ta .. " and " .. tb, 2)
  end
end
local function concat(a, b) error("attempt to concatenate " .. typeof(a) .. " with " .. typeof(b), 2) end
local function len(v) error("attempt to get length of a " .. typeof(v) .. " value", 2) end

local function fill(mt, with_index)
  if with_index then
    mt.__index = index
    mt.__newindex = index
  end
  mt.__add, mt.__sub, mt.__mul, mt.__div = arith("add"), arith("sub"), arith("mul"), arith("div")
  mt.__mod, mt.__pow, mt.__unm = arith("mod"), arith("pow"), arith("unm")
  mt.__concat = concat
  mt.__len = len
  return mt
end

for _, sample in raw.ipairs({ false, 0, raw.print, raw.coroutine.create(raw.print) }) do
  setmt(sample, fill({}, true))
end
setmt(nil, fill({}, true))
-- strings keep their own __index (the string library); non-numeric text in
-- arithmetic gets Luau's message
local smt = getmt("")
for k, v in raw.pairs(fill({}, false)) do
  if k ~= "__concat" and k ~= "__len" then smt[k] = v end
end
