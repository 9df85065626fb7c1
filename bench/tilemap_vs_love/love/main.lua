-- The LÖVE side of run.sh: the 512 x 512 map of 16-pixel tiles of
-- tavric_tilemap_main.cpp (same tile set, cells and scroll), drawn with vsync
-- off while the view scrolls 3 px right and 2 px down per frame.
--
--   love love/ [frames=600] [warmup=60] [mode=batch|chunks]
--
-- mode=batch:  one static SpriteBatch holding every cell, drawn once a frame.
-- mode=chunks: one static SpriteBatch per 32 x 32 cells, only those touching
--              the view drawn (the culling a TileMap node does).
-- Prints: love cells=N frames=F seconds=S fps=X mode=M build_ms=B
local CELLS, TILE, W, H = 512, 16, 800, 600
local FRAMES, WARMUP, MODE
local image, whole
local chunks = {} -- {batch, x, y, w, h}

local colours = {
  { 200, 60, 40 }, { 60, 160, 60 }, { 60, 90, 200 }, { 220, 200, 80 },
  { 150, 80, 160 }, { 80, 180, 190 }, { 230, 230, 230 }, { 120, 80, 40 },
}

local function make_image()
  local data = love.image.newImageData(4 * TILE, 2 * TILE)
  for y = 0, 2 * TILE - 1 do
    for x = 0, 4 * TILE - 1 do
      local t = math.floor(y / TILE) * 4 + math.floor(x / TILE)
      local c = colours[t + 1]
      local edge = (x % TILE == 0) or (y % TILE == 0)
      local k = edge and 0.5 or 1
      data:setPixel(x, y, math.floor(c[1] * k) / 255, math.floor(c[2] * k) / 255, math.floor(c[3] * k) / 255, 1)
    end
  end
  local img = love.graphics.newImage(data)
  img:setFilter("nearest", "nearest")
  return img
end

local function cell(x, y) return (x * 7 + y * 13) % 8 end

local function build()
  local quads = {}
  for t = 0, 7 do
    quads[t] = love.graphics.newQuad((t % 4) * TILE, math.floor(t / 4) * TILE, TILE, TILE, 4 * TILE, 2 * TILE)
  end
  if MODE == "batch" then
    whole = love.graphics.newSpriteBatch(image, CELLS * CELLS, "static")
    for y = 0, CELLS - 1 do
      for x = 0, CELLS - 1 do whole:add(quads[cell(x, y)], x * TILE, y * TILE) end
    end
    whole:flush()
  else
    for cy = 0, CELLS / 32 - 1 do
      for cx = 0, CELLS / 32 - 1 do
        local b = love.graphics.newSpriteBatch(image, 1024, "static")
        for y = cy * 32, cy * 32 + 31 do
          for x = cx * 32, cx * 32 + 31 do b:add(quads[cell(x, y)], x * TILE, y * TILE) end
        end
        b:flush()
        chunks[#chunks + 1] = { b, cx * 32 * TILE, cy * 32 * TILE, 32 * TILE, 32 * TILE }
      end
    end
  end
end

function love.run()
  local args = arg and { select(2, unpack(arg)) } or {}
  FRAMES = tonumber(args[1] or 600)
  WARMUP = tonumber(args[2] or 60)
  MODE = args[3] or "batch"
  image = make_image()
  local t0 = love.timer.getTime()
  build()
  local build_ms = (love.timer.getTime() - t0) * 1000
  local sx, sy = 0, 0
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
    sx, sy = sx + 3, sy + 2
    if sx > CELLS * TILE - W then sx = 0 end
    if sy > CELLS * TILE - H then sy = 0 end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.translate(-sx, -sy)
    if whole then
      love.graphics.draw(whole)
    else
      for i = 1, #chunks do
        local c = chunks[i]
        if not (c[2] + c[4] < sx or c[2] > sx + W or c[3] + c[5] < sy or c[3] > sy + H) then
          love.graphics.draw(c[1])
        end
      end
    end
    love.graphics.present()
    frame = frame + 1
    if frame == WARMUP + FRAMES then
      local seconds = love.timer.getTime() - start
      print(string.format("love cells=%d frames=%d seconds=%.3f fps=%.1f mode=%s build_ms=%.2f", CELLS * CELLS,
                          FRAMES, seconds, FRAMES / seconds, MODE, build_ms))
      io.stdout:flush()
      return 0
    end
  end
end
