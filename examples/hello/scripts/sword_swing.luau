--@layer nodes
-- The hero's sword: every three seconds it winds up and slashes from the
-- upper left to the lower right, then settles upright again. The slash is
-- the attack window: its trail records it and its hitbox is open for it, so
-- whatever the blade sweeps through is hit once a swing.
local M = {}
M.class = "SwordSwing"

local FIRST = 2.5 -- seconds before the first swing
local PERIOD = 3.0
local WIND = 0.25 -- seconds winding up
local SLASH = 0.2 -- seconds of the slash
local SETTLE = 0.4 -- seconds back to upright
local BACK = 1.2 -- radians to each side

function M.Ready(self)
	self.t = 0
	self.slashing = false
	self.trail = self:get_node("SwordTrail")
	self.hitbox = self:get_node("Hitbox")
end

-- Stepped with the physics ticks, which the hitbox sweeps: a slow frame
-- still swings the blade through every angle of the slash.
function M.PhysicsProcess(self, dt)
	self.t += dt
	local phase = self.t - FIRST
	local angle = 0
	local slashing = false
	if phase >= 0 then
		phase = phase % PERIOD
		if phase < WIND then
			angle = BACK * phase / WIND
		elseif phase < WIND + SLASH then
			angle = BACK - 2 * BACK * (phase - WIND) / SLASH
			slashing = true
		elseif phase < WIND + SLASH + SETTLE then
			angle = -BACK * (1 - (phase - WIND - SLASH) / SETTLE)
		end
	end
	self.rotation = Vec3(0, 0, angle)
	self.trail.enabled = slashing
	if slashing ~= self.slashing then
		self.slashing = slashing
		if slashing then
			self.hitbox:hit_start()
		else
			self.hitbox:hit_stop()
		end
	end
end

return M
