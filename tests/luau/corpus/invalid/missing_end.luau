local function f()
  if true then
    print(1)
  -- the if is never closed
end
