-- string library behaviour and number text
local words = ("alpha,beta,,gamma"):split(",")
print(#words, words[2], words[3] == "")
print(string.format("%5.2f|%-4d|%s|%q", math.pi, 7, 1 / 3, "a\"b"))
print(("%s and %s"):format(1e15, 1e16))
print(tostring(2 ^ 63), tostring(-1e-5), 100 / 3)
print(string.rep("ab", 3, "-"), ("Hello"):sub(-3), ("x"):byte())
print(table.concat({1.5, 2, 0.1 + 0.7}, ";"))
local n: number = 0
for _, w in words do
  if w == "" then continue end
  n += #w
end
print(n)
print(utf8.len("naïve"), utf8.char(0x48, 0x49))
