-- The LÖVE side of run.sh: 100 smooth lines of 256 points whose points move
-- every frame, timing the main thread's point update and love.graphics.line
-- calls per frame (the same wave as tavric_lines_main.cpp).
--
--   love love/ [lines=100] [points=256] [frames=300] [warmup=30]
--   Prints: love lines=L points=P frames=F ms_per_frame=X
local L, P, FRAMES, WARMUP
local buffers = {}

local function wave(i, j, f)
  local x = 10 + 780 * j / (P - 1)
  local y = 6 * i + 3 + 20 * math.sin(0.05 * (j + f + i))
  return x, y
end

function love.run()
  local args = arg and { select(2, unpack(arg)) } or {}
  L = tonumber(args[1] or 100)
  P = tonumber(args[2] or 256)
  FRAMES = tonumber(args[3] or 300)
  WARMUP = tonumber(args[4] or 30)
  for i = 1, L do buffers[i] = {} end
  love.graphics.setLineStyle("smooth")
  love.graphics.setLineWidth(4)
  love.graphics.setLineJoin("miter")
  local frame, timed = 0, 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 1)
    local start = love.timer.getTime()
    for i = 1, L do
      local b = buffers[i]
      for j = 0, P - 1 do
        local x, y = wave(i - 1, j, frame)
        b[2 * j + 1] = x
        b[2 * j + 2] = y
      end
      love.graphics.line(b)
    end
    local took = love.timer.getTime() - start
    if frame >= WARMUP then timed = timed + took end
    love.graphics.present()
    frame = frame + 1
    if frame == WARMUP + FRAMES then
      print(string.format("love lines=%d points=%d frames=%d ms_per_frame=%.3f", L, P, FRAMES, timed * 1000 / FRAMES))
      io.stdout:flush()
      return 0
    end
  end
end
