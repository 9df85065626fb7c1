-- Luau's wording for operations on values that cannot take them ("attempt to
-- index nil with 'x'", "attempt to perform arithmetic (add) on nil and
-- number", ...). LuaJIT consults the metatable of nil, booleans, numbers,
-- functions and threads before raising its own message, so these metatables
-- raise Luau's instead. Scripts never see them (getmetatable answers nil).
local P = ...
local raw = P.raw
local error, rawtype, rawget = raw.error, raw.type, raw.rawget
local setmt, getmt = raw.debug.setmetatable, raw.debug.getmetatable
local typeof = P.typeof

local function keytext(k)
  if rawtype(k) == "string" then return "'" .. k .. "'" end
  return typeof(k)
end
local function index(v, k) error("attempt to index " .. typeof(v) .. " with " .. keytext(k), 2) end

local vmt = P.vector_mt
-- LuaJIT asks the first operand's metatable, then the second's, exactly as
-- Luau does; but since numbers, strings, nil, ... carry the metatables below,
-- `3 + u` stops at the number's handler. It hands over to the other operand's
-- own metamethod (a userdata's or a table's), which is what Luau would call.
-- Only the slow path lands here: arithmetic on two numbers never does.
local ours = {}
local function handover(v, event)
  local t = rawtype(v)
  if t ~= "userdata" and t ~= "table" then return nil end
  local mt = getmt(v)
  local h = mt and rawget(mt, event)
  if h ~= nil and not ours[h] then return h end
  return nil
end
local function arith(op)
  local event = "__" .. op
  local function f(a, b)
    -- a number's metatable is asked first in `2 * v`: the vector decides
    if rawtype(b) == "cdata" then return vmt[event](a, b) end
    local h = handover(a, event) or handover(b, event)
    if h then return h(a, b) end
    local ta, tb = typeof(a), typeof(b)
    if ta == tb then error("attempt to perform arithmetic (" .. op .. ") on " .. ta, 2) end
    error("attempt to perform arithmetic (" .. op .. ") on " .. ta .. " and " .. tb, 2)
  end
  ours[f] = true
  return f
end
local function concat(a, b)
  local h = handover(a, "__concat") or handover(b, "__concat")
  if h then return h(a, b) end
  error("attempt to concatenate " .. typeof(a) .. " with " .. typeof(b), 2)
end
ours[concat] = true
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
