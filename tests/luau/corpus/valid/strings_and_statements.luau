-- string literals and assorted statements
print("tab\tq\"uote\\ \65\066\x43 \u{48}\u{E9}")
print('single \'quoted\'')
print("line\
break")
print("skip \z
      spaces")
print([[long
string]])
print([==[with ]] inside]==])
print(#"\0\1\255", ("\0"):byte(), ("\255"):byte())
local s = [[
first newline dropped]]
print(s)
-- unknown escapes keep the character
print("\q\w")

-- multiple assignment evaluates all right-hand sides first
local a, b = 1, 2
a, b = b, a
print(a, b)
local t = {}
local i = 1
i, t[i] = i + 1, "set"
print(i, t[1], t[2])

-- semicolons and empty statements
local c = 1; local d = 2;
print(c + d);

-- nested functions and upvalues shared between closures
local function make()
  local n = 0
  local function inc() n += 1 end
  local function get() return n end
  return inc, get
end
local inc, get = make()
inc(); inc()
print(get())

-- numeric for with a step and a negative step
local parts = {}
for k = 10, 1, -3 do table.insert(parts, k) end
print(table.concat(parts, " "))

-- comments
--[[ block
comment ]] print("after block comment")
--[==[ another ]==]
print("end") -- trailing
