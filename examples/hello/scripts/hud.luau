--@layer nodes
-- The HUD's score follows UI.state ("hud.score"), which the hero sets: it is
-- told when the value changes instead of reading it every frame.
local M = {}
M.class = "Hud"

function M.Ready(self)
	self.score = UI.state.get("hud.score") or 0
	UI.state.watch("hud.score", function(_, score)
		self.score = score
		print("hello: hud score", score)
	end)
end

return M
