local n = 1
local s = `value {n`
