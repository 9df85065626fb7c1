--!strict
--@layer nodes
-- Says when the falling box has come to rest on the ground.
type Box = RigidBody3D & { said: boolean? }

local M = {}
M.class = "Box"

function M.PhysicsProcess(self: Box, dt: number)
	if not self.said and self.sleeping then
		self.said = true
		print("first3d: box landed", math.floor(self.position.y * 10 + 0.5) / 10)
	end
end

return M
