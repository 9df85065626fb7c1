--@layer nodes
-- The camera sways along the world, so the cave on the right fades in as the
-- view reaches it and out again as it swings back.
local M = {}
M.class = "CameraPan"

local SWAY = 120
local RATE = 0.4 -- radians per second

function M.Ready(self)
	self.home = self.position
	self.t = 0
end

function M.Process(self, dt)
	self.t += dt
	self.position = Vec2(self.home.x + SWAY * math.sin(self.t * RATE), self.home.y)
end

return M
