-- __eq is asked for two references to one table or userdata; rawequal is not.
local calls = 0
local never = { __eq = function() calls = calls + 1 return false end }
local t = setmetatable({}, never)
print("one table", t == t, t ~= t, rawequal(t, t), calls)
local nothing = setmetatable({}, { __eq = function() calls = calls + 1 end })
print("no result", nothing == nothing, nothing ~= nothing, calls)
local always = setmetatable({}, { __eq = function() calls = calls + 1 return 1 end })
print("truthy result", always == always, always ~= always, calls)
local holder = { t }
print("through fields", holder[1] == t, t ~= holder[1], holder[1] == holder[1], calls)
local function same(a, b) return a == b, a ~= b end
print("as arguments", same(t, t))
print("plain table", holder == holder, holder ~= holder)
local other = setmetatable({}, never)
print("two tables", t == other, t ~= other, calls)
print("against nil", t == nil, t ~= nil, nil == t, calls)
print("against a number", t == 1, 1 ~= t, calls)
local u = newproxy(true)
getmetatable(u).__eq = function() calls = calls + 1 return false end
print("userdata", u == u, u ~= u, rawequal(u, u), calls)
local count = 0
for _, v in ipairs({ t, t, holder }) do
  if v == t then count = count + 1 end
end
print("in a loop", count)
print("condition", (t == t) and "same" or "differs", if t ~= t then "ne" else "eq")
print("vectors", vector.create(1, 2, 3) == vector.create(1, 2, 3))
print("strings", "a" .. "b" == "ab", ("x"):rep(2) ~= "xx")
