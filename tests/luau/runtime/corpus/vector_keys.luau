-- Equal vectors are one table key: indexing, rawget/rawset, next and pairs agree.
local t = {}
t[vector.create(1, 2, 3)] = "a"
print(t[vector.create(1, 2, 3)])
print(rawget(t, vector.create(1, 2, 3)))
rawset(t, vector.create(1, 2, 3), "b")
print(t[vector.create(1, 2, 3)])
local n = 0 for k, v in pairs(t) do n += 1 print(typeof(k), k, v) end
print(n)
print(next(t))
print(next(t, vector.create(1, 2, 3)))
t[vector.create(1, 2, 3)] = nil
print(next(t))
t[vector.create(0, 0, 0)] = 1
print(t[vector.create(-0, 0, 0)])
print(pcall(function() t[vector.create(0/0, 0, 0)] = nil end))
print(pcall(function() t[vector.create(0/0, 0, 0)] = 1 end))
print(t[vector.create(0/0, 0, 0)])
local v = vector.create(4, 5, 6)
local u = {[v] = true}
print(u[vector.create(4, 5, 6)], u[v], u[vector.create(4, 5, 7)])
print(table.find({vector.create(1,1,1)}, vector.create(1,1,1)))
local s = {}
for i = 1, 10 do s[vector.create(i % 3, 0, 0)] = (s[vector.create(i % 3, 0, 0)] or 0) + 1 end
local c = 0 for k, v in pairs(s) do c += 1 end
print(c, s[vector.create(0,0,0)], s[vector.create(1,0,0)], s[vector.create(2,0,0)])
local k1 = vector.create(1, 2, 3)
local keyed = {[k1] = 1}
for k in pairs(keyed) do print(rawequal(k, k1), k == k1) end
print(#{[vector.create(1,2,3)] = 1})
local tt = setmetatable({}, {__index = function(_, k) return "idx:" .. tostring(k) end})
print(tt[vector.create(1,2,3)])
tt[vector.create(1,2,3)] = 5 print(tt[vector.create(1,2,3)])
local counts = {}
for i = 1, 300 do
  local v = vector.create(i % 4, 1, 0)
  counts[v] = (counts[v] or 0) + 1
end
local total, n = 0, 0
for k, c in pairs(counts) do total += c n += 1 end
print(n, total, counts[vector.create(0, 1, 0)], counts[vector.create(3, 1, 0)])
local neg = { [vector.create(-0, 0, 0)] = "zero" }
print(neg[vector.create(0, 0, 0)], neg[vector.create(0, -0, 0)])
local mixed = { [1] = "one", ["1"] = "string one", [vector.create(1, 0, 0)] = "vector one" }
print(mixed[1], mixed["1"], mixed[vector.create(1, 0, 0)], mixed[vector.create(1, 0, 0.5)])
