--@layer nodes
-- A coin of the 3D level is an area that spins in place: when the hero
-- walks into it, it counts in UI.state ("hello3d.coins", which the HUD line
-- shows), chimes and goes.
local M = {}
M.class = "Coin3D"

local SPIN = 2 -- radians per second

function M.Process(self, dt)
	-- Still on the first frame: its draws key the committed probe cache,
	-- which was baked without running scripts.
	if self.spinning then
		self:rotate_y(SPIN * dt)
	end
	self.spinning = true
	for _, body in self:get_overlapping_bodies() do
		if body and body.name == "Hero" then
			local coins = (UI.state.get("hello3d.coins") or 0) + 1
			UI.state.set("hello3d.coins", coins)
			Audio.play("assets/sfx/hum.wav", { bus = "Sfx" })
			print("hello3d: picked " .. self.name)
			self:queue_free()
			return
		end
	end
end

return M
