--!strict
--@layer nodes
-- Walks on the arrow keys (WASD); gravity pulls it down when it is off the
-- floor. Bodies move in PhysicsProcess, once per fixed tick.
type Walker = CharacterBody3D & { said: boolean? }

local M = {}
M.class = "Walker"

local SPEED = 3 -- metres per second

function M.PhysicsProcess(self: Walker, dt: number)
	local stick = Input.get_vector("move_left", "move_right", "move_forward", "move_back")
	local vy = self.velocity.y
	if self.is_on_floor then
		vy = 0
	else
		vy += self:get_gravity().y * dt
	end
	-- Up on the keys is negative y: away from the camera, along -z.
	self.velocity = Vec3(stick.x * SPEED, vy, stick.y * SPEED)
	self:move_and_slide()
	if self.is_on_floor and not self.said then
		self.said = true
		print("first3d: walker on the floor")
	end
end

return M
