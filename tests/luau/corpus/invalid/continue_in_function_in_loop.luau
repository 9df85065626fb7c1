for i = 1, 3 do
  local f = function()
    continue
  end
end
