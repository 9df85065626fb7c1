type F = (number)
local f: (number, string) = nil
