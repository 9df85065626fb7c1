-- Type names and argument errors in Luau's wording, for the library functions
-- written in Lua. Levels: the checker raises at the library function's caller.
local P = ...
local raw = P.raw
local error, select, rawtype, tonumber, rawget = raw.error, raw.select, raw.type, raw.tonumber, raw.rawget
local format = raw.string.format
local getmt = raw.debug.getmetatable
local BUFMT = P.buffer_meta

function P.typeof(v)
  local t = rawtype(v)
  if t == "cdata" then return "vector" end
  if t == "userdata" then
    local mt = getmt(v)
    if mt then
      if mt == BUFMT then return "buffer" end
      local n = rawget(mt, "__type")
      if rawtype(n) == "string" then return n end
    end
  end
  return t
end

function P.type(v)
  local t = rawtype(v)
  if t == "cdata" then return "vector" end
  if t == "userdata" and getmt(v) == BUFMT then return "buffer" end
  return t
end

-- level 3 = the caller of the library function that called the checker
function P.typeerr(n, fname, expected, value, missing, level)
  if missing then
    error(format("missing argument #%d to '%s' (%s expected)", n, fname, expected), level or 4)
  end
  error(format("invalid argument #%d to '%s' (%s expected, got %s)", n, fname, expected, P.typeof(value)),
        level or 4)
end

function P.argerr(n, fname, msg, level)
  error(format("invalid argument #%d to '%s' (%s)", n, fname, msg), level or 3)
end

local typeerr = P.typeerr
function P.checknumber(fname, n, ...)
  local v = (select(n, ...))
  if rawtype(v) == "number" then return v end
  if rawtype(v) == "string" then
    local x = tonumber(v)
    if x then return x end
  end
  typeerr(n, fname, "number", v, select("#", ...) < n)
end

function P.optnumber(fname, n, default, ...)
  local v = (select(n, ...))
  if v == nil then return default end
  return P.checknumber(fname, n, ...)
end

function P.checkinteger(fname, n, ...)
  local v = P.checknumber(fname, n, ...)
  if v >= 0 then return raw.math.floor(v) end
  return raw.math.ceil(v)
end

-- A number as Luau's library reads an integer argument: truncated toward
-- zero, and anything outside 32 bits (NaN, the infinities) as -2^31.
local INT_MIN = -2147483648
local function toint(v)
  if v ~= v or v >= 2147483648 or v < INT_MIN then return INT_MIN end
  if v >= 0 then return raw.math.floor(v) end
  return raw.math.ceil(v)
end
P.toint = toint
-- (level 5: the caller of the library function that called these)
local function intof(fname, n, v, missing)
  if rawtype(v) == "number" then return toint(v) end
  local x = rawtype(v) == "string" and tonumber(v)
  if x then return toint(x) end
  typeerr(n, fname, "number", v, missing, 5)
end
function P.checkint(fname, n, ...)
  local v = intof(fname, n, (select(n, ...)), select("#", ...) < n)
  return v
end
function P.optint(fname, n, default, ...)
  local v = (select(n, ...))
  if v == nil then return default end
  v = intof(fname, n, v, false)
  return v
end

function P.checktype(fname, n, expected, ...)
  local v = (select(n, ...))
  if rawtype(v) == expected then return v end
  typeerr(n, fname, expected, v, select("#", ...) < n)
end

function P.checkstring(fname, n, ...)
  local v = (select(n, ...))
  local t = rawtype(v)
  if t == "string" then return v end
  if t == "number" then return P.tostring(v) end
  typeerr(n, fname, "string", v, select("#", ...) < n)
end
