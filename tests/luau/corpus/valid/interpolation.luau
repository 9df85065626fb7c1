-- string interpolation: expressions, escapes, nesting, tables and calls inside
local name, n = "world", 3
print(`hello {name}!`)
print(`{n} + {n} = {n + n}`)
print(`no expressions`)
print(``)
print(`{name}`)
print(`braces \{ and \} and a backtick \` inside`)
print(`escapes: \t|\65\x42\u{43}|`)
local t = { x = 1, y = { z = "deep" } }
print(`table field {t.y.z} and constructor {#{ 1, 2, 3 }}`)
print(`nested {`inner {name}`} done`)
print(`call {string.upper(name)} and method {name:sub(1, 2)}`)
print(`bool {true} nil {nil}`)
local mt = setmetatable({}, { __tostring = function() return "custom" end })
print(`tostring is used: {mt}`)
-- interpolation is an expression of its own: methods and concatenation
print((`ab`):upper() .. `{1}` .. "!")
-- each expression is evaluated once, left to right
local order = {}
local function f(x) table.insert(order, x); return x end
local _ = `{f("a")}{f("b")}{f("c")}`
print(table.concat(order))
