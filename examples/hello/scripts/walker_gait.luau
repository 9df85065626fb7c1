--@layer nodes
-- The walker's gait: a speed that rises and falls between standing and
-- running steers the "gait" blend space (idle, the walk of another rig
-- retargeted from a clip library, run), and the footstep
-- markers of the walk and run clips are counted. Three seconds in it says how
-- many steps it heard.
local M = {}
M.class = "WalkerGait"

function M.Ready(self)
	self.t = 0
	self.steps = 0
end

function M.Footstep(self, foot)
	self.steps += 1
end

function M.Process(self, dt)
	if not self.gait then
		self.gait = self:load_blend_space_1d("gait")
		self.gait:get_marker_reached_signal("footstep"):connect(self.on.Footstep)
		self.gait:play(0.2)
	end
	self.t += dt
	-- metres per second: 0 stands, 1.4 walks, 4 runs
	self.gait.blend_position = 2 - 2 * math.cos(self.t * 0.8)
	if self.t >= 3 and not self.reported then
		self.reported = true
		print(string.format("hello3d: walker gait steps %d at %.2f m/s", self.steps, self.gait.blend_position))
	end
end

return M
