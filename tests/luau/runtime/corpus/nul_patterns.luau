-- Patterns holding NUL bytes: as plain characters, in sets and ranges, after %,
-- and in the patterns utf8.charpattern builds.
local function T(label, ...)
  local r = table.pack(...)
  for k = 1, r.n do r[k] = string.format("%q", tostring(r[k])) end
  print(label, table.concat(r, " "))
end
T("range from nul", string.find("ab", "[\0-a]+"))
T("range to nul", pcall(string.find, "\5", "[\1-\0]"))
T("nul to nul", string.find("x\0y", "[\0-\0]"))
T("nul alone", string.find("a\0b", "\0"))
T("nul in text", string.find("a\0b", "a\0b"))
T("nul quantified", string.find("a\0\0\0b", "\0+"))
T("not nul", string.match("ab\0cd", "[^\0]+$"))
T("escaped nul", string.match("x\0y", "^x%\0y$"))
T("nul with class", string.find("a\0", "[%a\0]+"))
T("set with bracket", string.find("]\0", "[]\0]+"))
T("frontier", string.find("ab\0cd", "%f[\0]"))
T("captures", string.match("key\0value", "^(%w+)\0(%w+)$"))
T("match init", string.match("\0a\0b", "\0(%a)", 2))
T("gsub", string.gsub("a\0b\0", "\0", "-"))
T("gsub count", string.gsub("\0\0\0", "[\0]", "x", 2))
T("gsub function", string.gsub("a\0b", "(.)\0(.)", function(x, y) return y .. x end))
T("method", ("a\0b"):find("\0b"))
T("method gsub", ("a\0b"):gsub("\0", "+"))
local parts = {}
for w in string.gmatch("one\0two\0three", "[^\0]+") do parts[#parts + 1] = w end
T("gmatch", table.concat(parts, ","))
T("malformed", pcall(string.find, "a", "[\0"))
local one = "^" .. utf8.charpattern .. "$"
T("charpattern one", string.match("é", one), string.match("€", one), string.match("a", one))
T("charpattern two", string.match("ab", one), string.match("é!", one))
T("charpattern nul", string.match("\0", one))
local lens = {}
for c in string.gmatch("aé€\0𝄞", utf8.charpattern) do lens[#lens + 1] = #c end
T("charpattern gmatch", table.concat(lens, ","))
T("charpattern find", string.find("xé", utf8.charpattern, 2))
-- the wrappers pass arguments as given: a missing one is still missing
T("missing subject", pcall(function() return string.find() end))
T("missing pattern", pcall(function() return string.match("a") end))
T("missing gmatch", pcall(function() return string.gmatch() end))
T("missing method pattern", pcall(function() return ("a"):find() end))
