-- buffer reads and writes inside loops long enough to be compiled: values of
-- both signs and fractions cut toward zero, values past the 32-bit range
-- keeping their low bits, sums and products of what was read, and offsets
-- that are fractions or out of range
local n = 300
local a, b, out = buffer.create(n * 4), buffer.create(n * 4), buffer.create(n * 4)
for i = 0, n * 2 - 1 do
  buffer.writei16(a, i * 2, (i * 7919) % 65536 - 32768)
  buffer.writei16(b, i * 2, 32767 - (i * 104729) % 65536)
end
local sum = 0
for i = 0, n - 1 do
  local l1, r1 = buffer.readi16(a, i * 4), buffer.readi16(a, i * 4 + 2)
  local l2, r2 = buffer.readi16(b, i * 4), buffer.readi16(b, i * 4 + 2)
  local l = l1 + l2 - l1 * l2 / 32768
  local r = r1 + r2 - r1 * r2 / 32768
  buffer.writei16(out, i * 4, l)
  buffer.writei16(out, i * 4 + 2, r)
  sum += l1 + l2 + r1 + r2 + buffer.readi16(out, i * 4) * 3 + buffer.readi16(out, i * 4 + 2)
end
print(sum)
local values = { 0.5, -0.5, -1.75, 2147483647.5, -2147483647.5, 2147483648, -2147483648, 2147483649.25,
  -2147483649.25, 3e9, -3e9, 4294967296 + 5, -4294967296 - 5, 2 ^ 40 + 3, -(2 ^ 40) - 3, 1e300, -1e300,
  math.huge, -math.huge, 0 / 0, 65535.9, -65535.9, 32768, -32769 }
for _, v in values do
  local s = {}
  for i = 1, 100 do
    buffer.writei16(out, 0, v)
    buffer.writeu16(out, 2, v)
    buffer.writei32(out, 4, v)
    buffer.writeu32(out, 8, v)
    buffer.writei8(out, 12, v)
    buffer.writeu8(out, 13, v)
  end
  for _, f in { buffer.readi16, buffer.readu16 } do table.insert(s, f(out, 0)) table.insert(s, f(out, 2)) end
  table.insert(s, buffer.readi32(out, 4))
  table.insert(s, buffer.readu32(out, 8))
  table.insert(s, buffer.readi8(out, 12))
  table.insert(s, buffer.readu8(out, 13))
  print(v, table.concat(s, " "))
end
local t = 0
for i = 1, 200 do
  local o = (i % 7) - 1.5
  local ok, v = pcall(buffer.readi16, a, o)
  t += ok and v or 1
  ok = pcall(buffer.writei16, out, n * 4 - 2 + (i % 3) * 0.75, i)
  t += ok and buffer.readi16(out, n * 4 - 2) or 2
end
print(t)
