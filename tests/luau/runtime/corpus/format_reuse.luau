-- string.format with the same format string again and again, then with wrong
-- arguments, with flags repeated, and with many different format strings
for i = 1, 3 do print(string.format("%02x|%5.1f|%d", i * 100, i / 3, i)) end
print(pcall(string.format, "%02x", "zz"))
print(pcall(string.format, "%02x", 1.5))
print(pcall(string.format, "%--5d", 1))
print(pcall(string.format, "%--5d", 1))
print(string.format("%5s|%s", 12, "x"), string.format("%02x", 255))
print(("%x"):format(3054), ("%x"):format(3054))
local ok = true
for i = 1, 300 do
  local f = "%" .. (i % 40 + 1) .. "d" .. string.rep(".", i // 40)
  ok = ok and string.format(f, 7) == string.rep(" ", i % 40) .. "7" .. string.rep(".", i // 40)
end
print(ok)
print(pcall(string.format, 5))
print(pcall(string.format, nil))
print(string.format("%d%%", 50))
for i = 1, 3 do print(string.format("%s|%02x", i / 3, i)) end
