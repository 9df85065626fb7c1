--@layer nodes
-- The guide finds its way to the hero: every few seconds its navigation
-- agent plans a path over the level's baked mesh to a spot beside where the
-- hero stands (a little behind it, seen from the camera, so it never stands
-- in the hero's way or the camera's view), and the guide walks the path's
-- points, around the props and the pond, until it is there. It walks while
-- it moves and stands idle when it waits.
local M = {}
M.class = "Guide"

local SPEED = 1.6 -- metres per second
local REPLAN = 4 -- seconds between plans
local BESIDE = Vec3(0, 0, -1.5) -- the spot beside the hero, metres

function M.Ready(self)
	self.agent = self:get_node("Agent")
	self.hero = self:get_node("../Hero")
	local anim = self:get_node("Model/Anim")
	self.walk = anim:load("walker.walk")
	self.idle = anim:load("walker.idle")
	self.walk.looped = true
	self.idle.looped = true
	self.idle:play(0)
	self.walking = false
	-- The first plan a second in: the first frame's draws key the committed
	-- probe cache, which was baked without running scripts.
	self.since = REPLAN - 1
	self.agent.signals.navigation_finished:connect(self.on.Arrived)
end

function M.Arrived(self)
	local p, t = self.global_position, self.target
	print(string.format("hello3d: guide arrived %.2f m from its target", math.sqrt((p.x - t.x) ^ 2 + (p.z - t.z) ^ 2)))
end

local function set_walking(self, walking: boolean)
	if walking == self.walking then
		return
	end
	self.walking = walking
	if walking then
		self.idle:stop(0.2)
		self.walk:play(0.2)
	else
		self.walk:stop(0.2)
		self.idle:play(0.2)
	end
end

function M.PhysicsProcess(self, dt)
	self.since += dt
	if self.since >= REPLAN then
		self.since = 0
		local h = self.hero.global_position
		self.target = h + BESIDE
		self.agent.target_position = self.target
		local e, t = self.agent:get_final_position(), self.target
		print(string.format("hello3d: guide plans to %.2f %.2f %.2f for %.2f %.2f %.2f beside the hero at %.2f %.2f %.2f",
			e.x, e.y, e.z, t.x, t.y, t.z, h.x, h.y, h.z))
	end
	local vx, vz = 0, 0
	if not self.agent:is_navigation_finished() then
		local p = self.global_position
		local n = self.agent:get_next_path_position()
		local dx, dz = n.x - p.x, n.z - p.z
		local d = math.sqrt(dx * dx + dz * dz)
		if d > 0.01 then
			vx, vz = dx / d * SPEED, dz / d * SPEED
			-- The walker model faces +z.
			self.rotation = Vec3(0, math.atan2(dx, dz), 0)
		end
	end
	set_walking(self, vx ~= 0 or vz ~= 0)
	local vy = 0
	if not self.is_on_floor then
		vy = self.velocity.y + self:get_gravity().y * dt
	end
	self.velocity = Vec3(vx, vy, vz)
	self:move_and_slide()
end

return M
