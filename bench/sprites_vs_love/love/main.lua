-- N moving 16x16 sprites from one texture, the LÖVE side of run.sh.
-- Same generator, motion and output line as tavric_sprites_main.cpp.
--
--   love love/ [sprites=10000] [frames=500] [warmup=60] [mode=batch|draw]
--   (or SPRITES / FRAMES / WARMUP / MODE in the environment)
--   FILTER=nearest|linear picks the texture filter (default nearest).
--
-- mode=batch: one stream SpriteBatch refilled every frame, drawn once.
-- mode=draw:  love.graphics.draw per sprite (LÖVE batches these itself).
-- Prints: love sprites=N frames=F seconds=S fps=X mode=M
local N, FRAMES, WARMUP, MODE

local sprites = {} -- flat: x, y, vx, vy per sprite
local image, batch

local function make_image()
  local data = love.image.newImageData(16, 16)
  for i = 0, 255 do
    local x, y = i % 16, math.floor(i / 16)
    local on = (math.floor(x / 4) + math.floor(y / 4)) % 2 == 0
    if on then
      data:setPixel(x, y, 1, 200 / 255, 80 / 255, 1)
    else
      data:setPixel(x, y, 40 / 255, 40 / 255, 80 / 255, 1)
    end
  end
  local img = love.graphics.newImage(data)
  local filter = os.getenv("FILTER") == "linear" and "linear" or "nearest"
  img:setFilter(filter, filter)
  return img
end

local function setup(args)
  N = tonumber(args[1] or os.getenv("SPRITES") or 10000)
  FRAMES = tonumber(args[2] or os.getenv("FRAMES") or 500)
  WARMUP = tonumber(args[3] or os.getenv("WARMUP") or 60)
  MODE = args[4] or os.getenv("MODE") or "batch"
  -- The 32-bit LCG of the C++ side; products stay below 2^53, so exact.
  local seed = 12345
  local function rnd()
    seed = (seed * 1664525 + 1013904223) % 4294967296
    return math.floor(seed / 256) / 16777216
  end
  for i = 0, N - 1 do
    sprites[i * 4 + 1] = rnd() * 784
    sprites[i * 4 + 2] = rnd() * 584
    sprites[i * 4 + 3] = rnd() * 4 - 2
    sprites[i * 4 + 4] = rnd() * 4 - 2
  end
  image = make_image()
  if MODE == "batch" then batch = love.graphics.newSpriteBatch(image, N, "stream") end
end

local function move()
  local s = sprites
  for i = 1, N * 4, 4 do
    local x, y = s[i] + s[i + 2], s[i + 1] + s[i + 3]
    s[i], s[i + 1] = x, y
    if x < 0 or x > 784 then s[i + 2] = -s[i + 2] end
    if y < 0 or y > 584 then s[i + 3] = -s[i + 3] end
  end
end

local function draw()
  local s = sprites
  if batch then
    batch:clear()
    for i = 1, N * 4, 4 do batch:add(s[i], s[i + 1]) end
    love.graphics.draw(batch)
  else
    local gdraw = love.graphics.draw
    for i = 1, N * 4, 4 do gdraw(image, s[i], s[i + 1]) end
  end
end

-- A main loop without the default one's 1 ms sleep per frame.
function love.run()
  setup(arg and { select(2, unpack(arg)) } or {})
  local frame = 0
  local start
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    if frame == WARMUP then
      love.graphics.flushBatch()
      start = love.timer.getTime()
    end
    move()
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 1)
    draw()
    love.graphics.present()
    frame = frame + 1
    if frame == WARMUP + FRAMES then
      local seconds = love.timer.getTime() - start
      print(string.format("love sprites=%d frames=%d seconds=%.3f fps=%.1f mode=%s", N, FRAMES, seconds,
                          FRAMES / seconds, MODE))
      io.stdout:flush()
      return 0
    end
  end
end
