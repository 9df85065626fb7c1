-- table.sort with comparators that store nil under keys of the table, and
-- table.find comparing with == (so __eq decides).
local function sorts(label, a, f) print(label, pcall(table.sort, a, f)) end
local a
a = { 5, 3, 1, 4, 2 }
sorts("absent field", a, function(x, y) a.zz = nil return x < y end)
a = { 5, 3, 1, 4, 2 }
sorts("absent index", a, function(x, y) a[20] = nil return x < y end)
a = { 5, 3, 1, 4, 2 }
sorts("last element", a, function(x, y) a[#a] = nil return (x or 0) < (y or 0) end)
a = { 5, 3, 1, 4, 2 }
sorts("set and cleared", a, function(x, y) a.q = 1 a.q = nil return x < y end)
a = { 5, 3, 1, 4, 2 }
sorts("fresh key", a, function(x, y) a[{}] = nil return x < y end)
a = { 5, 3, 1, 4, 2, k = 1 }
sorts("present field cleared", a, function(x, y) a.k = nil return x < y end)
a = { 5, 3, 1, 4, 2, 7, 8, 9, 10, 11 }
sorts("middle cleared", a, function(x, y) a[3] = nil return (x or 0) < (y or 0) end)
a = { 5, 3, 1, 4, 2 }
sorts("reads", a, function(x, y) local _ = a.nothing return x < y end)
print("sorted", table.concat(a, ","), getmetatable(a))
local m = setmetatable({ 3, 1, 2 }, { __index = function() return 0 end })
sorts("own metatable", m, function(x, y) m.extra = nil return x < y end)
print("metatable kept", rawget(getmetatable(m), "__newindex"), m.missing)
local seen = {}
local h = setmetatable({ 3, 1, 2 }, { __newindex = function(t, k, v) seen[#seen + 1] = k end })
sorts("own __newindex", h, function(x, y) h.extra = 1 return x < y end)
print("handler saw", #seen > 0, table.concat(h, ","))
local g = { 3, 1, 2 }
sorts("metatable inside", g, function(x, y) return getmetatable(g) == nil and x < y end)
print("sorted", table.concat(g, ","))
local e = { 3, 1, 2 }
sorts("error inside", e, function(x, y) error("stop", 0) end)
print("after error", getmetatable(e), pcall(function() e.new = 1 end), e.new)
local yes = { __eq = function() return true end }
local no_calls = 0
local no = { __eq = function() no_calls = no_calls + 1 return false end }
local o, o2 = setmetatable({}, yes), setmetatable({}, yes)
print("eq true", table.find({ o2, o }, o))
local p = setmetatable({}, no)
print("eq false", table.find({ p }, p), no_calls)
print("eq other", table.find({ setmetatable({}, no), p }, p), no_calls)
print("values", table.find({ 1, 2, 3 }, 2), table.find({ "a", "b" }, "b"), table.find({ 1, 2 }, 3))
print("vectors", table.find({ 1, vector.create(1, 2, 3) }, vector.create(1, 2, 3)), table.find({ vector.create(1, 2, 3) }, 1))
print("init", table.find({ o, o2, o }, o, 2))
