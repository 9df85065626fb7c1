local function f(x: number) -> number
  return x
end
