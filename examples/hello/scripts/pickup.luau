--@layer nodes
-- A pickup is an area: when the hero walks into it, it says so, banks a
-- coin in the saved wallet and goes.
local M = {}
M.class = "Pickup"

function M.Process(self, dt)
	for _, body in self:get_overlapping_bodies() do
		if body and body.name == "Hero" then
			print("hello: picked", self.name)
			Save.section.wallet.coins += 1
			self:queue_free()
			return
		end
	end
end

return M
