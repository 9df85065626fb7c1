local x = 1
local été = 2
