--@layer nodes
-- The crate falls onto the ground at the start; once it has stopped moving
-- for a moment it says where it came to rest.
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
	end
end

return M
