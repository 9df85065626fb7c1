--!strict
--@layer nodes
-- Moves with the four move_* actions (arrows, WASD).
type Player = CharacterBody2D & { frames: number? }

local M = {}
M.class = "Player"

local SPEED = 80

function M.Ready(self: Player)
	self.frames = 0
	print("first: ready", self.name)
end

function M.Process(self: Player, dt: number)
	local frames = (self.frames or 0) + 1
	self.frames = frames
	local dir = Input.get_vector("move_left", "move_right", "move_up", "move_down")
	self.velocity = self:move_and_slide(Vec2(dir.x * SPEED, dir.y * SPEED), dt)
	if frames == 10 then
		print("first: running")
	end
end

return M
