-- Luau's utf8 library (the Lua 5.3 functions).
local P = ...
local raw, lib = P.raw, {}
local error, select, floor = raw.error, raw.select, raw.math.floor
local byte, char, sub = raw.string.byte, raw.string.char, raw.string.sub
local concat = raw.table.concat
local checkint, optint, checkstring, argerr = P.checkint, P.optint, P.checkstring, P.argerr
local MAX = 0x10FFFF

local function encode(c)
  if c < 0x80 then return char(c) end
  if c < 0x800 then return char(0xC0 + floor(c / 64), 0x80 + c % 64) end
  if c < 0x10000 then return char(0xE0 + floor(c / 4096), 0x80 + floor(c / 64) % 64, 0x80 + c % 64) end
  return char(0xF0 + floor(c / 262144), 0x80 + floor(c / 4096) % 64, 0x80 + floor(c / 64) % 64, 0x80 + c % 64)
end

-- the code point at byte i and the index after it, or nil when not valid UTF-8
local limits = { [1] = 0x80, [2] = 0x800, [3] = 0x10000 }
local function decode(s, i)
  local c = byte(s, i)
  if not c then return nil end
  if c < 0x80 then return c, i + 1 end
  local n, res
  if c >= 0xF0 and c < 0xF8 then n, res = 3, c - 0xF0
  elseif c >= 0xE0 then n, res = 2, c - 0xE0
  elseif c >= 0xC0 then n, res = 1, c - 0xC0
  else return nil end
  if c >= 0xF8 then return nil end
  for k = 1, n do
    local cc = byte(s, i + k)
    if not cc or cc < 0x80 or cc >= 0xC0 then return nil end
    res = res * 64 + (cc - 0x80)
  end
  if res > MAX or res < limits[n] or (res >= 0xD800 and res <= 0xDFFF) then return nil end
  return res, i + n + 1
end

local function posrelat(pos, len)
  if pos >= 0 then return pos end
  if -pos > len then return 0 end
  return len + pos + 1
end

function lib.char(...)
  local out = {}
  for i = 1, select("#", ...) do
    local c = checkint("char", i, ...)
    if c < 0 or c > MAX then argerr(i, "char", "value out of range") end
    out[i] = encode(c)
  end
  return concat(out)
end

lib.charpattern = "[\0-\x7F\xC2-\xF4][\x80-\xBF]*"

function lib.codepoint(...)
  local s = checkstring("codepoint", 1, ...)
  local i = posrelat(optint("codepoint", 2, 1, ...), #s)
  local j = posrelat(optint("codepoint", 3, i, ...), #s)
  if i < 1 then argerr(2, "codepoint", "out of range") end
  if j > #s then argerr(3, "codepoint", "out of range") end
  local out, n = {}, 0
  local p = i
  while p <= j do
    local c, nxt = decode(s, p)
    if not c then error("invalid UTF-8 code", 2) end
    n = n + 1
    out[n] = c
    p = nxt
  end
  return raw.unpack(out, 1, n)
end

function lib.len(...)
  local s = checkstring("len", 1, ...)
  local i = posrelat(optint("len", 2, 1, ...), #s)
  local j = posrelat(optint("len", 3, -1, ...), #s)
  if i < 1 or i > #s + 1 then argerr(2, "len", "initial position out of string") end
  if j > #s then argerr(3, "len", "final position out of string") end
  local n = 0
  while i <= j do
    local c, nxt = decode(s, i)
    if not c then return nil, i end
    i = nxt
    n = n + 1
  end
  return n
end

local function iscont(s, i)
  local c = byte(s, i)
  return c and c >= 0x80 and c < 0xC0
end

function lib.offset(...)
  local s = checkstring("offset", 1, ...)
  local n = checkint("offset", 2, ...)
  local default = n >= 0 and 1 or #s + 1
  local i = posrelat(optint("offset", 3, default, ...), #s)
  if i < 1 or i > #s + 1 then argerr(3, "offset", "position out of range") end
  if n == 0 then
    while i > 1 and iscont(s, i) do i = i - 1 end
    return i
  end
  if iscont(s, i) then error("initial position is a continuation byte", 2) end
  if n < 0 then
    while n < 0 and i > 1 do
      repeat i = i - 1 until i <= 1 or not iscont(s, i)
      n = n + 1
    end
  else
    n = n - 1
    while n > 0 and i <= #s do
      repeat i = i + 1 until not iscont(s, i)
      n = n - 1
    end
  end
  if n == 0 then return i end
  return nil
end

-- The iterator reads its control value as Luau does: an integer (a
-- convertible string too; anything else as 0), the string as its argument #1.
local rawtype, tonumber, toint = raw.type, raw.tonumber, P.toint
local function codes_step(...)
  local str, i = ...
  local t = rawtype(str)
  if t == "number" then
    str = P.tostring(str)
  elseif t ~= "string" then
    if select("#", ...) == 0 then error("missing argument #1 (string expected)", 2) end
    error("invalid argument #1 (string expected, got " .. P.typeof(str) .. ")", 2)
  end
  if rawtype(i) ~= "number" then i = rawtype(i) == "string" and tonumber(i) or 0 end
  local len, n = #str, toint(i) - 1  -- n: the byte before the next code, from 0
  if n < 0 then
    n = 0
  elseif n < len then
    n = n + 1
    while iscont(str, n + 1) do n = n + 1 end
  end
  if n >= len then return end
  local c, nxt = decode(str, n + 1)
  if not c or iscont(str, nxt) then error("invalid UTF-8 code", 2) end
  return n + 1, c
end

function lib.codes(...)
  local s = checkstring("codes", 1, ...)
  return codes_step, s, 0
end

P.lib.utf8 = lib
