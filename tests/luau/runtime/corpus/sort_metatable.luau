-- a comparator that gives the table being sorted a metatable (or takes it
-- away and gives another): the table keeps what the comparator left
local mt = { __index = { tag = "mine" } }
local t = {3, 1, 2}
table.sort(t, function(a, b)
  if getmetatable(t) == nil then setmetatable(t, mt) end
  return a < b
end)
print(t[1], t[2], t[3], getmetatable(t) == mt, t.tag)

local u = {5, 4, 6}
local other = {}
table.sort(u, function(a, b)
  setmetatable(u, nil)
  setmetatable(u, other)
  return a < b
end)
print(u[1], u[2], u[3], getmetatable(u) == other)

local w = {2, 1}
table.sort(w, function(a, b) return a < b end)
print(getmetatable(w))
-- many fresh objects with one metatable
local Point = {}
Point.__index = Point
local sum = 0
for i = 1, 5000 do
  local p = setmetatable({x = i}, Point)
  sum += p.x
end
print(sum, getmetatable(setmetatable({}, Point)) == Point)
