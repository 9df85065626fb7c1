--@layer nodes
-- The marker the walker's head follows: it swings left and right in front of
-- the walker, rising a little at each end. A second in, it says how far the
-- walker's ankles are from the targets its leg IK reaches for on the slope.
local M = {}
M.class = "LookMarker"

local SWING = 1.4 -- metres to each side
local RATE = 0.7 -- radians per second

-- The ankles are read through bone attachments: they follow the pose the
-- modifiers leave, where get_bone_global_position gives the animated pose
-- the IK started from.
local function gap(ankle, target)
	local a = ankle.global_position
	local b = target.global_position
	local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
	return math.sqrt(dx * dx + dy * dy + dz * dz)
end

function M.Ready(self)
	self.home = self.position
	self.t = 0
end

function M.Process(self, dt)
	self.t += dt
	local s = math.sin(self.t * RATE)
	self.position = Vec3(self.home.x + SWING * s, self.home.y + 0.3 * s * s, self.home.z)
	if self.t < 1 or self.reported then
		return
	end
	self.reported = true
	local walker = self:get_node("../Walker")
	print(string.format("hello3d: walker ankles %.4f %.4f", gap(walker:get_node("AnkleL"), self:get_node("../FootTargetL")),
		gap(walker:get_node("AnkleR"), self:get_node("../FootTargetR"))))
end

return M
