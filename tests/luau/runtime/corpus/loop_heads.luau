-- for k, v in t: array part then hash part, __iter, __call, functions, errors
local function keys(t)
  local out = {}
  for k, v in t do table.insert(out, tostring(k) .. "=" .. tostring(v)) end
  return table.concat(out, " ")
end
print(keys({10, 20, 30}))
print(keys({}))
local holes = {1, 2, nil, 4}
print(keys(holes))
local mixed = {"a", "b"}
mixed.x = 1
print(#keys(mixed))

-- __iter wins over the table's contents, even behind __metatable
local it = setmetatable({1, 2, 3}, {
  __iter = function(t)
    local i = 0
    return function()
      i += 1
      if i <= 2 then return i, i * 100 end
      return nil
    end
  end,
  __metatable = "locked",
})
print(keys(it))
print(getmetatable(it))

-- __iter returning next gives the raw contents
local raw = setmetatable({5, 6}, { __iter = function(t) return next, t end })
print(keys(raw))

-- a metatable without __iter: the contents, __index not asked
local idx = setmetatable({7}, { __index = function() return "never" end })
print(keys(idx))

-- __call without __iter: called as the iterator
local n = 0
local callable = setmetatable({}, { __call = function(self, s, c)
  n += 1
  if n <= 3 then return n end
  return nil
end })
local got = ""
for v in callable do got ..= v .. " " end
print(got)

-- functions as iterators with state and control
local function range(limit, i)
  if i < limit then return i + 1 end
  return nil
end
got = ""
for i in range, 3, 0 do got ..= i .. " " end
print(got)

-- frozen tables iterate their contents
local frozen = table.freeze({1, 2, 3})
print(keys(frozen))
local frozen_iter = table.freeze(setmetatable({}, { __iter = function() return next, {9} end }))
print(keys(frozen_iter))

-- values that cannot be iterated
for _, v in { 1, "s", true, vector.create(1, 2, 3), buffer.create(1), coroutine.create(function() end) } do
  print(pcall(function() for k in v do end end))
end
print(pcall(function() for k in nil do end end))

-- the loop's own next stays the global next in the body
local seen = 0
for k, v in {1, 2} do
  local nk = next({k})
  seen += nk
end
print(seen)

-- removing entries while iterating
local t = {a = 1, b = 2, c = 3}
local count = 0
for k in t do t[k] = nil count += 1 end
print(count, next(t))

-- nested loops and break
local total = 0
for _, row in {{1, 2}, {3, 4}} do
  for _, x in row do
    if x == 4 then break end
    total += x
  end
end
print(total)

-- next, t with a non-table
print(pcall(function() for k in next, 5 do end end))

-- the global next read in the head itself, on the head's line, or a local next
for k, v in {next} do print(k, v == next) end
for k, v in {1} do print(k, next({v})) end
do
  local next = function() return "mine" end
  for k in {1} do
    print(k, next())
  end
  for next in {7} do print(next) end
end
