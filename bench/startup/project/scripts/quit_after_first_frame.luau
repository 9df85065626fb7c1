-- Ends the run in its first frame: the tree's update runs before that frame
-- is drawn and presented, so the process exits right after the first frame.
local M = {}
M.class = "QuitAfterFirstFrame"

function M._process(self, dt)
	print("startup-bench: first frame")
	Engine.quit()
end

return M
