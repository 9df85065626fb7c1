--@layer nodes
-- Moves with the four move_* actions (arrows, WASD) and writes where it is
-- into the HUD's label.
local M = {}
M.class = "Player"

local SPEED = 80

function M:Ready()
	self.frames = 0
	print("first: ready", self.name)
end

function M:Process(dt)
	self.frames += 1
	local dir = Input.get_vector("move_left", "move_right", "move_up", "move_down")
	self.velocity = self:move_and_slide(Vec2(dir.x * SPEED, dir.y * SPEED), dt)
	local label = Engine.find_ui("where")
	if label then
		label.text = string.format("x %d  y %d", math.floor(self.position.x), math.floor(self.position.y))
	end
	if self.frames == 10 then
		print("first: running", label ~= nil)
	end
end

return M
