-- the native vector
local p = vector.create(1, 2, 3)
local velocity = vector.create(0.5, 0, -1)
for _ = 1, 4 do p += velocity * 2 end
print(p, typeof(p), vector.magnitude(vector.create(2, 3, 6)))
print(vector.normalize(vector.create(0, 3, 4)), vector.dot(p, vector.one))
print(vector.cross(vector.create(0, 1, 0), vector.create(0, 0, 1)))
print(p == vector.create(5, 2, -5), p.X, `at {p}`)
print(pcall(function() return p + 1 end))
