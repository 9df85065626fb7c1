--@layer nodes
-- A pickup is an area: when the hero walks into it, it says so and goes.
local M = {}
M.class = "Pickup"

function M.Process(self, dt)
	for _, body in self:get_overlapping_bodies() do
		if body and body.name == "Hero" then
			print("hello: picked", self.name)
			self:queue_free()
			return
		end
	end
end

return M
