-- if-then-else expressions: laziness, order, falsy branches, nesting
local log = {}
local function v(name, value)
  table.insert(log, name)
  return value
end

local a = if v("c1", true) then v("t1", 1) else v("e1", 2)
print(a, table.concat(log, ","))
log = {}
local b = if v("c1", false) then v("t1", 1) elseif v("c2", true) then v("t2", nil) else v("e", 3)
print(b, table.concat(log, ","))
log = {}

-- falsy values in the chosen branch survive
print(if true then false else true)
print(if true then nil else 1)
print(if false then 1 else nil)

-- as operands: precedence of the whole expression
local x = 5
print(1 + if x > 3 then 10 else 20)
print((if x > 3 then 10 else 20) + 1)
print(if x > 3 then "big" else "small", #(if x then "abc" else ""))

-- nested and in calls / tables
local function classify(n)
  return if n < 0 then "neg" elseif n == 0 then "zero" elseif n < 10 then "small" else "large"
end
print(classify(-1), classify(0), classify(5), classify(50))
local t = { if x == 5 then "five" else "other", key = if x then x * 2 else 0 }
print(t[1], t.key)

-- inside loop conditions: evaluated on every iteration
local count = 0
while (if count < 3 then true else false) do
  count += 1
end
print(count)

-- a multi-value call in a branch gives one value
local function pair() return "p", "q" end
print(if true then pair() else nil)
