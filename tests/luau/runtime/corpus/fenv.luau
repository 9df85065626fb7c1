-- Environments by level and by function; level 0 is the thread's globals.
local getfenv, setfenv, print, pcall, type = getfenv, setfenv, print, pcall, type
print(getfenv(0) == getfenv(1), getfenv(0) == _G, getfenv() == getfenv(1))
print(type(getfenv(0).print), getfenv(print) == getfenv(0))
getfenv(0).shared_value = 5
print(shared_value, rawget(getfenv(1), "shared_value"))
local function f() return getfenv(1) end
local e = {}
print(setfenv(f, e) == f)
print(f() == e, getfenv(f) == e)
local function g() return getfenv(2) end
print(g() == getfenv(1))
local function h() setfenv(2, { marker = 1 }) end
local function k() h(); return getfenv(1).marker end
print(k())
local function lvl() return getfenv(3) end
local function mid() return lvl() end
print(mid() == getfenv(0))
print(pcall(getfenv, -1))
print(pcall(getfenv, 1e10))
print(pcall(getfenv, 50))
print(pcall(getfenv, "x"))
print(getfenv(-0.5) == getfenv(0))
print(pcall(setfenv))
print(pcall(setfenv, 1))
print(pcall(setfenv, 1, 1))
print(pcall(setfenv, nil, {}))
print(pcall(setfenv, {}, {}))
print(pcall(setfenv, print, {}))
print(pcall(setfenv, 50, {}))
print(pcall(setfenv, -1, {}))
print(type(setfenv(1, getfenv(1))))
-- a chunk that replaces a function's environment: the function reads through it
local function abs1() return math.abs(-1) end
print(abs1())
getfenv(abs1).math = { abs = function() return "mock" end }
print(abs1())
local function upper() return string.upper("a") end
print(upper())
getfenv(1).string = { upper = function() return "mock2" end }
print(upper())
local proxy = setmetatable({}, { __index = getfenv(0) })
local function kind() return type(print) end
setfenv(kind, proxy)
print(kind())
