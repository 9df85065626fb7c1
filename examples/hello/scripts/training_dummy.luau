--@layer nodes
-- The training dummy beside the hero counts the sword's hits: each one
-- knocks it (a sound on the Sfx bus) and makes it wobble (a tween punch of
-- its tilt) before it stands still again.
local M = {}
M.class = "TrainingDummy"

function M.Ready(self)
	self.hits = 0
	self.mesh = self:get_node("Mesh")
end

-- The hero comes after the level in the scene: its sword is found on the
-- first frame.
function M.Process(self, _dt)
	if not self.listening then
		self.listening = true
		self:get_node("../../Hero/Sword/Hitbox").signals.hit:connect(self.on.Hit)
	end
end

function M.Hit(self, collider, _point, _normal, index)
	if collider == nil or collider.name ~= self.name then
		return
	end
	self.hits += 1
	Tween.punch(self.mesh, "rotation", Vec3(0, 0, -0.3), 0.4)
	Audio.play("assets/sfx/thud.wav", { bus = "Sfx" })
	print(string.format("hello3d: dummy hit %d by point %d", self.hits, index))
end

return M
