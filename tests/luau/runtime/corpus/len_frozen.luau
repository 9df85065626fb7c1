-- __len must return a number; a frozen table's own __newindex answers for
-- keys it does not hold, and a key it holds is refused.
local function len(t) return pcall(function() return #t end) end
print("nothing", len(setmetatable({}, { __len = function() end })))
print("nil", len(setmetatable({ 1, 2 }, { __len = function() return nil end })))
print("string", len(setmetatable({}, { __len = function() return "3" end })))
print("table", len(setmetatable({}, { __len = function() return {} end })))
print("number", len(setmetatable({}, { __len = function() return 3, 4 end })))
print("fraction", len(setmetatable({}, { __len = function() return 2.5 end })))
print("in an expression", pcall(function() local t = setmetatable({}, { __len = function() return true end }) return #t + 1 end))
local log = {}
local t = setmetatable({ a = 1, b = nil, [1] = 10 }, { __newindex = function(self, k, v) log[#log + 1] = tostring(k) .. "=" .. tostring(v) end })
t[3] = nil
table.freeze(t)
print("field", pcall(function() t.c = 1 end))
print("string key", pcall(function() t["d"] = 2 end))
print("slot never filled", pcall(function() t[2] = 3 end))
print("slot set to nil", pcall(function() t[3] = 4 end))
print("field set to nil", pcall(function() t.b = 5 end))
print("present field", pcall(function() t.a = 5 end))
print("present slot", pcall(function() t[1] = 6 end))
print("present by key", pcall(function() local k = "a" t[k] = 7 end))
print("rawset", pcall(rawset, t, "z", 1))
print("called", table.concat(log, " "))
print("unchanged", t.a, t[1], t.c, t[2], rawget(t, "c"))
local seen = {}
local target = {}
local u = table.freeze(setmetatable({ x = 1 }, { __newindex = target }))
print("table handler", pcall(function() u.y = 2 end), target.y, u.y)
print("table handler present", pcall(function() u.x = 2 end), u.x)
local w = table.freeze(setmetatable({}, { __newindex = function(self, k, v) rawset(self, k, v) end }))
print("handler writes the table", pcall(function() w.k = 1 end))
local plain = table.freeze({ a = 1 })
print("no handler", pcall(function() plain.b = 1 end))
print("no handler present", pcall(function() plain.a = 2 end))
