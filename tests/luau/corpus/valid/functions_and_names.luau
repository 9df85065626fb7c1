-- functions, methods, varargs, scopes and the names LuaJIT would reject
local function count(...)
  return select("#", ...)
end
print(count(), count(nil, nil), count(1, 2, 3))

local function multi() return 1, 2, 3 end
local x, y, z, w = multi()
print(x, y, z, w)
print((multi()))
local t = { multi(), multi() }
print(#t)

local obj = { n = 0 }
function obj.add(self, k) self.n += k; return self end
function obj:twice(k) return self:add(k):add(k) end
obj:twice(2)
print(obj.n)

local deep = { a = { b = {} } }
function deep.a.b.f() return "deep" end
function deep.a.b:m() return self == deep.a.b end
print(deep.a.b.f(), deep.a.b:m())

-- recursion through a local function
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(15))

-- `goto` is a plain identifier in Luau
local goto = "jump"
local r = { goto = 1 }
r.goto += 1
function r.goto2() return goto end
local m = {}
function m:goto(n) return n * 2 end
print(goto, r.goto, r["goto"], r.goto2(), m:goto(21))
local function uses_goto(goto) return goto .. "!" end
print(uses_goto("g"))

-- names that look like the translator's own stay the user's
local __lt_box, __lt_o, __lt_ugoto = "user-box", "user-o", "user-ugoto"
local q = { v = 1 }
q.v += 1
local maybe = if q.v > 1 then nil else false
print(__lt_box, __lt_o, __lt_ugoto, maybe, q.v)

-- shadowing and block scopes
local v = "outer"
do
  local v = "inner"
  print(v)
end
print(v)

-- string and table call syntax
local function echo(a) return a end
print(echo"str", echo{ 1 }[1], #echo[[long]])

-- a statement that starts with a parenthesis after one that ends in a name
local called = false
local fn = function() called = true end;
(fn)()
print(called)

-- attributes are accepted and change nothing
@native
local function fast(a) return a + 1 end
@checked function checked_global(a) return a end
print(fast(1), checked_global("c"))
