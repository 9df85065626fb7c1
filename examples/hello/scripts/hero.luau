--@layer nodes
-- The hero patrols the ground as a character body: move_and_slide carries it
-- and the ground holds it up. The "jump" action (Space, or a gamepad's south
-- button) makes it hop, only while it stands on the floor. A coin circles
-- above it every frame. Tweens do the rest: the sky fades in at start, the
-- pickup coin pulses and each landing kicks the camera. The music's "air"
-- stem fades in while the hero is off the ground, and the circling coin's
-- shimmer pans with it across the screen. The hero keeps the score: it
-- watches the saved wallet and publishes the score in UI.state
-- ("hud.score") for the HUD; it also writes the score text and keeps one
-- coin chip per banked coin in the HUD's coin list.
local Jump = require("@domain/jump")

local M = {}
M.class = "Hero"

local RADIUS = 40
local SPEED = 2 -- radians per second
local WALK_SPEED = 40
local LEFT, RIGHT = 70, 225

-- The HUD comes after the world in the scene: it is drawn on from the
-- first frame on.
local chip_opts = {
	key = function(_, i: number) return tostring(i) end,
	props = function(_, i: number) return { n = i } end,
}

local function show_wallet(banked: number)
	local score = Engine.find_ui("score")
	local coins = Engine.find_ui("coins")
	if not score or not coins then return end
	score.text = tostring(banked * 10)
	local chips = {}
	for i = 1, banked do chips[i] = i end
	UI.update_list(coins, "coin-chip", chips, chip_opts)
	print("hello: hud text", score.text, #chips)
end

function M.Ready(self)
	self.velocity = Vec2(WALK_SPEED, 0)
	self.jumping = false
	self.angle = 0
	self.frames_seen = 0
	self.look = self:get_node("Look")
	self.orbiter = self:get_node("../Orbiter")
	self.center = self.orbiter.position
	print("hello: ready", self.name, self.orbiter.name)
	-- The sky fades in once the first frames are up.
	local sky = self:get_node("../../Sky")
	sky.modulate = Color(1, 1, 1, 0)
	Tween.sequence()
		:append_interval(0.1)
		:append(Tween.to(sky, "modulate.a", 1, 0.8):ease(Ease.out_quad))
		:append_callback(function() print("hello: sky in") end)
	-- The pickup coin breathes: up and back, until the hero takes it.
	Tween.to(self:get_node("../Coin"), "scale", Vec2(1.25, 1.25), 0.4)
		:ease(Ease.in_out_sine)
		:yoyo()
		:loops(-1)
	-- Numbers past what a double holds exactly, as idle games count them.
	local coins = BigInteger.from_string("1.5e21") * 2
	print("hello: coins", coins:to_string("en_short"))
	-- The wallet outlives the run. Its watcher speaks once a frame, however
	-- many coins the frame banked.
	Save.load()
	UI.state.set("hud.score", Save.section.wallet.coins * 10)
	Save.on_section_changed("wallet", function()
		local banked = Save.section.wallet.coins
		print("hello: wallet", banked)
		UI.state.set("hud.score", banked * 10)
		show_wallet(banked)
	end)
end

local function walk(self, dt)
	local vx = self.velocity.x
	if self.position.x > RIGHT then vx = -WALK_SPEED elseif self.position.x < LEFT then vx = WALK_SPEED end
	self.look.flip_h = vx < 0
	local vy = Jump.fall(self.velocity.y, dt)
	if Input.is_action_just_pressed("jump") and self.is_on_floor then
		vy = Jump.SPEED
		self.jumping = true
		Audio.play("assets/sfx/jump.wav", { bus = "Sfx" })
		-- The music comes after the world in the scene too.
		self.music = self.music or self:get_node("../../Music")
		self.music:fade_stem("air", 1, 0.15)
		print("hello: jump")
	end
	self.velocity = self:move_and_slide(Vec2(vx, vy), dt)
	if self.jumping and self.is_on_floor then
		self.jumping = false
		-- The camera comes after the world in the scene: found on first use.
		self.camera = self.camera or self:get_node("../../Camera")
		Tween.punch(self.camera, "offset", Vec2(0, 3), 0.25)
		self.music:fade_stem("air", 0, 0.6)
		print("hello: landed")
	end
end

function M.Process(self, dt)
	self.frames_seen += 1
	if self.frames_seen == 1 then show_wallet(Save.section.wallet.coins) end
	self.angle += SPEED * dt
	self.orbiter.position = Vec2(self.center.x + RADIUS * math.cos(self.angle), self.center.y + RADIUS * math.sin(self.angle))
	walk(self, dt)
	if self.frames_seen == 30 then
		print("hello: orbiting", self.frames_seen, self.angle > 0)
	end
end

return M
