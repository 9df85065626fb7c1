-- bit32 operands: whole numbers of every size, fractions, signs, NaN and infinities
local values = { 0, 1, -1, 2^31, 2^31 - 1, -2^31, 2^32, 2^32 + 5, -2^32 - 5, 2^51 - 1, -(2^51 - 1), 2^51, -2^51, 2^52 + 3,
  2^53, -2^53, 2^63, -2^63, 2^64, 1e300, 0.5, -0.5, 1.5, -1.5, 2^40 + 0.5, -(2^40 + 0.5), 0/0, math.huge, -math.huge }
local out = {}
for _, v in values do
  table.insert(out, string.format("%s:%d,%d,%d,%d", tostring(v), bit32.band(v, 0xFFFFFFFF), bit32.bor(v, 1), bit32.bxor(v, 0x5555), bit32.bnot(v)))
end
print(table.concat(out, "\n"))
local acc = 0
for i = 1, 2000 do
  local v = values[i % #values + 1]
  acc = (acc + bit32.band(v, i) + bit32.bxor(v, i, 3) + bit32.rrotate(v, i % 40) + bit32.lshift(v, i % 33)) % 1e9
end
print(acc)
