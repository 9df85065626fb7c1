--@layer nodes
-- The walker's cloak: a spring-bone chain down its back that lags behind the
-- bob and sway of the gait and settles when the walker stands. Three seconds
-- in it says how far the cloak's hem moved against the spine meanwhile.
local M = {}
M.class = "WalkerCloak"

-- Bone attachments follow the pose the spring bones leave (the animated pose
-- get_bone_global_position gives has no swing in it).
local function hem_from_spine(walker)
	local hem = walker:get_node("Hem").global_position
	local spine = walker:get_node("Spine").global_position
	return hem - spine
end

function M.Ready(self)
	self.t = 0
end

function M.Process(self, dt)
	self.t += dt
	local d = hem_from_spine(self:get_node(".."))
	if not self.low then
		self.low, self.high = d, d
	end
	self.low = Vec3(math.min(self.low.x, d.x), math.min(self.low.y, d.y), math.min(self.low.z, d.z))
	self.high = Vec3(math.max(self.high.x, d.x), math.max(self.high.y, d.y), math.max(self.high.z, d.z))
	if self.t >= 3 and not self.reported then
		self.reported = true
		local r = self.high - self.low
		print(string.format("hello3d: cloak swing %.3f m", math.max(r.x, r.y, r.z)))
	end
end

return M
