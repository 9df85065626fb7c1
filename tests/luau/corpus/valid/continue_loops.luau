-- continue in every loop kind, nested loops, and with locals after it
for i = 1, 6 do
  if i % 2 == 0 then
    continue
  end
  local sq = i * i
  print("for", i, sq)
end

local i = 0
while i < 5 do
  i += 1
  if i == 2 or i == 4 then continue end
  print("while", i)
end

local k = 0
repeat
  k += 1
  local doubled = k * 2
  if doubled == 4 then
    continue
  end
  local after = doubled + 1
  print("repeat", k, after)
until doubled >= 8

for _, v in ipairs({ "a", "b", "c" }) do
  for j = 1, 3 do
    if j == 2 then continue end
    if v == "b" then break end
    print("nested", v, j)
  end
end

-- continue as the last statement, and a loop whose body ends in break/return
local function first_odd(list)
  for _, x in ipairs(list) do
    if x % 2 == 0 then continue end
    return x
  end
  return nil
end
print(first_odd({ 2, 4, 7, 9 }))

local w = 0
while true do
  w += 1
  if w < 3 then continue end
  break
end
print("w", w)

-- closures made in a loop with continue capture that iteration's variable
local fns = {}
for n = 1, 4 do
  if n == 3 then continue end
  table.insert(fns, function() return n end)
end
local parts = {}
for _, f in ipairs(fns) do table.insert(parts, tostring(f())) end
print(table.concat(parts, " "))

-- `continue` is only a keyword as a statement
local continue = 5
print(continue + 1)
