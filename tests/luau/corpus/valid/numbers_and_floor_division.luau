-- number literals and floor division
print(0b1011, 0B11, 1_000_000, 0xFF, 0x_10, 1e3, .5, 3., 0x7fffffff)
print(7 // 2, -7 // 2, 7 // -2, 7.5 // 2, 6 // 3)
print(2 ^ 3 // 3, 10 - 7 // 2)  -- // binds like * and /
print(1 // 0 == math.huge, -1 // 0 == -math.huge)
local x = 17
x //= 5
print(x)
-- strings are converted like other arithmetic
print("9" // 2)
-- __idiv metamethod
local V = {}
V.__index = V
V.__idiv = function(a, b) return "idiv(" .. tostring(a.v) .. "," .. tostring(b) .. ")" end
local obj = setmetatable({ v = 9 }, V)
print(obj // 4)
local ok, err = pcall(function() return {} // 1 end)
print(ok, (string.gsub(err, "^.-:%d+: ", "")))
