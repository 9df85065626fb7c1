--@layer nodes
-- The crate falls onto the ground at the start; once it has stopped moving
-- for a moment it says where it came to rest and kicks up dust there.
local M = {}
M.class = "Crate"

function M.Ready(self)
	self.last_y = self.position.y
	self.still = 0
	self.reported = false
end

function M.Process(self, dt)
	if self.reported then return end
	local y = self.position.y
	if math.abs(y - self.last_y) < 0.01 then
		self.still += dt
	else
		self.still = 0
	end
	self.last_y = y
	if self.still > 0.25 then
		self.reported = true
		print("hello: crate resting", string.format("%.0f", y))
		local dust = self:get_node_or_null("../LandingDust")
		if dust then
			dust.position = { x = self.position.x, y = y + 8 }
			dust:burst(10)
			print("hello: dust", dust.alive_count)
		end
	end
end

return M
