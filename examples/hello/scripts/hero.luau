--@layer nodes
-- The hero walks in place while a coin circles above it every frame; the
-- "jump" action (Space, or a gamepad's south button) makes the hero hop.
local M = {}
M.class = "Hero"

local RADIUS = 40
local SPEED = 2 -- radians per second
local JUMP_SPEED = -220
local GRAVITY = 600

function M.Ready(self)
	self.ground_y = self.position.y
	self.velocity_y = 0
	self.angle = 0
	self.frames_seen = 0
	self.orbiter = self:get_node("../Orbiter")
	self.center = self.orbiter.position
	print("hello: ready", self.name, self.orbiter.name)
	-- Numbers past what a double holds exactly, as idle games count them.
	local coins = BigInteger.from_string("1.5e21") * 2
	print("hello: coins", coins:to_string("en_short"))
end

local function hop(self, dt)
	if Input.is_action_just_pressed("jump") and self.velocity_y == 0 then
		self.velocity_y = JUMP_SPEED
		Audio.play("assets/sfx/jump.wav", { bus = "Sfx" })
		print("hello: jump")
	end
	if self.velocity_y == 0 then return end
	self.velocity_y += GRAVITY * dt
	local y = self.position.y + self.velocity_y * dt
	if y >= self.ground_y then
		y = self.ground_y
		self.velocity_y = 0
		print("hello: landed")
	end
	self.position = Vec2(self.position.x, y)
end

function M.Process(self, dt)
	self.frames_seen += 1
	self.angle += SPEED * dt
	self.orbiter.position = Vec2(self.center.x + RADIUS * math.cos(self.angle), self.center.y + RADIUS * math.sin(self.angle))
	hop(self, dt)
	if self.frames_seen == 30 then
		print("hello: orbiting", self.frames_seen, self.angle > 0)
	end
end

return M
