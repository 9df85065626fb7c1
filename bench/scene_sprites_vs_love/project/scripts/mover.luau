--@layer nodes
-- Moves every Sprite2D child by its velocity each frame, bouncing off the
-- window edges (the motion of bench/sprites_vs_love), and times the frames
-- after the warm-up twice: by the wall clock (os.clock, as the other side
-- does) and by the engine's own frame time, which the loop caps per frame.
-- run.sh writes the frame counts and the scene of N sprites into its copy of
-- the project.
local M = {}
M.class = "SpriteMover"

local FRAMES = 200
local WARMUP = 30

function M.Ready(self)
	self.frames = FRAMES
	self.warmup = WARMUP
	self.sprites = self:get_children()
	self.v = table.create(#self.sprites * 2)
	-- The 32-bit LCG of the other side; products stay below 2^53, so exact.
	local seed = 12345
	local function rnd()
		seed = (seed * 1664525 + 1013904223) % 4294967296
		return math.floor(seed / 256) / 16777216
	end
	for i, s in ipairs(self.sprites) do
		local x, y = rnd() * 784, rnd() * 584
		s.position = Vec2(x, y)
		self.v[i * 2 - 1] = rnd() * 4 - 2
		self.v[i * 2] = rnd() * 4 - 2
	end
	self.count = 0
	self.seconds = 0
end

function M.Process(self, dt)
	local sprites, v = self.sprites, self.v
	for i = 1, #sprites do
		local s = sprites[i]
		local p = s.position
		local x, y = p.x + v[i * 2 - 1], p.y + v[i * 2]
		s.position = Vec2(x, y)
		if x < 0 or x > 784 then v[i * 2 - 1] = -v[i * 2 - 1] end
		if y < 0 or y > 584 then v[i * 2] = -v[i * 2] end
	end
	self.count += 1
	if self.count == self.warmup then self.started = os.clock() end
	if self.count > self.warmup then self.seconds += Engine.unscaled_delta() end
	if self.count == self.warmup + self.frames then
		local wall = os.clock() - self.started
		print(string.format("tavric sprites=%d frames=%d seconds=%.4f fps=%.1f engine_fps=%.1f", #sprites,
			self.frames, wall, self.frames / wall, self.frames / self.seconds))
		Engine.quit()
	end
end

return M
