-- `for ... in next, t`: the body sees the environment's next, a loop variable may be
-- named next, continue and a statement opening with a parenthesis still work.
local t = {a = 1}
for k, v in next, t do print(k, v, next(t)) end
for next, v in next, {5} do print(next, v) end
for k, v in next, {1, 2} do if k == 1 then continue end print("c", k, v) end
for k in next, {x = 1} do (print)("paren", k) end
print(pcall(function() for k in next, 5 do end end))
print(pcall(function() for k in next, nil do end end))
local f = function() for k, v in next, {1} do return next end end
print(f() == next)
