local function f() return {} end
f() += 1
