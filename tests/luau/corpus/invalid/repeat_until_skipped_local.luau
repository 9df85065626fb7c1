local i = 0
repeat
  i += 1
  if i < 3 then continue end
  local done = i > 5
until done
