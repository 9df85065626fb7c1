--@layer nodes
-- The camera sways along the world, so the cave on the right fades in as the
-- view reaches it and out again as it swings back. It also eases in a
-- little closer and back out, slower than it sways.
local M = {}
M.class = "CameraPan"

local SWAY = 120
local RATE = 0.4 -- radians per second
local ZOOM_IN = 0.15 -- extra zoom at the closest
local ZOOM_RATE = 0.25 -- radians per second

function M.Ready(self)
	self.home = self.position
	self.t = 0
end

function M.Process(self, dt)
	self.t += dt
	self.position = Vec2(self.home.x + SWAY * math.sin(self.t * RATE), self.home.y)
	-- 0 at the start and back at 0 smoothly: no jump on the first frame.
	local z = 1 + ZOOM_IN * 0.5 * (1 - math.cos(self.t * ZOOM_RATE))
	self.zoom = Vec2(z, z)
	if not self.told and self.t > 0.5 then
		self.told = true
		print("hello: camera easing in", self.zoom.x > 1)
	end
end

return M
