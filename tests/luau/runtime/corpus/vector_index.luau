-- vector components by upper-case name, in a loop, and keys a vector does not have
local v = vector.create(1, 2.5, -3)
print(v.X, v.Y, v.Z, v.x, v.y, v.z)
local s = 0
for i = 1, 300 do
  local w = vector.create(i, i * 2, i * 3)
  s += w.X + w.Y - w.Z
end
print(s)
for _, k in { "W", "xx", "", 1, 2.5, -0.1, 1e20, true } do
  print(pcall(function() return v[k] end))
end
print(pcall(function() return v.magnitude end))
for _, k in { "X", "w", 2.5, false } do
  print(pcall(function() v[k] = 1 end))
end
print(pcall(function() return v[nil] end))
print(pcall(function() return v[vector.one] end))
