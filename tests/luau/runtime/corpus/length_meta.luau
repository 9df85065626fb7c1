-- # through __len, also behind __metatable, on frozen tables and others
local locked = setmetatable({1, 2}, { __len = function() return 42 end, __metatable = false })
print(#locked, getmetatable(locked))
local plain = setmetatable({1, 2, 3}, { __index = function() return 0 end })
print(#plain)
print(#table.freeze({1, 2, 3, 4}))
print(#table.freeze(setmetatable({1}, { __len = function() return 7 end })))
print(pcall(function() return #setmetatable({}, { __len = function() return "x" end }) end))
for _, v in { 5, true, vector.create(1, 2, 3), buffer.create(2), function() end } do
  print(pcall(function() return #v end))
end
print(#"abc", #{})

-- setmetatable: a fresh table, a protected one, a frozen one, bad arguments
local mt = { __index = { k = "inherited" } }
local t = setmetatable({}, mt)
print(t.k, getmetatable(t) == mt, rawequal(setmetatable(t, nil), t), getmetatable(t))
local p = setmetatable({}, { __metatable = "no" })
print(pcall(setmetatable, p, {}))
print(pcall(setmetatable, table.freeze({}), {}))
print(pcall(setmetatable, {}, 5))
print(pcall(setmetatable, 5, {}))
print(pcall(setmetatable, {}))

-- pairs and ipairs of plain, frozen and metatabled tables
local function walk(f, t)
  local out = {}
  for k, v in f(t) do table.insert(out, tostring(k) .. ":" .. tostring(v)) end
  return table.concat(out, ",")
end
print(walk(ipairs, {1, 2, nil, 4}), walk(ipairs, table.freeze({"a", "b"})))
print(walk(ipairs, setmetatable({1, 2}, { __index = function(_, i) if i < 5 then return i * 10 end end })))
print(walk(pairs, {10, 20}), walk(pairs, table.freeze({30})), walk(pairs, setmetatable({40}, {})))
print(pcall(pairs, nil))
print(pcall(ipairs, "s"))
