-- string.format reads its items in order: each item takes its argument first
-- ("missing argument"), then its flags, width, precision and conversion; %s
-- and %q take strings and numbers only, %* any value as tostring writes it
local v = vector.create(1, 2, 3)
local cases = {
  { "%d" }, { "%s" }, { "%q" }, { "%*" }, { "%s %s", 1 }, { "%d %s", 1 }, { "%" }, { "%d%", 1 },
  { "%------d" }, { "%------d", 1 }, { "%-----d|", 1 }, { "%d %------d" }, { "%d %------d", 1 },
  { "%123d" }, { "%123d", 1 }, { "%99d|", 1 }, { "%5.", 1 }, { "%y" }, { "%y", 1 }, { "%5.3y", 1 },
  { "%5*" }, { "%5*", 1 }, { "%d %s", "x" }, { "%s %d %d", "a", "x" }, { "%d", "10" },
  { "%s", v }, { "%q", v }, { "%d", v }, { "%*", v }, { "%s", nil, n = 2 }, { "%*", nil, n = 2 }, { "%q", nil, n = 2 },
  { "%s", true }, { "%s", {} }, { "%s", setmetatable({}, { __tostring = function() return "T" end }) },
  { "%*", setmetatable({}, { __tostring = function() return "T" end }) }, { "%s", buffer.create(1) },
  { "%s|%5s|%-5s|%.2s", 1 / 3, 12, "ab", "xyz" }, { "%q", 1 / 3 }, { "%s %s", "a", nil, n = 3 },
}
for _, c in { "a", "A", "F", "n", "p", "l", "h", "b", "c", "i", "u", "o", "e", "E", "g", "G", "x", "X" } do
  table.insert(cases, { "%" .. c, 65 })
end
for _, c in cases do
  print(c[1], pcall(string.format, table.unpack(c, 1, c.n or #c)))
end
-- the same format string again: a remembered one still counts its items
local f = "%d|%5.1f"
for i = 1, 3 do print(f:format(i, i / 3)) end
print(pcall(string.format, f, 1))
print(pcall(function() return f:format() end))
print(pcall(function() return ("%s"):format(v) end))
print(pcall(function() return ("%d %s"):format(7) end))
-- a remembered format string given a wrong argument by a method call, and
-- numeric strings where numbers are read
print(pcall(function() return f:format(3, "y") end))
print(pcall(function() return f:format({}, 1) end))
print(f:format("4", "0.5"), f:format(5, 6))
print(("%x"):format(255), pcall(function() return ("%x"):format(true) end))
