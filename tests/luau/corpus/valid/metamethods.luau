-- operators on tables with metamethods behave as in Luau
local Vec = {}
Vec.__index = Vec
Vec.__len = function(v) return v.n end
Vec.__add = function(a, b) return setmetatable({ n = a.n + b.n }, Vec) end
Vec.__eq = function(a, b) return a.n == b.n end
Vec.__lt = function(a, b) return a.n < b.n end
Vec.__concat = function(a, b) return "vec" .. tostring(type(a) == "table" and a.n or a) .. tostring(type(b) == "table" and b.n or b) end
Vec.__call = function(self, k) return self.n * k end
Vec.__unm = function(a) return setmetatable({ n = -a.n }, Vec) end
local a = setmetatable({ n = 3 }, Vec)
local b = setmetatable({ n = 4 }, Vec)
print(#a, #(a + b), a == b, a < b, a .. "!", a(10), (-a).n)
-- # of plain tables and strings
print(#{ 1, 2, 3 }, #"four", #`{a.n}{b.n}`)
local t = { 1, 2 }
t[#t + 1] = 3
print(#t)
-- compound assignment goes through the metamethods too
local c = a
c += b
print(c.n, a.n)
