-- Compound assignment: every operator, every target kind, target evaluated once.
local n = 10
n += 5; print(n)
n -= 3; print(n)
n *= 2; print(n)
n /= 4; print(n)
n //= 2; print(n)
n %= 2; print(n)
n = 3
n ^= 2; print(n)
local s = "a"
s ..= "b" .. "c"; print(s)
s ..= 1; print(s)

g = 1
g += 1
print(g)

local t = { a = 1, list = { 10, 20 } }
t.a += 41; print(t.a)
t.list[2] -= 5; print(t.list[2])

-- the object and the key are evaluated once, before the value
local calls = {}
local function obj() table.insert(calls, "obj"); return t end
local function key() table.insert(calls, "key"); return "a" end
local function val() table.insert(calls, "val"); return 8 end
obj()[key()] += val()
print(t.a, table.concat(calls, ","))
calls = {}
obj().a //= val()
print(t.a, table.concat(calls, ","))

-- the value is one value, parenthesised
local function two() return 1, 2 end
local m = 0
m += two()
print(m)
-- precedence: the whole right side is the operand
local p = 2
p *= 1 + 2
print(p)
p ..= 3 .. 4
print(p)

-- upvalue targets
local counter = 0
local function bump() counter += 1 end
bump(); bump()
print(counter)
