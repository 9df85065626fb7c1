--!strict
--@layer nodes
-- The second scene: the score module kept its count across the change.
local Score = require("@domain/score")

local M = {}
M.class = "Won"

function M.Ready(self: UIRoot)
	local label = Engine.find_ui("score")
	if label then
		label.text = "you won with " .. Score.get() .. " coins"
	end
	print("first: won", Score.get())
end

return M
