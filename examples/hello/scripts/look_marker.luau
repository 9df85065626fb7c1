--@layer nodes
-- The marker the walker's head follows: it swings left and right in front of
-- the walker, rising a little at each end. A second in, it says how far the
-- walker's ankles are from the targets its leg IK reaches for on the slope.
local M = {}
M.class = "LookMarker"

local SWING = 1.4 -- metres to each side
local RATE = 0.7 -- radians per second

local function gap(walker, bone, target)
	local a = walker:get_bone_global_position(bone)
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
	print(string.format("hello3d: walker ankles %.4f %.4f", gap(walker, "foot_l", self:get_node("../FootTargetL")),
		gap(walker, "foot_r", self:get_node("../FootTargetR"))))
end

return M
