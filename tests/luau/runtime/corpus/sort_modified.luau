-- table.sort with comparators that write into the table being sorted.
a = { "\n", "\0first", "alo", "\0end", "\0" }
print("new global keys", pcall(table.sort, a, function(x, y)
  loadstring(string.format("a[%q] = ''", x))()
  collectgarbage()
  return x < y
end))
local e = { 3, 1, 2 }
print("new field", pcall(table.sort, e, function(x, y) e.extra = true return x < y end))
local d = { 5, 3, 1, 4, 2 }
print("appends", pcall(table.sort, d, function(x, y) d[#d + 1] = 0 return x < y end))
local b = { 5, 3, 1, 4, 2 }
print("same slot", pcall(table.sort, b, function(x, y) b[1] = b[1] return x < y end), table.concat(b, ","))
local c = { 5, 3, 1, 4, 2, k = 1 }
print("existing field", pcall(table.sort, c, function(x, y) c.k = c.k + 1 return x < y end), table.concat(c, ","))
local r = { 4, 2, 3, 1 }
print("reads only", pcall(table.sort, r, function(x, y) return r[1] ~= nil and x > y end), table.concat(r, ","))
local one = { 1 }
print("one element", pcall(table.sort, one, function(x, y) one.k = 1 return x < y end))
