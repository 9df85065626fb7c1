-- A start beyond the end plus one finds nothing, even with an empty pattern;
-- table.find seeks any value, nil included (never found), and needs two arguments.
local function show(...) print(pcall(...)) end
for _, init in ipairs({3, 4, 4.9, 5, 5.0, 9, -1, -10, 0}) do
  print(init, ("abc"):find("", init), ("abc"):find("", init, true), ("abc"):match("()", init), ("abc"):find("c", init, true))
end
print(("a\0b"):find("", 10, true), ("a\0b"):find("\0", 10, true))
print(string.find("", "", 1), string.find("", "", 2))
show(function() return string.find("abc", {}, 10) end)
show(function() return string.find({}, "a", 10) end)
show(table.find, {1}, nil)
show(table.find, {nil, 1}, nil)
show(table.find, {1})
show(function() return table.find({1}) end)
show(table.find, {1, 2}, 2, nil)
