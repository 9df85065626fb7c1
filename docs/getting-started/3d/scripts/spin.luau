--@layer nodes
-- Turns the box about its up axis, a quarter turn a second.
local M = {}
M.class = "Spin"

function M:Ready()
	self.turned = 0
end

function M:Process(dt)
	self.turned += 90 * dt
	self.rotation_degrees = Vec3(0, self.turned, 0)
	if not self.said and self.turned > 45 then
		self.said = true
		print("first3d: spinning")
	end
end

return M
