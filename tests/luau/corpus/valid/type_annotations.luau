--!strict
-- Type annotations in every place they may stand; all of them are erased.
type Point = { x: number, y: number }
export type Shape = { kind: "circle", radius: number } | { kind: "rect", w: number, h: number }
type Callback<T, U...> = (T, U...) -> ()
type Map<K = string, V = any> = { [K]: V }
type Packed<T...> = (T...) -> T...
type Optional = string?
type Inter = { a: number } & { b: string }
type Array = { number }
type Fn = (x: number, y: number) -> (number, string)
type Variadic = (...number) -> ...string
type Generic = <T>(T) -> T
type Nested = { inner: { list: { { name: string }? } } }
type Singles = true | false | nil | "a" | 'b'
type Props = { read x: number, write y: number, ["quoted key"]: boolean, [number]: string }
type Leading =
  | "north"
  | "south"
type Qualified = typeof(setmetatable({}, {}))
type function Identity(t)
  return t
end

local p: Point = { x = 1, y = 2 }
local s: Shape = { kind = "circle", radius = 3 }
local a: number, b: string = 1, "two"
local maybe: Point? = nil
local f: (number) -> number = function(v: number): number return v * 2 end

local function id<T>(value: T): T
  return value
end

local function sum(...: number): number
  local total = 0
  for _, v in { ... } do total += v end
  return total
end

local function unpack2<A, B>(t: { A | B }): (A, B)
  return t[1] :: any, t[2] :: any
end

local function packs<T...>(...: T...): ...any
  return ...
end

local Account = {}
Account.__index = Account
function Account.new(balance: number): typeof(setmetatable({} :: { balance: number }, Account))
  return setmetatable({ balance = balance }, Account)
end
function Account:deposit(amount: number): ()
  self.balance += amount
end

local acc = Account.new(10)
acc:deposit(5)
local casted = (acc :: any).balance :: number
local generic_call = id(id)(3)
local callback: Callback<number, string> = function(_n: number, _s: string) end
callback(1, "x")

print(p.x + p.y, s.kind, a, b, maybe, f(4), sum(1, 2, 3), unpack2({ 7, 8 }))
print(casted, generic_call, packs(1, 2))
-- `type` and `export` are ordinary names outside declarations
local type = type
print(type(p))
local export = { type = "field" }
print(export.type)
