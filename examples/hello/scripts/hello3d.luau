--@layer nodes
-- Says the 3D scene is up once its first frame has run, and, two seconds
-- in, where the crate dropped onto the floor came to rest, then lays a sand
-- tile into the stone floor at the front right. The "face_camera" action
-- (B) turns the hero's board fully toward the camera (instead of only about
-- the up axis) and warms its colour; again turns it back. The HUD's coin
-- line follows UI.state ("hello3d.coins"), which the coins count up.
local M = {}
M.class = "Hello3D"

local function toggle_hero_board(self)
	local hero = self:get_node("../Hero/Board")
	self.facing = not self.facing
	if self.facing then
		hero.billboard = "enabled"
		hero.modulate = { r = 1, g = 0.8, b = 0.55, a = 1 }
	else
		hero.billboard = "y_axis"
		hero.modulate = { r = 1, g = 1, b = 1, a = 1 }
	end
	print("hello3d: hero billboard " .. hero.billboard)
end

local COINS = 3

local function show_coins(coins: number)
	local line = Engine.find_ui("coin-count")
	if line then
		line.text = string.format("%d / %d", coins, COINS)
	end
	print(string.format("hello3d: hud coins %d / %d", coins, COINS))
end

function M.Ready(self)
	UI.state.set("hello3d.coins", 0)
	UI.state.watch("hello3d.coins", function(_, coins)
		show_coins(coins)
	end)
end

function M.Process(self, dt)
	if Input.is_action_just_pressed("face_camera") then
		toggle_hero_board(self)
	end
	self.t = (self.t or 0) + dt
	if not self.said then
		self.said = true
		show_coins(UI.state.get("hello3d.coins") or 0)
		print("hello3d: first frame")
	end
	if self.t < 2 or self.landed then
		return
	end
	self.landed = true
	local crate = self:get_node("../Crate")
	local v = crate.linear_velocity
	print(string.format("hello3d: crate y %.3f speed %.3f", crate.global_position.y,
		math.sqrt(v.x * v.x + v.y * v.y + v.z * v.z)))
	local floor = self:get_node("../Level/Floor")
	floor:set_cell(Vec3(1, -1, 1), 1)
	print(string.format("hello3d: floor tile %d", floor:get_cell(Vec3(1, -1, 1))))
end

return M
