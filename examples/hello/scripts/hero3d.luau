--@layer nodes
-- The 3D hero is a character body the player walks: the arrow keys, WASD or
-- a gamepad's left stick move it relative to the camera that follows it,
-- move_and_slide carries it up the terrain's slopes and the ground holds it
-- up; Space (or the gamepad's south button) jumps while it stands. It turns
-- to face where it goes, and its sword turns with it. Where it comes to rest
-- after a walk or a jump is printed. Falling off the level brings it back to
-- its start.
local M = {}
M.class = "Hero3D"

local SPEED = 3 -- metres per second
local JUMP_SPEED = 4.2
-- Below this height the hero has left the level (walked or jumped over the
-- terrain's edge): it starts again where the scene put it.
local FALL_Y = -6

function M.Ready(self)
	self.camera = self:get_node("../Camera")
	self.start = self.position
end

-- The camera's forward and right along the ground, each of unit length:
-- where it looks from its follow offset, not where it looks while it still
-- catches up, so a held key walks a straight line.
local function ground_axes(camera)
	local o = camera.follow_offset
	local fx, fz = -o.x, -o.z
	local l = math.sqrt(fx * fx + fz * fz)
	if l < 1e-4 then
		local f = camera.forward
		fx, fz = f.x, f.z
		l = math.sqrt(fx * fx + fz * fz)
		if l < 1e-4 then
			return Vec3(0, 0, -1), Vec3(1, 0, 0)
		end
	end
	fx, fz = fx / l, fz / l
	return Vec3(fx, 0, fz), Vec3(-fz, 0, fx)
end

function M.PhysicsProcess(self, dt)
	-- The first tick stands: the first frame's draws key the committed probe
	-- cache, which was baked without running scripts.
	if not self.ticked then
		self.ticked = true
		return
	end
	local stick = Input.get_vector("move_left", "move_right", "move_forward", "move_back")
	local forward, right = ground_axes(self.camera)
	-- Up on the stick (or W) is negative y: away from the camera.
	local dir = right * stick.x - forward * stick.y
	local vy = self.velocity.y
	if self.is_on_floor then
		vy = 0
		if Input.is_action_just_pressed("jump") then
			vy = JUMP_SPEED
			self.moved = true
			Audio.play("assets/sfx/jump.wav", { bus = "Sfx" })
			print("hello3d: hero jumps")
		end
	else
		vy += self:get_gravity().y * dt
	end
	self.velocity = Vec3(dir.x * SPEED, vy, dir.z * SPEED)
	self:move_and_slide()
	if self.position.y < FALL_Y then
		self.position = self.start
		self.velocity = Vec3(0, 0, 0)
		self.moved = true
		print("hello3d: hero fell off the level and starts again")
		return
	end
	if dir.x * dir.x + dir.z * dir.z > 0.01 then
		-- Node forward is -z: a yaw of 0 faces away from the camera.
		self.rotation = Vec3(0, math.atan2(-dir.x, -dir.z), 0)
		self.moved = true
	elseif self.moved and self.is_on_floor and vy <= 0 then
		self.moved = false
		local p = self.global_position
		print(string.format("hello3d: hero rests at %.3f %.3f %.3f", p.x, p.y, p.z))
	end
end

return M
