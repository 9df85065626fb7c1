--@layer nodes
-- Flies the camera along the meadow at 30 m/s, back to the start at its far
-- end; the world streams the cells around it. Once a second it says how
-- many cells of each layer stand in the scene.
local M = {}
M.class = "MeadowFlight"

local SPEED = 30
local START_X = 16
local END_X = 496

function M.Process(self, dt)
	local x = self.position.x + SPEED * dt
	if x > END_X then
		x = START_X
	end
	self.position = Vec3(x, self.position.y, self.position.z)
	self.t = (self.t or 0) + dt
	if self.t >= 1 then
		self.t = 0
		local cells = self:get_node("../WorldCells")
		print(string.format("hello: meadow at %d: %d collision and %d visual cells", math.floor(x),
			#cells:get_node("collision"):get_children(), #cells:get_node("visual"):get_children()))
	end
end

return M
