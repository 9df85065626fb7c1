-- generic for: Lua's iterators and Luau's generalised iteration
local list = { "a", "b", "c" }
for i, v in ipairs(list) do print("ipairs", i, v) end
for i, v in list do print("direct", i, v) end
local count = 0
for k, v in pairs({ x = 1, y = 2 }) do count += v end
print("pairs", count)
for k, v in next, { 5 } do print("next", k, v) end
for word in string.gmatch("one two", "%a+") do print("gmatch", word) end

-- __iter decides how a table iterates
local Range = {}
Range.__iter = function(r)
  local i = r.from - 1
  return function()
    i += 1
    if i <= r.to then return i, i * i end
    return nil
  end
end
local range = setmetatable({ from = 2, to = 4 }, Range)
for i, sq in range do print("iter", i, sq) end

-- a callable table is called like an iterator function
local calls = 0
local callable = setmetatable({}, { __call = function()
  calls += 1
  if calls <= 2 then return calls end
  return nil
end })
for n in callable do print("call", n) end

-- a plain iterator function returned by a call
local function upto(n)
  local i = 0
  return function()
    i += 1
    if i <= n then return i end
    return nil
  end
end
for i in upto(2) do print("closure", i) end

-- the array part iterates in order
local arr = {}
for i = 1, 5 do arr[i] = i * 10 end
local out = {}
for _, v in arr do table.insert(out, v) end
print(table.concat(out, ","))
