local M = {}
M.loads = (M.loads or 0) + 1
function M.sum(t: { number }): number
  local s = 0
  for _, v in t do s += v end
  return s
end
return M
