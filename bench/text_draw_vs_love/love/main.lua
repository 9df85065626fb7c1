-- 500 strings of 20 characters a frame in DejaVu Sans 16 px through
-- love.graphics.print; the LÖVE side of run.sh. Same generator, positions and
-- output line as tavric_text_draw_main.cpp.
--
--   love love/ font.ttf [strings=500] [frames=200] [warmup=30]
-- Prints: love strings=N frames=F seconds=S fps=X draw_calls=D
local FONT, N, FRAMES, WARMUP
local alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
local lines = {}

local function setup(args)
  FONT = args[1]
  N = tonumber(args[2] or 500)
  FRAMES = tonumber(args[3] or 200)
  WARMUP = tonumber(args[4] or 30)
  local seed = 12345
  local function rnd()
    seed = (seed * 1664525 + 1013904223) % 4294967296
    return math.floor(seed / 256) / 16777216
  end
  for i = 1, N do
    local t = {}
    for c = 1, 20 do
      local k = math.floor(rnd() * 62) % 62 + 1
      t[c] = alphabet:sub(k, k)
    end
    lines[i] = { table.concat(t), rnd() * 620, rnd() * 580 }
  end
  -- LÖVE's file system reads only its own folders: the font comes in by io.
  local ff = assert(io.open(FONT, "rb"))
  local data = love.filesystem.newFileData(ff:read("*a"), "DejaVuSans.ttf")
  ff:close()
  love.graphics.setFont(love.graphics.newFont(data, 16))
end

function love.run()
  setup(arg and { select(2, unpack(arg)) } or {})
  local frame, start, calls = 0, nil, 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    if frame == WARMUP then start = love.timer.getTime() end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0, 1)
    local gprint = love.graphics.print
    for i = 1, N do
      local l = lines[i]
      gprint(l[1], l[2], l[3])
    end
    calls = love.graphics.getStats().drawcalls
    love.graphics.present()
    frame = frame + 1
    if frame == WARMUP + FRAMES then
      local seconds = love.timer.getTime() - start
      print(string.format("love strings=%d frames=%d seconds=%.3f fps=%.1f draw_calls=%d", N, FRAMES, seconds,
                          FRAMES / seconds, calls))
      io.stdout:flush()
      return 0
    end
  end
end
