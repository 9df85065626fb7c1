--@layer nodes
-- Says the 3D scene is up once its first frame has run.
local M = {}
M.class = "Hello3D"

function M.Process(self, dt)
	if self.said then
		return
	end
	self.said = true
	print("hello3d: first frame")
end

return M
