-- table.sort with orders that are no order, and table.move at extreme ranges.
local function T(label, f, ...)
  local r = table.pack(pcall(f, ...))
  if r[1] and type(r[2]) == "table" then r[2] = "table" end
  for k = 1, r.n do r[k] = tostring(r[k]) end
  print(label, table.concat(r, " "))
end
local function shuffled(n) local t = {} for i = 1, n do t[i] = (i * 37) % 101 end return t end
T("always true", table.sort, shuffled(100), function(a, b) return true end)
T("less or equal", table.sort, shuffled(100), function(a, b) return a <= b end)
local dups = {} for i = 1, 200 do dups[i] = i % 7 end
T("le with ties", table.sort, dups, function(a, b) return a <= b end)
local equal = {} for i = 1, 50 do equal[i] = 1 end
T("all equal", table.sort, equal, function(a, b) return a <= b end)
T("errors", table.sort, {3, 1, 2}, function(a, b) error("boom", 0) end)
local grows = {} for i = 1, 50 do grows[i] = i end
T("grows", table.sort, grows, function(a, b) grows[#grows + 1] = 1 return a < b end)
T("mixed", table.sort, {1, "x", 3})
T("mixed 2", table.sort, {"b", "a", 3})
T("not a function", table.sort, {3, 2, 1}, 5)
T("no table", table.sort)
T("frozen", table.sort, table.freeze({3, 2, 1}))
T("insert", table.insert)
T("remove", table.remove)
T("clear", table.clear)
print(pcall(function() table.sort({5, 4, 3, 2, 1, 6, 7, 8, 9, 10, 11}, function(a, b) return true end) end))
print(pcall(function() table.sort({5, 4, 3, 2, 1, 6, 7, 8, 9, 10, 11}, function(a, b) return a < nil end) end))
local sorted = shuffled(20) table.sort(sorted) print(table.concat(sorted, ","))
table.sort(sorted, function(a, b) return a > b end) print(table.concat(sorted, ","))

T("to huge", table.move, {1, 2, 3}, 1, math.huge, 1)
T("both huge", table.move, {1, 2, 3}, -2^53, 2^53, 1)
T("dest 2^53", table.move, {1, 2, 3}, 1, 3, 2^53)
T("dest -2^31", table.move, {1, 2, 3}, 1, 3, -2^31)
T("full int range", table.move, {1, 2, 3}, -2^31, 2^31 - 1, 1)
T("dest wraps", table.move, {1, 2, 3}, 1, 3, 2^31 - 1)
T("dest fits", table.move, {1, 2, 3}, 1, 3, 2^31 - 3)
T("from 0", table.move, {1, 2, 3}, 0, 2^31 - 1, 0)
T("last position", table.move, {1, 2, 3}, 2^31 - 1, 2^31 - 1, 1)
T("near min", table.move, {1, 2, 3}, -2^31 + 1, 1, 1)
T("empty dest wraps", table.move, {}, 1, 3, 2^31 - 2)
T("bad dest", table.move, {1, 2, 3}, 1, 3, 1, 5)
T("bad from", table.move, {1, 2, 3}, "a", 3, 1)
T("no dest position", table.move, {1, 2, 3}, 1, 3)
T("no table", table.move, nil, 1, 2, 3)
T("frozen dest", table.move, {1, 2}, 1, 2, 1, table.freeze({}))
T("frozen, nothing moved", table.move, {1, 2}, 2, 1, 1, table.freeze({}))
T("too many before frozen", table.move, table.freeze({}), -2^31, 2^31 - 1, 1)
T("array overflow", table.move, {1, 2, 3}, 1, 2^26 + 1, 1)
T("array overflow at 2", table.move, {1, 2, 3}, 2, 2^26, 2)
T("into new table", table.move, {1, 2, 3}, 1, 2^27, 1, {})
T("hash range", table.move, {1, 2}, 2^28, 2^28 + 2^27, 1, {})
T("past the array", table.move, {1, 2, 3}, 1, 2^28, 5)
T("negative dest", table.move, {1, 2, 3}, 1, 2^26, -5, {})
T("metatable dest overflow", table.move, {1, 2}, 1, 2^27, 1, setmetatable({}, { __newindex = function() end }))
print(pcall(function() table.move({}, 1, 3, 2^31 - 1) end))
local src = {1, 2, 3, nil, 5, [10] = 10, [2^40] = "far", x = "y"}
local dst = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}
table.move(src, -100, 2^26 - 200, 1, dst)
local keys = {}
for k, v in pairs(dst) do keys[#keys + 1] = tostring(k) .. "=" .. tostring(v) end
table.sort(keys) print(table.concat(keys, " "))
local far = table.move({1, 2, 3}, 1, 2^30, -2^30 - 5, {})
print(far[-2^30 - 5], far[-2^30 - 3], far[-2^30 - 2])
local same = {1, 2, 3, 4, 5}
table.move(same, 1, 4, 2) print(table.concat(same, ","))
table.move(same, 2, 5, 1) print(table.concat(same, ","))
print(table.concat(table.move({1, 2, 3}, 1, 3, 3), ","))
