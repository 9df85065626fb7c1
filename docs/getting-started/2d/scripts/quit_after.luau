--!strict
--@layer nodes
-- Ends the run after `frames` frames (a scene prop): a headless test run
-- that stops by itself.
type Quit = Node & { frames: number?, seen: number? }

local M = {}
M.class = "QuitAfter"

function M.Process(self: Quit, dt: number)
	local seen = (self.seen or 0) + 1
	self.seen = seen
	if seen >= (self.frames or 120) then
		print("quit after", seen, "frames")
		Engine.quit()
	end
end

return M
