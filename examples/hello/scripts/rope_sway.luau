--@layer nodes
-- The rope over the crate sways from its top knot: each point swings further
-- the lower it hangs, a little behind the one above it.
local M = {}
M.class = "RopeSway"

local SWING = 4 -- pixels at the lowest point
local RATE = 1.6 -- radians per second
local LAG = 0.5 -- radians of delay per point down the rope

function M.Ready(self)
	self.rest = self.points
	self.t = 0
end

function M.Process(self, dt)
	self.t += dt
	local rest = self.rest
	local last = #rest - 1
	local moved = {}
	for i, p in ipairs(rest) do
		local depth = if last > 0 then (i - 1) / last else 0
		moved[i] = { x = p.x + SWING * depth * math.sin(self.t * RATE - LAG * (i - 1)), y = p.y }
	end
	self.points = moved
	if not self.told and self.t > 0.5 then
		self.told = true
		local tip = self.points[#rest]
		print("hello: rope swaying", tip.x ~= rest[#rest].x)
	end
end

return M
